/*
 * Exercises file deletion, folder removal, size lookup and volume flushing on a temporary tree.
 * Each check looks at both the Windows-style error code returned and the state of the file system
 * afterwards. Every test builds its own TTempTree, and the two helpers act on the encoded file
 * name. The permission cases depend on the effective user: root is kept out where it would get
 * past a folder's protection, and the flush test repeats its call in a child that drops its
 * rights.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "common/ChildProcess.h"
#include "common/Printers.h"
#include "common/TempTree.h"
#include "core/FileUtils.h"
#include "platform/Drives.h"
#include "platform/PathCodec.h"
#include "platform/WinTypes.h"

namespace trawlex {
namespace {

// Uses lstat, so a symlink counts by its own entry even when its target is gone.
bool Exists(const QString& path) {
    struct stat st;
    return lstat(EncodeFileName(path).constData(), &st) == 0;
}

// The result of chmod is not checked; the helper only sets up or undoes protections.
void Chmod(const QString& path, mode_t mode) {
    chmod(EncodeFileName(path).constData(), mode);
}

// A missing file, or one under a missing folder, counts as deleted (0), and the message text is
// cleared rather than left holding the caller's old value.
TEST(DeleteFileAndReport, MissingFilesCountAsDeleted) {
    test::TTempTree tree;
    QString text = QStringLiteral("stale");
    EXPECT_EQ(DeleteFileAndReport(tree.Path(QStringLiteral("missing.txt")), text), 0u);
    EXPECT_TRUE(text.isEmpty());
    text = QStringLiteral("stale");
    EXPECT_EQ(DeleteFileAndReport(tree.Path(QStringLiteral("no/such/folder/x.txt")), text), 0u);
    EXPECT_TRUE(text.isEmpty());
}

// A read-only file is still deleted, and deleting a symlink removes only the link entry, leaving
// its target in place.
TEST(DeleteFileAndReport, DeletesReadOnlyFilesAndLinksNotTargets) {
    test::TTempTree tree;
    const QString readOnly = tree.CreateFile(QStringLiteral("ro.txt"), "x");
    Chmod(readOnly, 0444);
    QString text;
    EXPECT_EQ(DeleteFileAndReport(readOnly, text), 0u);
    EXPECT_FALSE(Exists(readOnly));

    const QString target = tree.CreateFile(QStringLiteral("target.txt"), "x");
    const QString link = tree.CreateSymlink(QStringLiteral("link.txt"), target);
    EXPECT_EQ(DeleteFileAndReport(link, text), 0u);
    EXPECT_FALSE(Exists(link));
    EXPECT_TRUE(Exists(target));
}

// The folder named without its trailing delimiter (chopped(1)) is deleted as a file, which yields
// ERROR_ACCESS_DENIED with its standard message while the folder survives.
TEST(DeleteFileAndReport, ReportsFailuresWithTheirMessage) {
    test::TTempTree tree;
    const QString folder = tree.CreateDir(QStringLiteral("folder"));
    QString text;
    EXPECT_EQ(DeleteFileAndReport(folder.chopped(1), text), ERROR_ACCESS_DENIED);
    EXPECT_EQ(text, QStringLiteral("Access is denied."));
    EXPECT_TRUE(Exists(folder));

    if (geteuid() != 0) { // root may delete in a write-protected folder
        const QString file = tree.CreateFile(QStringLiteral("locked/file.txt"), "x");
        // Mode 0555 takes write permission from the folder, so removing an entry inside it fails
        // even though the file itself is writable.
        Chmod(tree.Path(QStringLiteral("locked")), 0555);
        EXPECT_EQ(DeleteFileAndReport(file, text), ERROR_ACCESS_DENIED);
        EXPECT_FALSE(text.isEmpty());
        EXPECT_TRUE(Exists(file));
        // Gives write access back so that the tree's entries can be removed again.
        Chmod(tree.Path(QStringLiteral("locked")), 0755);
    }
}

// Each case has its own code: a folder with content gives ERROR_DIR_NOT_EMPTY, a second removal
// gives ERROR_FILE_NOT_FOUND, and a regular file gives ERROR_DIRECTORY.
TEST(DeleteFolder, RemovesOnlyEmptyFolders) {
    test::TTempTree tree;
    const QString empty = tree.CreateDir(QStringLiteral("empty"));
    const QString full = tree.CreateDir(QStringLiteral("full"));
    tree.CreateFile(QStringLiteral("full/x"), "x");
    EXPECT_EQ(DeleteFolder(full), ERROR_DIR_NOT_EMPTY);
    EXPECT_TRUE(Exists(full));
    EXPECT_EQ(DeleteFolder(empty.chopped(1)), 0u); // with or without the delimiter
    EXPECT_FALSE(Exists(empty));
    EXPECT_EQ(DeleteFolder(empty), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DeleteFolder(tree.CreateFile(QStringLiteral("file"), "x")), ERROR_DIRECTORY);
}

TEST(FileUtils, SizeOfFilesAndFlushOfVolumes) {
    test::TTempTree tree;
    EXPECT_EQ(GetSizeOfFile(tree.CreateFile(QStringLiteral("five"), "12345")), 5);
    EXPECT_EQ(GetSizeOfFile(tree.CreateFile(QStringLiteral("empty"))), 0);
    // -1 marks both a missing path and a folder, while an empty file gives 0, so 0 never signals
    // an error.
    EXPECT_EQ(GetSizeOfFile(tree.Path(QStringLiteral("missing"))), -1);
    EXPECT_EQ(GetSizeOfFile(tree.CreateDir(QStringLiteral("dir"))), -1);
    EXPECT_EQ(FlushVolume(tree.Path(QStringLiteral("missing/"))), ERROR_PATH_NOT_FOUND);
    // A volume is flushed only by a process that may read its device.
    const QList<TDrive> drives = CurrentDrives();
    const TDrive* drive = DriveOfPath(drives, tree.Root());
    ASSERT_NE(drive, nullptr);
    // The expected result depends on the device of the drive that holds the tree: 0 if this
    // process may read it, ERROR_ACCESS_DENIED otherwise.
    EXPECT_EQ(FlushVolume(tree.Root()), CanReadDriveDevice(*drive) ? 0u : std::uint32_t(ERROR_ACCESS_DENIED));
    if (!test::CanBecomeUnprivileged())
        GTEST_SKIP() << "cannot run as a user bound by permissions";
    // The child runs without special rights, so the tree root must be readable and searchable by
    // others for FlushVolume to reach it.
    chmod(EncodeFileName(tree.Root()).constData(), 0755);
    const auto lines = test::RunInChild([&](QStringList& aLines) {
        if (!test::BecomeUnprivileged())
            return false;
        // The flush result is written as a decimal line, so the parent can compare it with
        // ERROR_ACCESS_DENIED.
        aLines << QString::number(FlushVolume(tree.Root()));
        return true;
    });
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(*lines, QStringList{QString::number(ERROR_ACCESS_DENIED)});
}

} // namespace
} // namespace trawlex
