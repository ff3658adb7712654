/*
 * Checks that TDirectoryListing and QueryEntry describe Unix files in Windows terms: attribute
 * flags, sizes, file times and Windows error codes. Each test builds its files in a temporary
 * tree. The cases that need a RAM disk, the debug file system or a user bound by permissions run
 * in a child process via test::RunInChild, which enters its own mount namespace or drops its
 * privileges, and they are skipped when the child reports that this is not possible. A listing is
 * opened once and Next is called until it returns false.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QMap>

#include "common/ChildProcess.h"
#include "common/Printers.h"
#include "common/TempTree.h"
#include "platform/DirectoryListing.h"
#include "platform/FileTimes.h"
#include "platform/PathCodec.h"
#include "platform/WinTypes.h"

namespace trawlex {
namespace {

// File names reach the system calls as the codec's bytes, so a name holding a stray byte (kept as
// 0xDCxx) gets back its original byte.
QByteArray Bytes(const QString& path) {
    return EncodeFileName(path);
}

// Covers each kind of entry: the dot entries are hidden folders, a leading dot means hidden, and
// no write permission means read-only. Every symbolic link is a reparse point of size 0, and one
// that reaches a folder also carries the directory flag. A FIFO is a system entry, and a file with
// fewer blocks than its length is sparse.
TEST(DirectoryListing, AttributesSizesAndTimesOfEachKind) {
    test::TTempTree tree;
    const QDateTime modified(QDate(2020, 5, 17), QTime(10, 30, 15), Qt::UTC);
    tree.CreateFile(QStringLiteral("plain.txt"), "12345", modified);
    tree.CreateFile(QStringLiteral(".hidden"), "x");
    chmod(Bytes(tree.CreateFile(QStringLiteral("readonly.txt"), "x")).constData(), 0444);
    tree.CreateDir(QStringLiteral("folder"));
    tree.CreateSymlink(QStringLiteral("to-folder"), tree.Path(QStringLiteral("folder")));
    tree.CreateSymlink(QStringLiteral("to-file"), tree.Path(QStringLiteral("plain.txt")));
    tree.CreateSymlink(QStringLiteral("dangling"), tree.Path(QStringLiteral("nowhere")));
    mkfifo(Bytes(tree.Path(QStringLiteral("fifo"))).constData(), 0644);
    const QString sparse = tree.CreateFile(QStringLiteral("sparse.bin"));
    // truncate stretches the empty file to 1 << 20 = 1048576 bytes without writing data, so it
    // holds fewer blocks than its size and must be reported as sparse with its full logical size.
    ASSERT_EQ(truncate(Bytes(sparse).constData(), 1 << 20), 0);
    const QString odd = tree.CreateFile(QStringLiteral("odd") + QChar(0xDCFF), "abc");

    TDirectoryListing listing;
    ASSERT_EQ(listing.Open(tree.Root()), 0u);
    QMap<QString, TFileEntryInfo> entries;
    TFileEntryInfo entry;
    std::uint32_t error = 0;
    while (listing.Next(entry, error))
        entries.insert(entry.Name, entry);
    // A listing that simply ran out of entries ends with ERROR_NO_MORE_FILES rather than 0.
    EXPECT_EQ(error, ERROR_NO_MORE_FILES);

    struct TExpected {
        QString Name;
        std::uint32_t Attr;
        std::int64_t Size;
    };
    const TExpected expected[] = {
        {".", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN, 0},
        {"..", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN, 0},
        {"plain.txt", 0, 5},
        {".hidden", FILE_ATTRIBUTE_HIDDEN, 1},
        {"readonly.txt", FILE_ATTRIBUTE_READONLY, 1},
        {"folder", FILE_ATTRIBUTE_DIRECTORY, 0},
        {"to-folder", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 0},
        {"to-file", FILE_ATTRIBUTE_REPARSE_POINT, 0},
        {"dangling", FILE_ATTRIBUTE_REPARSE_POINT, 0},
        {"fifo", FILE_ATTRIBUTE_SYSTEM, 0},
        {"sparse.bin", FILE_ATTRIBUTE_SPARSE_FILE, 1 << 20},
        {QStringLiteral("odd") + QChar(0xDCFF), 0, 3},
    };
    // Comparing the count as well makes sure no entry beyond the expected ones was listed.
    EXPECT_EQ(entries.size(), qsizetype(std::size(expected)));
    for (const TExpected& e : expected) {
        ASSERT_TRUE(entries.contains(e.Name)) << e.Name.toStdString();
        EXPECT_EQ(entries[e.Name].Attr, e.Attr) << e.Name.toStdString();
        EXPECT_EQ(entries[e.Name].Size, e.Size) << e.Name.toStdString();
    }
    // The time given to CreateFile must survive as a file time converted from its Unix seconds,
    // with 0 nanoseconds.
    EXPECT_EQ(entries[QStringLiteral("plain.txt")].LastWriteTime,
              FileTimeFromUnix(modified.toSecsSinceEpoch(), 0));
    unlink(Bytes(odd).constData()); // the temporary folder's clean-up cannot name it
}

// QueryEntry names an entry by its last component and still finds a folder given with a trailing
// slash. As on Windows, a missing last component gives ERROR_FILE_NOT_FOUND and a missing folder
// above it gives ERROR_PATH_NOT_FOUND.
TEST(DirectoryListing, QueriesSingleEntriesAndReportsMissingOnes) {
    test::TTempTree tree;
    const QString file = tree.CreateFile(QStringLiteral("sub/file.txt"), "1234");
    TFileEntryInfo entry;
    ASSERT_EQ(QueryEntry(file, entry), 0u);
    EXPECT_EQ(entry.Name, QStringLiteral("file.txt"));
    EXPECT_EQ(entry.Size, 4);
    ASSERT_EQ(QueryEntry(tree.Path(QStringLiteral("sub/")), entry), 0u);
    EXPECT_EQ(entry.Attr, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(QueryEntry(tree.Path(QStringLiteral("sub/missing")), entry), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(QueryEntry(tree.Path(QStringLiteral("gone/missing")), entry), ERROR_PATH_NOT_FOUND);

    // A failed Open leaves the listing closed, and Next on it returns false with
    // ERROR_INVALID_HANDLE.
    TDirectoryListing listing;
    EXPECT_EQ(listing.Open(tree.Path(QStringLiteral("gone"))), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(listing.IsOpen());
    std::uint32_t error = 0;
    EXPECT_FALSE(listing.Next(entry, error));
    EXPECT_EQ(error, ERROR_INVALID_HANDLE);
}

// A file dated far beyond the range of file times (a RAM disk keeps any
// 64-bit time) lists with the last file time.
TEST(DirectoryListing, TimeFarInTheFutureListsAsTheLastFileTime) {
    test::TTempTree tree;
    const QByteArray mountPoint = Bytes(tree.CreateDir(QStringLiteral("ram")));
    // The mount exists only in the child's private namespace and goes away with it. The child
    // reports three lines: the seconds the file system stored, then the listed write time and
    // access time.
    const auto result = test::RunInChild([&](QStringList& out) {
        if (!test::EnterMountNamespace() || mount("none", mountPoint.constData(), "tmpfs", 0, nullptr) != 0)
            return false;
        const QString file = tree.CreateFile(QStringLiteral("ram/future"));
        // A second count close to the largest signed 64-bit value; converted to file time it goes
        // beyond the file time range, so both times must come out as FileTimeLatest.
        struct timespec times[2] = {{9223372036854775000LL, 0}, {9223372036854775000LL, 0}};
        struct stat st;
        if (utimensat(AT_FDCWD, Bytes(file).constData(), times, 0) != 0 ||
            stat(Bytes(file).constData(), &st) != 0)
            return false;
        out << QString::number(st.st_mtim.tv_sec);
        TDirectoryListing listing;
        TFileEntryInfo entry;
        std::uint32_t error = 0;
        if (listing.Open(tree.Path(QStringLiteral("ram"))) != 0)
            return false;
        while (listing.Next(entry, error))
            if (entry.Name == QStringLiteral("future"))
                out << QString::number(entry.LastWriteTime) << QString::number(entry.LastAccessTime);
        return true;
    });
    if (!result)
        GTEST_SKIP() << "no RAM disk can be mounted here";
    ASSERT_EQ(result->size(), 3);
    // Skipped when the file system stores something other than the time it was given.
    if (result->at(0) != QStringLiteral("9223372036854775000"))
        GTEST_SKIP() << "the RAM disk keeps no such time";
    EXPECT_EQ(result->at(1), QString::number(FileTimeLatest));
    EXPECT_EQ(result->at(2), QString::number(FileTimeLatest));
}

// An automount trigger (the kernel's debug file system offers one: its
// "tracing" folder) is a mount point to be: reported as a reparse point, and
// listing it mounts nothing.
TEST(DirectoryListing, AutomountTriggersAreReparsePointsAndStayUnmounted) {
    test::TTempTree tree;
    const QByteArray mountPoint = Bytes(tree.CreateDir(QStringLiteral("debug")));
    const auto result = test::RunInChild([&](QStringList& out) {
        if (!test::EnterMountNamespace() || mount("none", mountPoint.constData(), "debugfs", 0, nullptr) != 0)
            return false;
        const QByteArray trigger = mountPoint + "tracing";
        struct statx st;
        // statx with AT_SYMLINK_NOFOLLOW and AT_NO_AUTOMOUNT confirms that "tracing" is an
        // automount trigger without firing it; without one the child fails and the test is
        // skipped.
        if (statx(AT_FDCWD, trigger.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS,
                  &st) != 0 ||
            !(st.stx_attributes & STATX_ATTR_AUTOMOUNT))
            return false;
        TDirectoryListing listing;
        TFileEntryInfo entry;
        std::uint32_t error = 0;
        if (listing.Open(DecodeFileName(mountPoint)) != 0)
            return false;
        while (listing.Next(entry, error))
            if (entry.Name == QStringLiteral("tracing"))
                out << QString::number(entry.Attr, 16);
        TFileEntryInfo single;
        // A single query of the trigger must agree with the listing and succeed with 0.
        out << QString::number(QueryEntry(DecodeFileName(trigger), single))
            << QString::number(single.Attr, 16);
        // A fired trigger would now be a mount root; the same statx flags look at it without
        // firing it.
        statx(AT_FDCWD, trigger.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &st);
        out << QString::fromLatin1(st.stx_attributes & STATX_ATTR_MOUNT_ROOT ? "mounted" : "not mounted");
        return true;
    });
    if (!result)
        GTEST_SKIP() << "no debug file system with an automount trigger here";
    // 411 in hex is FILE_ATTRIBUTE_REPARSE_POINT (0x400) plus FILE_ATTRIBUTE_DIRECTORY (0x10) plus
    // FILE_ATTRIBUTE_READONLY (0x1).
    EXPECT_EQ(*result, QStringList({"411", "0", "411", "not mounted"})); // read-only too
}

// Readable but not searchable: the names can be listed, nothing else.
TEST(DirectoryListing, EntriesOfAnUnsearchableFolderHaveUnknownDetails) {
    test::TTempTree tree;
    tree.CreateFile(QStringLiteral("locked/file.txt"), "12345");
    tree.CreateDir(QStringLiteral("locked/sub"));
    const QByteArray root = Bytes(tree.Root());
    const QByteArray locked = Bytes(tree.Path(QStringLiteral("locked")));
    ASSERT_EQ(chmod(root.constData(), 0755), 0);
    // Mode 0444 lets the names be read but not the entries' details; the root gets 0755 so the
    // unprivileged child can reach the locked folder.
    ASSERT_EQ(chmod(locked.constData(), 0444), 0);
    const auto result = test::RunInChild([&](QStringList& out) {
        // The child drops its privileges, because a privileged user is not bound by the folder's
        // permissions.
        if (!test::BecomeUnprivileged())
            return false;
        TDirectoryListing listing;
        TFileEntryInfo entry;
        std::uint32_t error = 0;
        if (listing.Open(tree.Path(QStringLiteral("locked"))) != 0)
            return false;
        // The dot entries are left out and the lines sorted, so the comparison does not depend on
        // the order of the listing.
        while (listing.Next(entry, error))
            if (!entry.Name.startsWith(u'.'))
                out << QStringLiteral("%1 %2 %3").arg(entry.Name).arg(entry.Attr).arg(entry.DetailsUnknown);
        out.sort();
        return true;
    });
    // Permission is restored before skipping or asserting, so the temporary tree can still be
    // removed.
    chmod(locked.constData(), 0755);
    if (!result)
        GTEST_SKIP() << "cannot run as a user bound by permissions";
    // Attr 0 for the file and 16 (FILE_ATTRIBUTE_DIRECTORY) for the folder, each with
    // DetailsUnknown set to 1.
    EXPECT_EQ(*result, QStringList({"file.txt 0 1", "sub 16 1"}));
}

} // namespace
} // namespace trawlex
