// Walks that need a process of their own: one that may mount (in a mount
// namespace of its own) and one that runs as a user whom permissions bind.
// Each case runs in a child process and is skipped where that cannot be set up.

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

#include <gtest/gtest.h>

#include "common/ChildProcess.h"
#include "common/Printers.h"
#include "common/TempTree.h"
#include "platform/PathCodec.h"
#include "platform/WinTypes.h"
#include "scanning/TreeScan.h"

using namespace trawlex;
using namespace trawlex::test;

namespace {

QString ErrnoName(int aErrno) {
    return aErrno == EACCES ? QStringLiteral("EACCES") : QString::number(aErrno);
}

enum class TDetails { Eager, DeferredCompleted, DeferredLeftPending };

// One line per reported entry, sorted: the name below Root and, once known,
// whether it carries the reparse-point bit ("R", "-", "?" while pending).
// Completing details in the callback, as the search run does, may fail ("gone").
// A folder the walk tells of gives "! <folder> <errno>".
QStringList Walk(const QString& root, TDetails details, int threads) {
    QStringList lines;
    TTreeScan* scanPtr = nullptr;
    TTreeScan scan(
        [&](std::unique_ptr<TTreeData> data, const QString&, bool&) {
            if (details == TDetails::DeferredCompleted && !scanPtr->CompleteDetails(*data))
                lines << data->Filename.mid(root.size()) + QStringLiteral(" gone");
            const QString mark = data->DetailsPending                          ? QStringLiteral("?")
                                 : data->DetailsUnknown                        ? QStringLiteral("U")
                                 : (data->Attr & FILE_ATTRIBUTE_REPARSE_POINT) ? QStringLiteral("R")
                                                                               : QStringLiteral("-");
            lines << data->Filename.mid(root.size()) + u' ' + mark;
            return false;
        },
        root);
    scanPtr = &scan;
    scan.SetDeferFileDetails(details != TDetails::Eager);
    scan.SetReadAheadThreads(threads);
    scan.SetFolderErrorCallback([&](const QString& aFolder, int aErrno) {
        lines << QStringLiteral("! %1 %2").arg(aFolder.mid(root.size()), ErrnoName(aErrno));
    });
    scan.ScanDirectory(root);
    lines.sort();
    return lines;
}

// The details of one entry read through its path, after the walk.
QString CompletedLater(const QString& fileName) {
    TTreeData data;
    data.Filename = fileName;
    data.DetailsPending = true;
    if (!CompleteEntryDetails(data))
        return QStringLiteral("gone");
    return QStringLiteral("attr %1 size %2%3")
        .arg(data.Attr, 0, 16)
        .arg(data.CachedSize)
        .arg(data.DetailsUnknown ? QStringLiteral(" unknown") : QString());
}

} // namespace

TEST(TreeScanIsolated, MountRootsAreReportedButNeverEntered) {
    TTempTree tree;
    tree.CreateFile("plain/inner.txt");
    tree.CreateDir("mnt");
    tree.CreateDir("bound");
    tree.CreateFile("zz/after.txt");
    const QByteArray mnt = EncodeFileName(tree.Path("mnt"));
    const QByteArray bound = EncodeFileName(tree.Path("bound"));
    const QByteArray plain = EncodeFileName(tree.Path("plain"));

    const auto result = RunInChild([&](QStringList& out) {
        // Another file system, and a bind mount of a folder of the same one
        // (same device: only the mount-root flag tells it).
        if (!EnterMountNamespace() || mount("none", mnt.constData(), "tmpfs", 0, nullptr) != 0 ||
            mount(plain.constData(), bound.constData(), nullptr, MS_BIND, nullptr) != 0)
            return false;
        tree.CreateFile("mnt/hidden.txt");
        tree.CreateFile("mnt/sub/deep.txt");
        // The same with workers listing ahead.
        for (const int threads : {0, 3}) {
            out << QStringLiteral("eager") << Walk(tree.Root(), TDetails::Eager, threads);
            out << QStringLiteral("completed") << Walk(tree.Root(), TDetails::DeferredCompleted, threads);
            out << QStringLiteral("pending") << Walk(tree.Root(), TDetails::DeferredLeftPending, threads);
        }
        out << CompletedLater(tree.Path("mnt/"));
        return true;
    });
    if (!result)
        GTEST_SKIP() << "no mount namespace can be made here";

    const QStringList known = {"bound/ R",          "mnt/ R", "plain/ -",
                               "plain/inner.txt -", "zz/ -",  "zz/after.txt -"};
    // Folders are always read at once: a mount point must be known before the
    // walk could enter it.
    const QStringList pending = {"bound/ R",          "mnt/ R", "plain/ -",
                                 "plain/inner.txt ?", "zz/ -",  "zz/after.txt ?"};
    const QStringList walks =
        QStringList{"eager"} + known + QStringList{"completed"} + known + QStringList{"pending"} + pending;
    const QStringList expected = walks + walks + QStringList{"attr 410 size 0"};
    EXPECT_EQ(*result, expected);
}

// In a folder that may be read but not searched, the names can be listed but
// the entries not queried: every walk reports them with what the listing
// gives, marked as having unknown details (not zero ones). The folder is told
// once, when details were wanted, however many of its entries lack them.
TEST(TreeScanIsolated, EntriesThatCannotBeQueriedAreKeptInEveryMode) {
    TTempTree tree;
    tree.CreateFile("locked/file.txt", "12345");
    tree.CreateFile("locked/more.txt", "678");
    tree.CreateFile("open.txt", "1");
    const QByteArray root = EncodeFileName(tree.Root());
    const QByteArray locked = EncodeFileName(tree.Path("locked"));
    ASSERT_EQ(chmod(root.constData(), 0755), 0);
    ASSERT_EQ(chmod(locked.constData(), 0444), 0);

    const auto result = RunInChild([&](QStringList& out) {
        if (!BecomeUnprivileged())
            return false;
        for (const int threads : {0, 3}) {
            out << QStringLiteral("eager") << Walk(tree.Root(), TDetails::Eager, threads);
            out << QStringLiteral("completed") << Walk(tree.Root(), TDetails::DeferredCompleted, threads);
            out << QStringLiteral("pending") << Walk(tree.Root(), TDetails::DeferredLeftPending, threads);
        }
        out << CompletedLater(tree.Path("locked/file.txt"));
        return true;
    });
    chmod(locked.constData(), 0755);
    if (!result)
        GTEST_SKIP() << "cannot run as a user bound by permissions";

    const QStringList known = {"! locked/ EACCES", "locked/ -", "locked/file.txt U", "locked/more.txt U",
                               "open.txt -"};
    // Details never asked for hide nothing yet.
    const QStringList pending = {"locked/ -", "locked/file.txt ?", "locked/more.txt ?", "open.txt ?"};
    const QStringList walks =
        QStringList{"eager"} + known + QStringList{"completed"} + known + QStringList{"pending"} + pending;
    const QStringList expected = walks + walks + QStringList{"attr 0 size 0 unknown"};
    EXPECT_EQ(*result, expected);
}

// Folders that cannot be read are passed over, each told once with the
// system's errno when the walk comes to it; the rest of the tree is walked
// as usual. The root is no exception.
TEST(TreeScanIsolated, FoldersThatCannotBeReadAreToldWithTheirReason) {
    TTempTree tree;
    tree.CreateFile("a_locked/secret.txt");
    tree.CreateFile("b_listonly/sub/inner.txt"); // listed, but nothing in it can be entered
    tree.CreateFile("c_open/deeper/d_locked/x.txt");
    tree.CreateFile("c_open/deeper/visible.txt");
    tree.CreateDir("locked_root");
    const auto mode = [&](const char* aName, mode_t aMode) {
        return chmod(EncodeFileName(tree.Path(aName)).constData(), aMode) == 0;
    };
    const char* locked[] = {"a_locked", "c_open/deeper/d_locked", "locked_root"};
    ASSERT_TRUE(mode("", 0755));
    for (const char* name : locked)
        ASSERT_TRUE(mode(name, 0));
    ASSERT_TRUE(mode("b_listonly", 0444));

    const auto walk = [&](const QString& aRoot, QStringList& out, int threads) {
        TTreeScan scan(
            [&](std::unique_ptr<TTreeData> data, const QString&, bool&) {
                out << data->Filename.mid(tree.Root().size());
                return false;
            },
            aRoot);
        scan.SetFolderErrorCallback([&](const QString& aFolder, int aErrno) {
            out << QStringLiteral("! %1 %2").arg(aFolder.mid(tree.Root().size()), ErrnoName(aErrno));
        });
        scan.SetReadAheadThreads(threads);
        scan.ScanDirectory(aRoot);
    };
    const auto result = RunInChild([&](QStringList& out) {
        if (!BecomeUnprivileged())
            return false;
        walk(tree.Root(), out, 0);
        out << QStringLiteral("--");
        walk(tree.Path("locked_root/"), out, 0);
        // Workers listing ahead give the same, line for line.
        QStringList ahead;
        walk(tree.Root(), ahead, 3);
        ahead << QStringLiteral("--");
        walk(tree.Path("locked_root/"), ahead, 3);
        out << (ahead == out ? QStringLiteral("same with workers") : ahead.join(u'|'));
        return true;
    });
    for (const char* name : locked)
        mode(name, 0755);
    mode("b_listonly", 0755);
    if (!result)
        GTEST_SKIP() << "cannot run as a user bound by permissions";

    // A folder's own entries come in listing order.
    QStringList lines = *result;
    ASSERT_EQ(lines.size(), 16) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines.takeLast(), QStringLiteral("same with workers"));
    std::sort(lines.begin(), lines.begin() + 4);
    std::sort(lines.begin() + 9, lines.begin() + 11);
    // b_listonly/ is told for its entry whose details cannot be read, its
    // subfolder for not being enterable.
    EXPECT_EQ(lines, QStringList({"a_locked/", "b_listonly/", "c_open/", "locked_root/", "! a_locked/ EACCES",
                                  "! b_listonly/ EACCES", "b_listonly/sub/", "! b_listonly/sub/ EACCES",
                                  "c_open/deeper/", "c_open/deeper/d_locked/", "c_open/deeper/visible.txt",
                                  "! c_open/deeper/d_locked/ EACCES", "! locked_root/ EACCES", "--",
                                  "! locked_root/ EACCES"}));
}

// A folder mounted over after it was reported is another file system now:
// the walk does not enter it.
TEST(TreeScanIsolated, FolderMountedOverAfterListingIsNotEntered) {
    TTempTree tree;
    tree.CreateFile("sub/inner.txt");
    tree.CreateFile("zz/after.txt");
    const QByteArray sub = EncodeFileName(tree.Path("sub"));

    const auto result = RunInChild([&](QStringList& out) {
        if (!EnterMountNamespace())
            return false;
        // Workers listing ahead have sub/ listed before it is mounted over.
        for (const int threads : {0, 3}) {
            std::atomic<bool> listed = false;
            bool mounted = false;
            QStringList lines;
            TTreeScan scan(
                [&](std::unique_ptr<TTreeData> data, const QString&, bool&) {
                    if (data->Filename == tree.Path("sub/")) {
                        for (int i = 0; i < 2000 && threads > 0 && !listed; ++i)
                            usleep(1000);
                        mounted = (threads == 0 || listed) && mount("none", sub.constData(), "tmpfs", 0, nullptr) == 0 &&
                                  tree.CreateFile("sub/on_the_mount.txt").size() > 0;
                    }
                    lines << data->Filename.mid(tree.Root().size());
                    return false;
                },
                tree.Root());
            scan.SetReadAheadThreads(threads);
            scan.SetReadAheadHook([&](const QString& aFolder, bool aListed) {
                if (aListed && aFolder == tree.Path("sub/"))
                    listed = true;
            });
            scan.ScanDirectory(tree.Root());
            umount(sub.constData());
            lines.sort();
            out << lines;
            if (!mounted)
                return false;
        }
        return true;
    });
    if (!result)
        GTEST_SKIP() << "no mount namespace can be made here";
    EXPECT_EQ(*result, QStringList({"sub/", "zz/", "zz/after.txt", "sub/", "zz/", "zz/after.txt"}));
}

// Walking a tree deeper than the walk keeps folder handles for (a share of
// the files the process may open) gives what a walk without that limit
// gives, in the same order; also when a deep folder is moved elsewhere while
// it is walked.
TEST(TreeScanIsolated, DeepTreeUnderASmallLimitOfOpenFiles) {
    TTempTree tree;
    QString chain;
    const int depth = 40;
    for (int i = 0; i < depth; ++i) {
        chain += QStringLiteral("d%1/").arg(i);
        tree.CreateFile(chain + QStringLiteral("f%1").arg(i));
        if (i % 7 == 3) // siblings after the chain folder, walked on the way back up
            tree.CreateFile(chain + QStringLiteral("zz%1/g%1").arg(i));
    }
    const QString movedFolder =
        tree.Path("d0/d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/d11/d12/d13/d14/d15/d16/d17/d18/d19/d20");
    const QString trigger = movedFolder + QStringLiteral("/d21/d22/d23/d24/d25/d26/d27/d28/d29/f29");

    const auto walk = [&](bool moveDuringWalk, int threads) {
        QStringList lines;
        TTreeScan scan(
            [&](std::unique_ptr<TTreeData> data, const QString&, bool&) {
                lines << data->Filename.mid(tree.Root().size());
                if (moveDuringWalk && data->Filename == trigger)
                    rename(EncodeFileName(movedFolder).constData(),
                           EncodeFileName(tree.Path("moved")).constData());
                return false;
            },
            tree.Root());
        scan.SetReadAheadThreads(threads);
        scan.ScanDirectory(tree.Root());
        if (moveDuringWalk) // back for the next walk
            rename(EncodeFileName(tree.Path("moved")).constData(), EncodeFileName(movedFolder).constData());
        return lines;
    };
    const QStringList unlimited = walk(false, 0);
    ASSERT_EQ(unlimited.size(), 2 * depth + 2 * 6);

    const auto result = RunInChild([&](QStringList& out) {
        struct rlimit limit;
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
            return false;
        limit.rlim_cur = 48; // room for what is open already; the walk keeps twelve folders
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return false;
        // Workers listing ahead share the limit.
        for (const int threads : {0, 3})
            out << walk(false, threads) << QStringLiteral("--") << walk(true, threads) << QStringLiteral("--");
        return true;
    });
    ASSERT_TRUE(result);
    // Moved away from below d19 once the walk is deep inside: what is below is
    // walked through the folders already open, under the names it was
    // reached by, and the walk finds its way back to d19 and on up to the
    // siblings further up.
    const QStringList once = unlimited + QStringList{"--"};
    EXPECT_EQ(*result, once + once + once + once);
}
