#include <gtest/gtest.h>

#include "common/Printers.h"
#include "core/PathUtils.h"

namespace trawlex {
namespace {

// One row of a table: the input path and the exact text expected back.
struct TPathCase {
    const char* In;
    const char* Out;
};

TEST(PathUtils, WindowsLongPathForms) {
    const TPathCase cases[] = {
        {"", ""},
        {"C:\\Data", "\\\\?\\C:\\Data"},
        {"C:file", "\\\\?\\C:file"},
        {"dir\\file", "dir\\file"},
        {"file.txt", "file.txt"},
        {"\\\\server\\share\\x", "\\\\?\\UNC\\server\\share\\x"},
        {"\\\\\\server\\share", "\\\\?\\UNC\\server\\share"}, // every leading backslash goes
        {"\\single\\x", "\\\\?\\\\single\\x"},
        {"\\\\server\\sh|are", "\\\\?\\\\\\server\\sh|are"}, // invalid character: no UNC form
        {"\\\\?\\C:\\x", "\\\\?\\C:\\x"},
        {"\\\\.\\C:", "\\\\.\\C:"},
        {"\\\\?\\UNC\\s\\x", "\\\\?\\UNC\\s\\x"},
    };
    // The input goes out as the failure message, so a failing row names its own path.
    for (const TPathCase& c : cases)
        EXPECT_EQ(WinToLongPath(QString::fromUtf8(c.In)), QString::fromUtf8(c.Out)) << c.In;
    // The directory variant adds a trailing backslash only when one is missing, so a drive root
    // such as "C:\" keeps a single one.
    EXPECT_EQ(WinToLongPathDir(QStringLiteral("C:\\")), QStringLiteral("\\\\?\\C:\\"));
    EXPECT_EQ(WinToLongPathDir(QStringLiteral("C:\\Data")), QStringLiteral("\\\\?\\C:\\Data\\"));
}

TEST(PathUtils, UncPaths) {
    struct TCase {
        const char* Path;
        bool Unc;
    };
    // A bare "\\" is not UNC but "\\s" is. Drive paths in device form are not UNC. Any of <, " or
    // | anywhere in the path makes the answer false.
    const TCase cases[] = {
        {"\\\\server\\share", true},
        {"\\\\server\\share\\*.txt", true}, // wildcards are valid path characters
        {"\\\\?\\UNC\\server\\share", true},
        {"\\\\.\\unc\\server\\share", true},
        {"\\\\?\\C:\\x", false},
        {"\\\\.\\C:", false},
        {"\\\\", false},
        {"\\\\s", true},
        {"C:\\x", false},
        {"\\\\server\\a<b", false},
        {"\\\\\"server", false},
        {"\\\\?\\UNC\\a|b", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IsUncPath(QString::fromUtf8(c.Path)), c.Unc) << c.Path;
    // A control character (0x1f) also makes the path invalid, and so not UNC.
    EXPECT_FALSE(IsUncPath(QStringLiteral("\\\\server\\a") + QChar(u'\x1f')));
}

TEST(PathUtils, DriveRootAndSanitizeInWindowsForm) {
    EXPECT_TRUE(WinIsDriveRoot(QStringLiteral("C:\\")));
    EXPECT_FALSE(WinIsDriveRoot(QStringLiteral("C:")));
    EXPECT_FALSE(WinIsDriveRoot(QStringLiteral("C:\\Windows\\")));
    // Forward slashes become backslashes and * ? | " < > are removed. The colon stays, as
    // "\"<x>\":y" becoming "x:y" shows.
    EXPECT_EQ(WinSanitizePath(QStringLiteral("C:/a*b?/c|")), QStringLiteral("C:\\ab\\c"));
    EXPECT_EQ(WinSanitizePath(QStringLiteral("\"<x>\":y")), QStringLiteral("x:y"));
}

// On this platform the long forms only add a trailing delimiter to directories, and "/" keeps its
// single slash.
TEST(PathUtils, ThisPlatformsForms) {
    EXPECT_EQ(ToLongPath(QStringLiteral("/home/a b")), QStringLiteral("/home/a b"));
    EXPECT_EQ(ToLongPath(QStringLiteral("rel/x")), QStringLiteral("rel/x"));
    EXPECT_EQ(ToLongPathDir(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(ToLongPathDir(QStringLiteral("/home")), QStringLiteral("/home/"));
    // SanitizePath returns each of these unchanged, including characters that Windows rejects and
    // a backslash inside a name.
    for (const char* path : {"/data/What?", "*", "/a*b?/c|\"<>:", " ", "/x\\y"})
        EXPECT_EQ(SanitizePath(QString::fromUtf8(path)), QString::fromUtf8(path)) << "taken literally: " << path;
    EXPECT_EQ(IncludeTrailingPathDelimiter(QStringLiteral("/x/")), QStringLiteral("/x/"));
}

} // namespace
} // namespace trawlex
