#include <csignal>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include <QFile>

#include "common/ChildProcess.h"
#include "common/Printers.h"
#include "common/TempTree.h"
#include "core/FileBytes.h"
#include "core/LineFiles.h"
#include "platform/PathCodec.h"

using namespace trawlex;
using trawlex::test::ReadBytes;
using trawlex::test::TTempTree;
using trawlex::test::Utf16WithMark;

namespace {

QStringList FolderEntries(const QString& folder) {
    QStringList names;
    DIR* dir = opendir(EncodeFileName(folder).constData());
    if (!dir)
        return names;
    while (dirent* e = readdir(dir)) {
        const QByteArray name = e->d_name;
        if (name != "." && name != "..")
            names.append(DecodeFileName(name));
    }
    closedir(dir);
    names.sort();
    return names;
}

// While alive, a file can grow to Limit bytes only: writes beyond fail as on
// a full disk.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &FOld);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit l = FOld;
        l.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &l);
    }
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }

private:
    rlimit FOld{};
    void (*FOldHandler)(int) = nullptr;
};

// Runs Check as a user without special rights (root writes any file).
bool RunUnprivileged(const std::function<bool()>& check) {
    const auto lines = trawlex::test::RunInChild([&](QStringList& out) {
        if (!trawlex::test::BecomeUnprivileged())
            return false;
        out << (check() ? QStringLiteral("yes") : QStringLiteral("no"));
        return true;
    });
    EXPECT_TRUE(lines.has_value()) << "could not drop the rights";
    return lines && *lines == QStringList{QStringLiteral("yes")};
}

} // namespace

TEST(LineFiles, DecodesEveryByteOrderMarkAndLineEnd) {
    const QStringList expected = {"a\u00e9", "", "b", "c"};
    const QByteArray utf8 = QString("a\u00e9\r\n\nb\rc").toUtf8();
    const QString text = QString("a\u00e9\r\n\nb\rc");
    auto utf32 = [&](bool bigEndian) {
        QByteArray out = bigEndian ? QByteArray("\x00\x00\xFE\xFF", 4) : QByteArray("\xFF\xFE\x00\x00", 4);
        for (QChar c : text) {
            const char b[4] = {0, 0, char(c.unicode() >> 8), char(c.unicode() & 0xFF)};
            for (int i = 0; i < 4; ++i)
                out.append(bigEndian ? b[i] : b[3 - i]);
        }
        return out;
    };
    const struct {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"no mark", utf8},
        {"UTF-8 mark", QByteArray("\xEF\xBB\xBF") + utf8},
        {"UTF-16 LE", Utf16WithMark(text, false)},
        {"UTF-16 BE", Utf16WithMark(text, true)},
        {"UTF-32 LE", utf32(false)},
        {"UTF-32 BE", utf32(true)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeLines(c.Bytes), expected) << c.Name;
}

TEST(LineFiles, LastLineEndStartsNoLineButBlankLinesCount) {
    EXPECT_EQ(DecodeLines("a\r\n"), QStringList({"a"}));
    EXPECT_EQ(DecodeLines("a\r\n\r\n"), QStringList({"a", ""}));
    EXPECT_EQ(DecodeLines("\r\n"), QStringList({""}));
    EXPECT_EQ(DecodeLines(""), QStringList());
    EXPECT_EQ(DecodeLines("\xEF\xBB\xBF"), QStringList()) << "a mark alone is an empty file";
    EXPECT_EQ(DecodeLines("a\n\rb"), QStringList({"a", "", "b"})) << "LF CR is two line ends";
}

TEST(LineFiles, WritesCrLfAfterEveryLineWithoutMark) {
    EXPECT_EQ(EncodeLines({"x", "", "\u00fc"}), QByteArray("x\r\n\r\n\xC3\xBC\r\n"));
    EXPECT_EQ(EncodeLines({}), QByteArray());
}

TEST(LineFiles, BytesThatAreNotUtf8SurviveReadAndWrite) {
    TTempTree tree;
    const QByteArray raw("caf\xE9\r\n\xFF\xFE-not-a-mark-here\r\n");
    const QByteArray odd = QByteArray("x\r\n") + raw; // no mark at the start
    const QString name = tree.CreateFile("odd.txt", odd);
    QStringList lines;
    ASSERT_TRUE(ReadLineFile(name, lines));
    ASSERT_EQ(lines.size(), 3);
    ASSERT_TRUE(WriteLineFile(name, lines));
    EXPECT_EQ(ReadBytes(name), odd);
}

TEST(LineFiles, BinaryContentReadsWithoutHarm) {
    TTempTree tree;
    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
        binary.append(char((i * 7919) & 0xFF));
    QStringList lines;
    EXPECT_TRUE(ReadLineFile(tree.CreateFile("bin", binary), lines));
    EXPECT_FALSE(lines.isEmpty());
}

TEST(LineFiles, RefusesMissingFoldersAndOversizedFiles) {
    TTempTree tree;
    QStringList lines = {"kept"};
    QString error;
    EXPECT_FALSE(ReadLineFile(tree.Path("missing"), lines, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(ReadLineFile(tree.CreateDir("folder"), lines));
    const QString big = tree.CreateFile("big");
    ASSERT_EQ(truncate(EncodeFileName(big).constData(), MaxLineFileSize + 1), 0);
    EXPECT_FALSE(ReadLineFile(big, lines));
    EXPECT_EQ(lines, QStringList({"kept"})) << "a failed read leaves the lines alone";
}

TEST(LineFiles, ReplaceLeavesOldFileWhenDiskIsFull) {
    TTempTree tree;
    const QString name = tree.CreateFile("settings.tvx", "old content\r\n");
    bool ok = true;
    {
        TFileSizeLimit limit(16);
        ok = ReplaceFileContents(name, QByteArray(4096, 'x'));
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadBytes(name), QByteArray("old content\r\n"));
    EXPECT_EQ(FolderEntries(tree.Root()), QStringList({"settings.tvx"})) << "no temporary file left";
}

TEST(LineFiles, ReplaceKeepsModeAndFollowsLinks) {
    TTempTree tree;
    const QString target = tree.CreateFile("real.txt", "old");
    chmod(EncodeFileName(target).constData(), 0640);
    const QString link = tree.CreateSymlink("link.txt", "real.txt");
    ASSERT_TRUE(ReplaceFileContents(link, "new"));
    EXPECT_EQ(ReadBytes(target), QByteArray("new"));
    struct stat st {};
    ASSERT_EQ(lstat(EncodeFileName(link).constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    ASSERT_EQ(stat(EncodeFileName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(FolderEntries(tree.Root()), QStringList({"link.txt", "real.txt"}));
}

TEST(LineFiles, ReplaceRefusesAWriteProtectedFile) {
    if (!trawlex::test::CanBecomeUnprivileged())
        GTEST_SKIP() << "cannot run as a user bound by permissions";
    TTempTree tree;
    chmod(EncodeFileName(tree.Root()).constData(), 0755);
    const QString folder = tree.CreateDir("w");
    chmod(EncodeFileName(folder).constData(), 0777);
    const QString name = tree.CreateFile("w/settings.tvx", "old\r\n");
    chmod(EncodeFileName(name).constData(), 0444);
    // The folder is writable, so only the file's own protection can stop the rename.
    EXPECT_FALSE(RunUnprivileged([&] { return ReplaceFileContents(name, "new\r\n"); }));
    EXPECT_EQ(ReadBytes(name), QByteArray("old\r\n"));
    EXPECT_EQ(FolderEntries(folder), QStringList({"settings.tvx"}));

    const QString open = tree.CreateFile("w/open.txt", "old");
    chmod(EncodeFileName(open).constData(), 0666);
    EXPECT_TRUE(RunUnprivileged([&] { return ReplaceFileContents(open, "new"); }))
        << "a writable file is replaced";
    EXPECT_EQ(ReadBytes(open), QByteArray("new"));
}

TEST(LineFiles, ReplaceFailsOnFoldersAndMissingParents) {
    TTempTree tree;
    const QString folder = tree.CreateDir("dir");
    EXPECT_FALSE(ReplaceFileContents(folder.chopped(1), "x"));
    EXPECT_FALSE(ReplaceFileContents(tree.Path("no/such/file"), "x"));
    EXPECT_EQ(FolderEntries(tree.Root()), QStringList({"dir"}));
}

TEST(LineFiles, StringListsLoadAndSave) {
    TTempTree tree;
    const QString name = tree.Path("list.hist");
    EXPECT_TRUE(SaveStringsToFile(name, nullptr));
    EXPECT_FALSE(FileExists(name)) << "a nil list writes nothing";
    EXPECT_TRUE(LoadStringsFromFile(name, nullptr));

    TStringList list;
    list.AddStrings(QStringList{"b", "a", "", "a"});
    ASSERT_TRUE(SaveStringsToFile(name, &list));
    EXPECT_EQ(ReadBytes(name), QByteArray("b\r\na\r\n\r\na\r\n"));

    TStringList loaded;
    loaded.Add("old");
    ASSERT_TRUE(LoadStringsFromFile(name, &loaded));
    EXPECT_EQ(loaded.ToQStringList(), QStringList({"b", "a", "", "a"}));

    TStringList untouched;
    untouched.Add("old");
    EXPECT_FALSE(LoadStringsFromFile(tree.Path("missing.hist"), &untouched));
    EXPECT_EQ(untouched.ToQStringList(), QStringList({"old"}));
}

TEST(LineFiles, ForceDirectoriesMakesParentsAndRefusesFiles) {
    TTempTree tree;
    EXPECT_TRUE(ForceDirectories(tree.Path("a/b/c/")));
    EXPECT_TRUE(ForceDirectories(tree.Path("a/b/c")));
    struct stat st {};
    EXPECT_EQ(stat(EncodeFileName(tree.Path("a/b/c")).constData(), &st), 0);
    tree.CreateFile("file");
    EXPECT_FALSE(ForceDirectories(tree.Path("file")));
    EXPECT_FALSE(ForceDirectories(tree.Path("file/sub")));
    EXPECT_FALSE(ForceDirectories(QString()));
}

TEST(LineFiles, IntegerTexts) {
    const struct {
        const char* Text;
        int Expected;
    } cases[] = {
        {"0", 0},
        {"-1", -1},
        {" 42 ", 42},
        {"+7", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", 99},
        {"-2147483649", 99},
        {"", 99},
        {"1.5", 99},
        {"12abc", 99},
        {"-", 99},
        {"0x10", 99},
        {"99999999999999999999", 99},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToIntDef(c.Text, 99), c.Expected) << c.Text;
    EXPECT_EQ(StrToInt64Def("5000000000", 0), 5000000000LL);
    EXPECT_EQ(StrToInt64Def("-9223372036854775808", 0), INT64_MIN);
    EXPECT_EQ(StrToInt64Def("9223372036854775807", 0), INT64_MAX);
    EXPECT_EQ(StrToInt64Def("9223372036854775808", 3), 3);
}

TEST(LineFiles, BooleanTexts) {
    const struct {
        const char* Text;
        bool Parses;
        bool Value;
    } cases[] = {
        {"-1", true, true},    {"0", true, false},     {"1", true, true},      {"2", true, true},
        {"TRUE", true, true},  {"false", true, false}, {" True ", true, true}, {"0.0", true, false},
        {"yes", false, false}, {"", false, false},     {"x", false, false},    {"nan", false, false},
    };
    for (const auto& c : cases) {
        bool value = !c.Value;
        EXPECT_EQ(TryStrToBool(c.Text, value), c.Parses) << c.Text;
        if (c.Parses) {
            EXPECT_EQ(value, c.Value) << c.Text;
        }
        EXPECT_EQ(StrToBoolDef(c.Text, true), c.Parses ? c.Value : true) << c.Text;
    }
    EXPECT_EQ(BoolToLineText(true), "-1");
    EXPECT_EQ(BoolToLineText(false), "0");
}
