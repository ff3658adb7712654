// Walks that need a process of their own: one that may mount (in a mount
// namespace of its own) and one that runs as a user whom permissions bind.
// Each case runs in a child process and is skipped where that cannot be set up.

#include <sys/mount.h>
#include <sys/stat.h>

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

enum class TDetails { Eager, DeferredCompleted, DeferredLeftPending };

// One line per reported entry, sorted: the name below Root and, once known,
// whether it carries the reparse-point bit ("R", "-", "?" while pending).
// Completing details in the callback, as the search run does, may fail ("gone").
QStringList Walk(const QString& root, TDetails details) {
    QStringList lines;
    TTreeScan* scanPtr = nullptr;
    TTreeScan scan(
        [&](std::unique_ptr<TTreeData> data, const QString&, bool&) {
            if (details == TDetails::DeferredCompleted && !scanPtr->CompleteDetails(*data))
                lines << data->Filename.mid(root.size()) + QStringLiteral(" gone");
            const QString mark = data->DetailsPending                          ? QStringLiteral("?")
                                 : (data->Attr & FILE_ATTRIBUTE_REPARSE_POINT) ? QStringLiteral("R")
                                                                               : QStringLiteral("-");
            lines << data->Filename.mid(root.size()) + u' ' + mark;
            return false;
        },
        root);
    scanPtr = &scan;
    scan.SetDeferFileDetails(details != TDetails::Eager);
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
    return QStringLiteral("attr %1 size %2").arg(data.Attr, 0, 16).arg(data.CachedSize);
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
        out << QStringLiteral("eager") << Walk(tree.Root(), TDetails::Eager);
        out << QStringLiteral("completed") << Walk(tree.Root(), TDetails::DeferredCompleted);
        out << QStringLiteral("pending") << Walk(tree.Root(), TDetails::DeferredLeftPending);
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
    const QStringList expected = QStringList{"eager"} + known + QStringList{"completed"} + known +
                                 QStringList{"pending"} + pending + QStringList{"attr 410 size 0"};
    EXPECT_EQ(*result, expected);
}

// In a folder that may be read but not searched, the names can be listed but
// the entries not queried: every walk reports them with what the listing gives.
TEST(TreeScanIsolated, EntriesThatCannotBeQueriedAreKeptInEveryMode) {
    TTempTree tree;
    tree.CreateFile("locked/file.txt", "12345");
    tree.CreateFile("open.txt", "1");
    const QByteArray root = EncodeFileName(tree.Root());
    const QByteArray locked = EncodeFileName(tree.Path("locked"));
    ASSERT_EQ(chmod(root.constData(), 0755), 0);
    ASSERT_EQ(chmod(locked.constData(), 0444), 0);

    const auto result = RunInChild([&](QStringList& out) {
        if (!BecomeUnprivileged())
            return false;
        out << QStringLiteral("eager") << Walk(tree.Root(), TDetails::Eager);
        out << QStringLiteral("completed") << Walk(tree.Root(), TDetails::DeferredCompleted);
        out << CompletedLater(tree.Path("locked/file.txt"));
        return true;
    });
    chmod(locked.constData(), 0755);
    if (!result)
        GTEST_SKIP() << "cannot run as a user bound by permissions";

    const QStringList known = {"locked/ -", "locked/file.txt -", "open.txt -"};
    const QStringList expected =
        QStringList{"eager"} + known + QStringList{"completed"} + known + QStringList{"attr 0 size 0"};
    EXPECT_EQ(*result, expected);
}
