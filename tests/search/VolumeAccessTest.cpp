/*
 * Checks CanReadVolumesDirectly, which takes a program folder, a drive list and a predicate saying
 * whether a drive can be opened. It is true only when a file with the library's name sits in the
 * folder and the predicate accepts a fixed drive.
 */
#include <gtest/gtest.h>

#include "common/TempTree.h"
#include "platform/WinTypes.h"
#include "search/VolumeSnapshot.h"

namespace trawlex {
namespace {

TDrive DriveOf(const char* aRoot, int aType) {
    TDrive drive;
    drive.Root = QString::fromUtf8(aRoot);
    drive.Type = aType;
    return drive;
}

// Direct volume reading needs the library beside the program and a fixed
// drive whose device this process can open.
TEST(VolumeAccess, LibraryAndAReadableFixedDrive) {
    test::TTempTree withLibrary;
    withLibrary.CreateFile(SVolumeLibraryName, "library");
    test::TTempTree withoutLibrary;
    test::TTempTree libraryIsAFolder;
    libraryIsAFolder.CreateDir(SVolumeLibraryName);

    // Two fixed drives and one removable one.
    const QList<TDrive> drives = {DriveOf("/", DRIVE_FIXED), DriveOf("/media/stick/", DRIVE_REMOVABLE),
                                  DriveOf("/data/", DRIVE_FIXED)};
    // Each predicate accepts just the one root it was made with.
    const auto readable = [](const char* aRoot) {
        return [root = QString::fromUtf8(aRoot)](const TDrive& aDrive) { return aDrive.Root == root; };
    };
    struct TCase {
        QString Folder;
        std::function<bool(const TDrive&)> CanRead;
        bool Expected;
    };
    // A readable removable drive, a library name that is a folder, or an empty folder gives false.
    const TCase cases[] = {
        {withLibrary.Root(), readable("/"), true},
        {withLibrary.Root(), readable("/data/"), true},
        {withLibrary.Root(), readable("/media/stick/"), false}, // only a removable one
        {withLibrary.Root(), readable("/nothing/"), false},
        {withoutLibrary.Root(), readable("/"), false},
        {libraryIsAFolder.Root(), readable("/"), false},
        {QString(), readable("/"), false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CanReadVolumesDirectly(c.Folder, drives, c.CanRead), c.Expected) << c.Folder.toStdString();
    // With no drives at all there is nothing to read.
    EXPECT_FALSE(CanReadVolumesDirectly(withLibrary.Root(), {}, readable("/")));
}

} // namespace
} // namespace trawlex
