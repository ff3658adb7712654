// A query that follows a link to a folder on a network whose server is gone
// can hold the caller up for minutes when it may trigger an automount. These
// stand-ins for the system's query functions (the program's own calls reach
// them in place of the C library's) record every query that follows a link
// without AT_NO_AUTOMOUNT while a test asks them to.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include <gtest/gtest.h>

#include <QStringList>

#include "common/Printers.h"
#include "common/TempTree.h"
#include "platform/DirectoryListing.h"
#include "platform/FileOperations.h"
#include "platform/WinTypes.h"

namespace {

std::atomic<bool> GRecording = false;
std::mutex GMutex;
QStringList GMayAutomount;

void Record(const char* path, int flags) {
    if (!GRecording.load() || (flags & (AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT)) ||
        ((flags & AT_EMPTY_PATH) && path[0] == 0))
        return;
    const std::lock_guard lock(GMutex);
    GMayAutomount << QString::fromUtf8(path);
}

} // namespace

extern "C" int statx(int dirfd, const char* __restrict path, int flags, unsigned int mask,
                     struct statx* __restrict buf) noexcept {
    Record(path, flags);
    return int(syscall(SYS_statx, dirfd, path, flags, mask, buf));
}

extern "C" int fstatat(int dirfd, const char* __restrict path, struct stat* __restrict buf,
                       int flags) noexcept {
    Record(path, flags);
    return int(syscall(SYS_newfstatat, dirfd, path, buf, flags));
}

namespace trawlex {
namespace {

TEST(Automount, LinkTargetsAreQueriedWithoutTriggeringAnAutomount) {
    test::TTempTree tree;
    tree.CreateDir(QStringLiteral("folder/inside"));
    tree.CreateFile(QStringLiteral("file.txt"));
    tree.CreateSymlink(QStringLiteral("to-folder"), tree.Path(QStringLiteral("folder")));
    tree.CreateSymlink(QStringLiteral("to-file"), tree.Path(QStringLiteral("file.txt")));
    tree.CreateSymlink(QStringLiteral("dangling"), tree.Path(QStringLiteral("nowhere")));

    GMayAutomount.clear();
    GRecording = true;
    TDirectoryListing listing;
    TFileEntryInfo entry;
    std::uint32_t error = 0;
    QStringList folders;
    ASSERT_EQ(listing.Open(tree.Root()), 0u);
    while (listing.Next(entry, error))
        if (entry.Attr & FILE_ATTRIBUTE_DIRECTORY)
            folders << entry.Name;
    TFileEntryInfo single;
    const std::uint32_t queried = QueryEntry(tree.Path(QStringLiteral("to-folder")), single);
    const std::uint32_t removed = RemoveFolderEntry(tree.Path(QStringLiteral("to-file")));
    GRecording = false;

    folders.sort();
    EXPECT_EQ(folders, QStringList({".", "..", "folder", "to-folder"}));
    EXPECT_EQ(queried, 0u);
    EXPECT_TRUE(single.Attr & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(removed, ERROR_DIRECTORY);
    EXPECT_EQ(GMayAutomount, QStringList());
}

} // namespace
} // namespace trawlex
