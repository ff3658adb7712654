/*
 * Tests the drive helpers against the machine's own mount table, in which the filesystem root
 * stands as drive C. They cover letter lists, letter-to-root and path-to-root mapping, drive
 * types, disk presence and volume information. The expected values of a failed volume read are
 * checked as well.
 */
#include <gtest/gtest.h>

#include "common/Printers.h"
#include "common/TempTree.h"
#include "core/DriveUtils.h"
#include "platform/Drives.h"

namespace trawlex {
namespace {

// These run against the machine's own mount table, whose root is always C.

TEST(DriveUtils, LettersAndRoots) {
    // A and B are never listed, so the argument to GetDriveLetters makes no difference to the
    // result here.
    const QString letters = GetDriveLetters(false);
    ASSERT_FALSE(letters.isEmpty());
    EXPECT_EQ(letters[0], QLatin1Char('C'));
    EXPECT_FALSE(letters.contains(u'A') || letters.contains(u'B'));
    EXPECT_EQ(GetDriveLetters(true), letters); // A and B are never given
    // Upper- and lower-case letters map to the same root; a letter with no drive, or a character
    // that is not a letter, gives an empty string.
    EXPECT_EQ(DriveRootOfLetter(u'C'), QStringLiteral("/"));
    EXPECT_EQ(DriveRootOfLetter(u'c'), QStringLiteral("/"));
    EXPECT_TRUE(DriveRootOfLetter(u'A').isEmpty());
    EXPECT_TRUE(DriveRootOfLetter(u'1').isEmpty());
    for (QChar letter : letters)
        EXPECT_TRUE(IsDriveRoot(DriveRootOfLetter(letter))) << letter.toLatin1();
    EXPECT_FALSE(HasRealDrivesAB());
}

TEST(DriveUtils, RootsTypesAndDisks) {
    test::TTempTree tree;
    // The root found for the temporary tree must be a prefix of the tree's path; a relative path
    // has no root.
    const QString root = DriveRootOfPath(tree.Root());
    ASSERT_FALSE(root.isEmpty());
    EXPECT_TRUE(tree.Root().startsWith(root));
    EXPECT_TRUE(DriveRootOfPath(QStringLiteral("relative")).isEmpty());
    EXPECT_EQ(DriveRootOfPath(QStringLiteral("/")), QStringLiteral("/"));

    EXPECT_TRUE(IsDriveRoot(QStringLiteral("/")));
    EXPECT_FALSE(IsDriveRoot(QStringLiteral("")));
    EXPECT_FALSE(IsDriveRoot(QStringLiteral("/trawlex-no-such-folder/")));

    // The real root reports a concrete type, while a missing folder and a relative path both
    // report DRIVE_NO_ROOT_DIR.
    EXPECT_NE(DriveTypeOf(QStringLiteral("/")), DRIVE_NO_ROOT_DIR);
    EXPECT_NE(DriveTypeOf(QStringLiteral("/")), DRIVE_UNKNOWN);
    EXPECT_EQ(DriveTypeOf(QStringLiteral("/trawlex-no-such-folder/")), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(DriveTypeOf(QStringLiteral("relative")), DRIVE_NO_ROOT_DIR);

    EXPECT_TRUE(IsDiskInDrive(u'C'));
    EXPECT_TRUE(IsDiskInDrive(u'c'));
    EXPECT_FALSE(IsDiskInDrive(u'1'));
    EXPECT_FALSE(IsDiskInDrive(u'A'));
}

TEST(DriveUtils, VolumeInformation) {
    test::TTempTree tree;
    TVolumeInformation info;
    // The path's trailing folders do not exist, yet the read still succeeds and must agree with
    // the drive entry that holds the temporary tree.
    ASSERT_TRUE(ReadVolumeInformation(tree.Root() + QStringLiteral("not/there/yet"), info));
    const QList<TDrive> drives = CurrentDrives();
    const TDrive* drive = DriveOfPath(drives, tree.Root());
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(info.DriveType, drive->Type);
    EXPECT_EQ(info.FileSystemName, drive->FileSystemType);
    EXPECT_GT(info.DiskSizeBytes, 0);
    EXPECT_GT(info.MaximumComponentLength, 0u);

    // A stale volume name is set first, so the failed read below must clear the fields rather than
    // leave earlier values behind.
    info.VolumeName = QStringLiteral("stale");
    EXPECT_FALSE(ReadVolumeInformation(QStringLiteral("relative/path"), info));
    EXPECT_TRUE(info.VolumeName.isEmpty());
    EXPECT_TRUE(info.FileSystemName.isEmpty());
    EXPECT_EQ(info.DiskSizeBytes, -1);
    EXPECT_EQ(info.DriveType, DRIVE_NO_ROOT_DIR);
}

} // namespace
} // namespace trawlex
