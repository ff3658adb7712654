/*
 * Checks the file removal and file opening helpers against a real temporary tree. Removal must
 * never follow a symbolic link on the path, except for a base folder the user chose. Errors come
 * back as Windows-style codes, name bytes are kept, and paths longer than the system limit still
 * work. A last test repeats the link checks in a child process where a seccomp filter makes
 * openat2 fail. Exists uses lstat, so a link counts as present whatever its target.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "common/ChildProcess.h"
#include "common/Printers.h"
#include "common/TempTree.h"
#include "platform/DirectoryListing.h"
#include "platform/FileOperations.h"
#include "platform/PathCodec.h"
#include "platform/WinTypes.h"

namespace trawlex {
namespace {

bool Exists(const QString& path) {
    struct stat st;
    return lstat(EncodeFileName(path).constData(), &st) == 0;
}

// A link anywhere on the path of an entry to remove could send the removal to
// another folder (one swapped for a link after the entry was found): no
// component is followed, the entry stays, and the failure is reported, not
// taken for a missing file.
TEST(FileOperations, RemovalNeverFollowsALinkOnThePath) {
    // The second tree lies apart from the first, so a removal that followed a link would hit a
    // real file there.
    test::TTempTree tree;
    test::TTempTree outside;
    const QString victim = outside.CreateFile(QStringLiteral("data/victim.txt"), "x");
    const QString victimFolder = outside.CreateDir(QStringLiteral("data/empty"));
    const QString deeper = outside.CreateFile(QStringLiteral("data/sub/deeper.txt"), "x");
    tree.CreateSymlink(QStringLiteral("link"), outside.Path(QStringLiteral("data")));
    // This link sits below a real folder, so refusing only the first component would not be
    // enough.
    tree.CreateSymlink(QStringLiteral("real/inner"), outside.Path(QStringLiteral("data")));

    struct TCase {
        const char* Name;
        std::function<std::uint32_t()> Remove;
        QString Kept;
    };
    const TCase cases[] = {
        {"file through a link", [&] { return DeleteFileEntry(tree.Path(QStringLiteral("link/victim.txt"))); },
         victim},
        {"file through a link further down",
         [&] { return DeleteFileEntry(tree.Path(QStringLiteral("real/inner/victim.txt"))); }, victim},
        {"folder through a link", [&] { return RemoveFolderEntry(tree.Path(QStringLiteral("link/empty/"))); },
         victimFolder},
        {"file through a link in the middle",
         [&] { return DeleteFileEntry(tree.Path(QStringLiteral("link/sub/deeper.txt"))); }, deeper},
        {"missing file through a link",
         [&] { return DeleteFileEntry(tree.Path(QStringLiteral("link/missing.txt"))); }, victim},
    };
    // The missing-file case expects the same code as the others, so the link is refused before the
    // final name is looked up.
    for (const TCase& c : cases) {
        EXPECT_EQ(c.Remove(), ERROR_CANT_RESOLVE_FILENAME) << c.Name;
        EXPECT_TRUE(Exists(c.Kept)) << c.Name;
    }
}

// The search path the user typed may itself be or pass a link: it is
// followed; below it nothing is.
TEST(FileOperations, RemovalBelowABaseFollowsOnlyTheBase) {
    test::TTempTree tree;
    test::TTempTree outside;
    const QString chosen = outside.CreateFile(QStringLiteral("chosen/sub/file.txt"), "x");
    const QString chosenEmpty = outside.CreateDir(QStringLiteral("chosen/empty"));
    const QString victim = outside.CreateFile(QStringLiteral("data/victim.txt"), "x");
    const QString victimFolder = outside.CreateDir(QStringLiteral("data/empty"));
    // The base is itself a link; the calls below must follow it but nothing beneath it.
    const QString base = tree.CreateSymlink(QStringLiteral("base"), outside.Path(QStringLiteral("chosen")));
    outside.CreateSymlink(QStringLiteral("chosen/inner"), outside.Path(QStringLiteral("data")));
    outside.CreateSymlink(QStringLiteral("chosen/sub/filelink"), victim);

    struct TCase {
        const char* Name;
        std::function<std::uint32_t()> Remove;
        std::uint32_t Code;
        QString Gone; // empty: nothing goes
        QString Kept;
    };
    // The base is given both with and without a trailing slash. A link named as the last component
    // is removed itself, while a link in the middle of the path is refused.
    const TCase cases[] = {
        {"file below the linked base",
         [&] { return DeleteFileEntryBelow(base, base + QStringLiteral("/sub/file.txt")); }, ERROR_SUCCESS, chosen,
         victim},
        {"folder below the linked base",
         [&] { return RemoveFolderEntryBelow(base + u'/', base + QStringLiteral("/empty/")); }, ERROR_SUCCESS,
         chosenEmpty, victimFolder},
        {"file through a link below the base",
         [&] { return DeleteFileEntryBelow(base, base + QStringLiteral("/inner/victim.txt")); },
         ERROR_CANT_RESOLVE_FILENAME, QString(), victim},
        {"folder through a link below the base",
         [&] { return RemoveFolderEntryBelow(base, base + QStringLiteral("/inner/empty/")); },
         ERROR_CANT_RESOLVE_FILENAME, QString(), victimFolder},
        {"a link row loses the link, not its target",
         [&] { return DeleteFileEntryBelow(base, base + QStringLiteral("/sub/filelink")); }, ERROR_SUCCESS,
         outside.Path(QStringLiteral("chosen/sub/filelink")), victim},
        {"a folder link row loses the link",
         [&] { return RemoveFolderEntryBelow(base, base + QStringLiteral("/inner/")); }, ERROR_SUCCESS,
         outside.Path(QStringLiteral("chosen/inner")), victimFolder},
        {"dot-dot never climbs out",
         [&] { return DeleteFileEntryBelow(base, base + QStringLiteral("/../data/victim.txt")); },
         ERROR_PATH_NOT_FOUND, QString(), victim},
        {"outside the base: no link at all",
         [&] { return DeleteFileEntryBelow(tree.Path(QStringLiteral("other")), base + QStringLiteral("/x")); },
         ERROR_CANT_RESOLVE_FILENAME, QString(), outside.Path(QStringLiteral("chosen/sub"))},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(c.Remove(), c.Code) << c.Name;
        // An empty Gone means no removal is expected, so only the kept entry is checked.
        if (!c.Gone.isEmpty()) {
            EXPECT_FALSE(Exists(c.Gone)) << c.Name;
        }
        EXPECT_TRUE(Exists(c.Kept)) << c.Name;
    }
}

// A name that is not UTF-8 reaches the system with its own bytes: the file
// whose name holds the replacement character instead is never touched.
TEST(FileOperations, RemovalKeepsNameBytes) {
    test::TTempTree tree;
    // Appending raw bytes to the encoded root and then decoding gives a path whose name holds a
    // byte that is not valid UTF-8.
    const QString raw = DecodeFileName(EncodeFileName(tree.Root()) + QByteArray("a\xff" "b"));
    // This name is what a lossy conversion of the raw name would produce; if it survives, the
    // wrong file was not hit.
    const QString replaced = tree.CreateFile(QStringLiteral("a\uFFFDb"), "keep");
    ASSERT_EQ(::close(::open(EncodeFileName(raw).constData(), O_CREAT | O_WRONLY, 0644)), 0);
    EXPECT_EQ(DeleteFileEntryBelow(tree.Root(), raw), ERROR_SUCCESS);
    EXPECT_FALSE(Exists(raw));
    EXPECT_TRUE(Exists(replaced));
    // A second removal reports the file missing, which shows the first call removed the raw name
    // itself.
    EXPECT_EQ(DeleteFileEntryBelow(tree.Root(), raw), ERROR_FILE_NOT_FOUND);
}

// The contents of a found file are read from the file itself only: a link
// may lead out of the searched tree. Other files of ours (settings) may be links.
TEST(FileOperations, ContentsAreNeverReadThroughALink) {
    test::TTempTree tree;
    const QString file = tree.CreateFile(QStringLiteral("file"), "x");
    const QString link = tree.CreateSymlink(QStringLiteral("link"), file);
    const QString dangling = tree.CreateSymlink(QStringLiteral("dangling"), tree.Path(QStringLiteral("none")));
    const struct {
        QString Name;
        int Error; // 0: opens
    } cases[] = {{file, 0}, {link, ELOOP}, {dangling, ELOOP}, {tree.Path(QStringLiteral("none")), ENOENT}};
    for (const auto& c : cases) {
        // Clearing errno keeps a value left over from an earlier call from passing the check.
        errno = 0;
        const int fd = OpenFileContentsForReading(c.Name);
        EXPECT_EQ(fd >= 0, c.Error == 0) << c.Name.toStdString();
        if (fd >= 0)
            close(fd);
        else
            EXPECT_EQ(errno, c.Error) << c.Name.toStdString();
    }
    // The general opener follows the link and succeeds where the contents opener refused it.
    const int followed = OpenRegularFileForReading(link);
    EXPECT_GE(followed, 0);
    if (followed >= 0)
        close(followed);
}

TEST(FileOperations, RemovalCodes) {
    test::TTempTree tree;
    const QString file = tree.CreateFile(QStringLiteral("folder/file.txt"), "x");
    const QString empty = tree.CreateDir(QStringLiteral("folder/empty"));
    const QString link =
        tree.CreateSymlink(QStringLiteral("folder/link"), tree.Path(QStringLiteral("folder/empty")));
    struct TCase {
        const char* Name;
        std::function<std::uint32_t()> Remove;
        std::uint32_t Expected;
    };
    // The cases run in order and share the tree: the error cases use entries that the last three
    // then remove. The link goes before the folder it points to, which stays for the final case.
    const TCase cases[] = {
        {"missing file", [&] { return DeleteFileEntry(tree.Path(QStringLiteral("folder/missing"))); },
         ERROR_FILE_NOT_FOUND},
        {"missing folder", [&] { return DeleteFileEntry(tree.Path(QStringLiteral("gone/missing"))); },
         ERROR_PATH_NOT_FOUND},
        {"file as folder part", [&] { return DeleteFileEntry(file + QStringLiteral("/x")); },
         ERROR_PATH_NOT_FOUND},
        {"folder as file", [&] { return DeleteFileEntry(empty.chopped(1)); }, ERROR_ACCESS_DENIED},
        {"file as folder", [&] { return RemoveFolderEntry(file); }, ERROR_DIRECTORY},
        {"full folder", [&] { return RemoveFolderEntry(tree.Path(QStringLiteral("folder"))); },
         ERROR_DIR_NOT_EMPTY},
        {"link to a folder, itself", [&] { return RemoveFolderEntry(link); }, ERROR_SUCCESS},
        {"file", [&] { return DeleteFileEntry(file); }, ERROR_SUCCESS},
        {"empty folder", [&] { return RemoveFolderEntry(empty); }, ERROR_SUCCESS},
    };
    // Expected values run from missing parents through wrong kinds and a full folder to successful
    // removals.
    for (const TCase& c : cases)
        EXPECT_EQ(c.Remove(), c.Expected) << c.Name;
    EXPECT_FALSE(Exists(file));
    EXPECT_FALSE(Exists(link));
    EXPECT_FALSE(Exists(empty));
}

// Beyond the system's path length the parent is reached step by step.
TEST(FileOperations, RemovesEntriesBeyondThePathLimit) {
    test::TTempTree tree;
    // Fifty levels of 100-byte names, plus separators, make the path well over 4096 characters.
    const QByteArray component(100, 'd');
    QString deep = tree.Root();
    // The chain is built through descriptors one level at a time, because a single full path would
    // exceed the limit.
    int fd = open(EncodeFileName(tree.Root()).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(mkdirat(fd, component.constData(), 0755), 0);
        const int next = openat(fd, component.constData(), O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE(next, 0);
        fd = next;
        deep += QString::fromLatin1(component) + u'/';
    }
    ASSERT_EQ(mkdirat(fd, "sub", 0755), 0);
    const int file = openat(fd, "file.txt", O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(file, 0);
    close(file);
    ASSERT_GT(deep.size(), 4096);
    EXPECT_EQ(DeleteFileEntry(deep + QStringLiteral("file.txt")), ERROR_SUCCESS);
    EXPECT_EQ(RemoveFolderEntry(deep + QStringLiteral("sub/")), ERROR_SUCCESS);
    struct stat st;
    // The check goes through the descriptor of the deepest folder, since the full path cannot be
    // handed to the system.
    EXPECT_NE(fstatat(fd, "file.txt", &st, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_NE(fstatat(fd, "sub", &st, AT_SYMLINK_NOFOLLOW), 0);
    close(fd);
    // The chain is removed from the bottom up, each folder through its parent.
    while (deep.size() > tree.Root().size()) {
        deep.chop(component.size() + 1);
        ASSERT_EQ(RemoveFolderEntry(deep + QString::fromLatin1(component)), ERROR_SUCCESS);
    }
}

// For use in a child process: from now on the system answers openat2 as a
// kernel before 5.6 does, with ENOSYS.
bool WithoutOpenat2() {
    // The filter loads the system call number; on openat2 it falls through to return ENOSYS, and
    // on any other call it skips one step and allows the call.
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    // The length is the number of filter instructions, four here.
    struct sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
    // Setting no-new-privileges first lets an unprivileged process install the filter; if either
    // call fails the function returns false.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Where the kernel lacks openat2, links are refused one component at a time.
TEST(FileOperations, WithoutOpenat2NoLinkIsFollowedEither) {
    test::TTempTree tree;
    test::TTempTree outside;
    const QString victim = outside.CreateFile(QStringLiteral("data/victim.txt"), "x");
    tree.CreateSymlink(QStringLiteral("link"), outside.Path(QStringLiteral("data")));
    tree.CreateSymlink(QStringLiteral("real/inner"), outside.Path(QStringLiteral("data")));
    const QString file = tree.CreateFile(QStringLiteral("real/file.txt"), "x");
    const QString deeper = outside.CreateFile(QStringLiteral("data/sub/deeper.txt"), "x");
    // The filter cannot be lifted once set, so it is applied only in a child, leaving the test
    // process untouched.
    const auto result = test::RunInChild([&](QStringList& out) {
        if (!WithoutOpenat2())
            return false;
        TFolderHandle real;
        TFolderHandle child;
        out << QString::number(DeleteFileEntry(tree.Path(QStringLiteral("link/victim.txt"))))
            << QString::number(DeleteFileEntry(tree.Path(QStringLiteral("real/inner/victim.txt"))))
            << QString::number(DeleteFileEntry(tree.Path(QStringLiteral("link/sub/deeper.txt"))))
            << QString::number(real.Open(EncodeFileName(tree.Path(QStringLiteral("real"))), false))
            << QString::number(child.OpenChild(real, "inner")) << QString::number(DeleteFileEntry(file));
        return true;
    });
    // An empty result, as when the filter cannot be set, skips the test instead of failing it.
    if (!result)
        GTEST_SKIP() << "no system call filter can be set here";
    // The three link paths give the same code as with openat2. The real folder opens, the linked
    // child is refused, and the plain file is still removed.
    EXPECT_EQ(*result, QStringList({"1921", "1921", "1921", "0", QString::number(ELOOP), "0"}));
    EXPECT_TRUE(Exists(victim));
    EXPECT_TRUE(Exists(deeper));
    EXPECT_FALSE(Exists(file));
}

} // namespace
} // namespace trawlex
