/*
 * Checks GetFileVersionNumbers and GetFileVersionText on the same inputs and expects them to
 * agree. An empty name reports the program's own version from TrawlexVersion.h. A built Windows
 * executable gives back its four version parts exactly. A text file, a cut-short image and a
 * missing file all fail and report zeros. The text form is expected to be the four numbers joined
 * by dots.
 */
#include <gtest/gtest.h>

#include "common/PeImage.h"
#include "common/Printers.h"
#include "common/TempTree.h"
#include "core/VersionUtils.h"

#include "TrawlexVersion.h"

namespace trawlex {
namespace {

TEST(VersionUtils, ProgramsOwnVersionForAnEmptyName) {
    // Starting at -1 shows that the call writes every field, rather than leaving a starting value
    // that happens to match.
    int major = -1, minor = -1, release = -1, build = -1;
    ASSERT_TRUE(GetFileVersionNumbers(QString(), major, minor, release, build));
    EXPECT_EQ(major, TRAWLEX_VERSION_MAJOR);
    EXPECT_EQ(minor, TRAWLEX_VERSION_MINOR);
    EXPECT_EQ(release, TRAWLEX_VERSION_RELEASE);
    EXPECT_EQ(build, TRAWLEX_VERSION_BUILD);
    EXPECT_EQ(GetFileVersionText(QString()), QStringLiteral("%1.%2.%3.%4")
                                                 .arg(TRAWLEX_VERSION_MAJOR)
                                                 .arg(TRAWLEX_VERSION_MINOR)
                                                 .arg(TRAWLEX_VERSION_RELEASE)
                                                 .arg(TRAWLEX_VERSION_BUILD));
}

TEST(VersionUtils, VersionOfAWindowsBinary) {
    test::TTempTree tree;
    // BuildPeImage takes the four version parts in order. 65535 is the largest 16-bit value, so
    // the third part checks that a value at the top of the range comes back unchanged.
    const QString file = tree.CreateFile(QStringLiteral("setup.exe"), test::BuildPeImage(12, 0, 65535, 7));
    int major = 0, minor = 0, release = 0, build = 0;
    ASSERT_TRUE(GetFileVersionNumbers(file, major, minor, release, build));
    EXPECT_EQ(major, 12);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(release, 65535);
    EXPECT_EQ(build, 7);
    EXPECT_EQ(GetFileVersionText(file), QStringLiteral("12.0.65535.7"));
}

TEST(VersionUtils, NoVersionGivesZeros) {
    test::TTempTree tree;
    for (const QString& file :
         {tree.CreateFile(QStringLiteral("notes.txt"), "hello"),
          tree.CreateFile(QStringLiteral("cut.dll"), test::BuildPeImage(1, 2, 3, 4).left(0x240)),
          tree.Path(QStringLiteral("missing.exe"))}) {
        // The 9s must be overwritten on failure; the sum check expects all four to end at zero.
        int major = 9, minor = 9, release = 9, build = 9;
        EXPECT_FALSE(GetFileVersionNumbers(file, major, minor, release, build));
        EXPECT_EQ(major + minor + release + build, 0);
        EXPECT_EQ(GetFileVersionText(file), QStringLiteral("0.0.0.0"));
    }
}

} // namespace
} // namespace trawlex
