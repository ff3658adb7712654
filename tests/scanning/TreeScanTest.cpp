/*
 * Exercises TTreeScan in one process: the order in which entries are reported, the skip and stop
 * flags, links and swapped folders, unreadable folders, names of any bytes, paths beyond the
 * system limit, exceptions from the callback and deferred file details. TRecorder wraps one walk
 * and copies each reported row into a TReported, so that walks with different settings can be
 * compared entry for entry. THoldBack plugs into the read-ahead hook and stalls "slow" folders, so
 * that workers finish out of order. ListingOrder supplies the system's own order, and
 * OpenDescriptorCount shows whether a walk leaves descriptors behind. The last tests cover the
 * TFindingFiles search protocol and the sorting rules of TPathList.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include "common/Printers.h"
#include "common/TempTree.h"
#include "core/Messages.h"
#include "platform/DirectoryListing.h"
#include "platform/FileTimes.h"
#include "platform/PathCodec.h"
#include "scanning/FindingFiles.h"
#include "scanning/PathList.h"
#include "scanning/TreeScan.h"

using namespace trawlex;
using trawlex::test::TTempTree;

namespace {

// A snapshot of one row as the callback saw it. The defaulted == compares every field, so a
// parallel walk's records must equal the serial ones in details as well as names. Pending copies
// DetailsPending, so deferral also shows up in these comparisons.
struct TReported {
    QString Filename;
    std::uint32_t Attr;
    std::int64_t Size;
    FILETIME Written = 0;
    bool Pending = false;
    bool operator==(const TReported&) const = default;
};

// Walks Root and records every reported entry; Decide may stop the walk or set the skip flag.
class TRecorder {
public:
    // By default the walk never stops and the skip flag stays false.
    std::function<bool(const TTreeData&, bool&)> Decide = [](const TTreeData&, bool&) { return false; };
    std::vector<TReported> Entries;
    // Set from the callback's second argument on every call, so after the walk it holds the value
    // from the last reported entry.
    QString LastPath;
    QStringList FolderErrors; // "folder: errno"
    // Workers listing ahead, told of each folder they list.
    int Threads = 0;
    // Passed to SetReadAheadHook as it stands; an empty function is what the serial recorders
    // pass.
    std::function<void(const QString&, bool)> Hook;
    // Deferral, and the names of files read all the same.
    bool Defer = false;
    // Passed to SetWantedFiles. With Defer set, files whose name it accepts still have their
    // details read while the folder is listed (see the check on a.h below).
    std::function<bool(QStringView)> Wanted;

    // Builds a fresh TTreeScan on each call, copying the recorder's settings into it. The result
    // is ScanDirectory's own: an empty string when the walk ends normally and SUserAborted when
    // Decide returns true.
    QString Walk(const QString& root) {
        TTreeScan scan(
            [this](std::unique_ptr<TTreeData> data, const QString& aPath, bool& skip) {
                LastPath = aPath;
                Entries.push_back(
                    {data->Filename, data->Attr, data->CachedSize, data->TimeLastWrite, data->DetailsPending});
                // Reset before Decide, so a Decide that only sets the flag on some rows leaves it
                // false on the others.
                skip = false;
                return Decide(*data, skip);
            },
            root);
        scan.SetFolderErrorCallback([this](const QString& aFolder, int aErrno) {
            FolderErrors << QStringLiteral("%1: %2").arg(aFolder).arg(aErrno);
        });
        scan.SetReadAheadThreads(Threads);
        scan.SetReadAheadHook(Hook);
        scan.SetDeferFileDetails(Defer);
        scan.SetWantedFiles(Wanted);
        return scan.ScanDirectory(root);
    }

    // Strips the root by length, so every Filename is taken to begin with root. The order is the
    // order of the callbacks.
    QStringList Names(const QString& root) const {
        QStringList names;
        for (const auto& e : Entries)
            names << e.Filename.mid(root.size());
        return names;
    }
    // A linear search returning the first match. The pointer points into Entries and is only good
    // until Entries grows.
    const TReported* Find(const QString& name) const {
        for (const auto& e : Entries)
            if (e.Filename == name)
                return &e;
        return nullptr;
    }
};

// The names of a folder in the order the system lists them, without "." and "..".
QStringList ListingOrder(const QString& dir) {
    // Open returns 0 on success, as this check expects. Folders get a trailing "/" so the names
    // compare directly with Names(), whose folder rows end with the delimiter.
    TDirectoryListing listing;
    EXPECT_EQ(listing.Open(dir), 0u);
    QStringList names;
    TFileEntryInfo e;
    std::uint32_t error = 0;
    // Next returns false at the end; the error it fills in is not looked at here.
    while (listing.Next(e, error))
        if (e.Name != "." && e.Name != "..")
            names << e.Name + ((e.Attr & FILE_ATTRIBUTE_DIRECTORY) ? "/" : "");
    return names;
}

// Holds back the listing of each folder named "...slow..." until two other
// folders have been listed meanwhile (or a while has passed), so that the
// workers finish out of the walk's order.
class THoldBack {
public:
    // Workers call the returned lambda before a listing (aListed false) and after it (aListed
    // true). Each finished listing bumps the count and wakes any waiter. A listing about to begin
    // in a folder whose last component contains "slow" blocks for up to 300 ms, until two more
    // listings have finished, and counts as overtaken if they did.
    std::function<void(const QString&, bool)> Hook() {
        return [this](const QString& aFolder, bool aListed) {
            std::unique_lock lock(FMutex);
            if (aListed) {
                ++FListed;
                FChanged.notify_all();
                return;
            }
            // chopped(1) drops the trailing delimiter, so section(-1) gives the last component.
            // For ".../aslow1/deep/aslow2/" that is "aslow2", which is held. For
            // ".../aslow1/deep/" it is "deep", which is not.
            if (!aFolder.chopped(1).section(u'/', -1).contains(QLatin1String("slow")))
                return;
            // Set before the wait so that WaitUntilHolding on the walk thread returns while this
            // worker is still held.
            FBegun = true;
            FChanged.notify_all();
            // The target is relative to the count at this moment; wait_for with a predicate
            // returns true only if the predicate held.
            const int target = FListed + 2;
            if (FChanged.wait_for(lock, std::chrono::milliseconds(300), [&] { return FListed >= target; }))
                ++FOvertaken;
        };
    }
    // Read under the lock because worker threads write it.
    int Overtaken() {
        std::lock_guard lock(FMutex);
        return FOvertaken;
    }
    // Waits until a worker has begun to list a "...slow..." folder.
    bool WaitUntilHolding() {
        std::unique_lock lock(FMutex);
        return FChanged.wait_for(lock, std::chrono::seconds(2), [&] { return FBegun; });
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    // All three fields are guarded by FMutex and signalled through FChanged.
    int FListed = 0;
    int FOvertaken = 0;
    bool FBegun = false;
};

// Waits up to two seconds for aDone.
bool WaitFor(const std::function<bool()>& aDone) {
    // Polls every millisecond, up to 2000 times. The final call below decides the result, so a
    // condition met on the last try still counts.
    for (int i = 0; i < 2000 && !aDone(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return aDone();
}

// Counts the entries of /proc/self/fd, including "." and ".." and the descriptor opendir holds.
// That offset is the same on every call, and tests only compare two counts. Without /proc both
// counts are 0.
int OpenDescriptorCount() {
    int count = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++count;
        closedir(d);
    }
    return count;
}

} // namespace

// Every root entry comes first in listing order, folders included. Then A, b and c are entered in
// case-blind order, and each folder's contents follow its own entries.
TEST(TreeScan, ReportsEntriesInListingOrderThenEntersSubfoldersCaseBlindSorted) {
    TTempTree tree;
    tree.CreateFile("f1", "12345");
    tree.CreateFile("F2");
    tree.CreateFile("b/in_b");
    tree.CreateFile("A/in_a");
    tree.CreateFile("c/in_c");
    tree.CreateFile("A/deep/in_deep");

    TRecorder rec;
    EXPECT_EQ(rec.Walk(tree.Root()), QString());

    QStringList expected = ListingOrder(tree.Root());
    expected << "A/in_a"
             << "A/deep/"
             << "A/deep/in_deep"
             << "b/in_b"
             << "c/in_c";
    // A's own entries come in listing order too.
    const QStringList aOrder = ListingOrder(tree.Path("A/"));
    // If the system lists deep/ before in_a, A's two rows swap, but A/deep/in_deep still comes
    // after both, since deep/ is entered only after A's own entries.
    if (aOrder.first() == "deep/")
        expected.swapItemsAt(expected.indexOf("A/in_a"), expected.indexOf("A/deep/"));
    EXPECT_EQ(rec.Names(tree.Root()), expected);
    EXPECT_EQ(rec.LastPath, tree.Root());

    const TReported* f1 = rec.Find(tree.Path("f1"));
    ASSERT_NE(f1, nullptr);
    // Five bytes from "12345"; a folder row reports size 0.
    EXPECT_EQ(f1->Size, 5);
    const TReported* a = rec.Find(tree.Path("A/"));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->Attr & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(a->Size, 0);
}

// "_" is expected first. That holds if names are compared after folding to lower case, because
// underscore's code lies between the upper-case and lower-case letter ranges.
TEST(TreeScan, SubfoldersAreEnteredInCaseBlindOrderNotCodeOrder) {
    TTempTree tree;
    for (const char* name : {"B/2", "a/1", "C/3", "_/0"})
        tree.CreateFile(name);
    TRecorder rec;
    rec.Walk(tree.Root());
    QStringList inside;
    for (const QString& name : rec.Names(tree.Root()))
        if (!name.endsWith(u'/'))
            inside << name;
    // By code units "B" and "C" would come before "a".
    EXPECT_EQ(inside, QStringList({"_/0", "a/1", "B/2", "C/3"}));
}

// An empty folder, a folder that does not exist and a file given with a trailing delimiter all end
// without error, report nothing and tell no folder error.
TEST(TreeScan, EmptyMissingAndFileRootsReportNothing) {
    TTempTree tree;
    tree.CreateDir("empty");
    const QString file = tree.CreateFile("plain", "x");
    for (const QString& root : {tree.Path("empty/"), tree.Path("missing/"), file + "/"}) {
        TRecorder rec;
        EXPECT_EQ(rec.Walk(root), QString()) << qPrintable(root);
        EXPECT_TRUE(rec.Entries.empty()) << qPrintable(root);
        EXPECT_TRUE(rec.FolderErrors.isEmpty()) << qPrintable(root);
    }
}

// The files of one folder hold one copy of its path between them; a folder
// row holds its own path, ending with the delimiter.
TEST(TreeScan, RowsOfOneFolderShareItsPath) {
    TTempTree tree;
    for (const char* name : {"a", "b", "sub/c", "sub/d", "sub/deeper/e"})
        tree.CreateFile(name);
    // The rows stay alive in this vector, so their buffers cannot be freed and their addresses
    // reused, which would fake a shared copy.
    std::vector<std::unique_ptr<TTreeData>> rows;
    TTreeScan scan(
        [&rows](std::unique_ptr<TTreeData> data, const QString&, bool&) {
            rows.push_back(std::move(data));
            return false;
        },
        tree.Root());
    ASSERT_EQ(scan.ScanDirectory(tree.Root()), QString());
    std::map<QString, std::set<const QChar*>> copiesOfFolder;
    QStringList folders;
    for (const auto& row : rows) {
        if (row->Attr & FILE_ATTRIBUTE_DIRECTORY) {
            EXPECT_TRUE(row->Filename.Name().isEmpty());
            folders << row->Filename.Folder().mid(tree.Root().size());
        } else {
            EXPECT_FALSE(row->Filename.Name().isEmpty());
            // Collects the address of each file row's folder string. One address per folder means
            // all its files share one buffer.
            copiesOfFolder[row->Filename.Folder()].insert(row->Filename.Folder().constData());
        }
    }
    folders.sort();
    EXPECT_EQ(folders, QStringList({"sub/", "sub/deeper/"}));
    // Three folders hold files: the root, sub/ and sub/deeper/.
    ASSERT_EQ(copiesOfFolder.size(), 3u);
    for (const auto& [folder, copies] : copiesOfFolder)
        EXPECT_EQ(copies.size(), 1u) << folder.toStdString();
}

TEST(TreeScan, SkipFlagDropsLaterFilesOfThatFolderOnly) {
    TTempTree tree;
    for (const char* name : {"s/f1", "s/f2", "s/f3", "s/sub/g1", "s/sub/g2", "other/h"})
        tree.CreateFile(name);
    TRecorder rec;
    // The first s/f* file reported sets skip, so the other two are dropped. Which one comes first
    // depends on the listing, so only the count is checked. s/sub/ and the other folders are
    // walked as usual.
    rec.Decide = [&](const TTreeData& d, bool& skip) {
        if (!(d.Attr & FILE_ATTRIBUTE_DIRECTORY) && d.Filename.startsWith(tree.Path("s/f")))
            skip = true;
        return false;
    };
    EXPECT_EQ(rec.Walk(tree.Root()), QString());
    const QStringList names = rec.Names(tree.Root());
    EXPECT_EQ(names.filter(QRegularExpression("^s/f")).size(), 1) << qPrintable(names.join(' '));
    EXPECT_TRUE(names.contains("s/sub/"));
    EXPECT_TRUE(names.contains("s/sub/g1"));
    EXPECT_TRUE(names.contains("s/sub/g2"));
    EXPECT_TRUE(names.contains("other/h"));
}

TEST(TreeScan, StopEndsTheWholeWalk) {
    TTempTree tree;
    for (const char* name : {"a/1", "a/2", "a/x/3", "a/x/y/4", "b/4", "b/z/6", "c/5"})
        tree.CreateFile(name);
    const QString inside = tree.Path("a/");
    // Threads 0, 1 and 3: the stop must end the walk the same way with no workers, one worker or
    // several.
    for (const int threads : {0, 1, 3}) {
        SCOPED_TRACE(threads);
        // Taken before the scan exists, so any descriptor the scan or its workers leave open shows
        // up as a difference.
        const int before = OpenDescriptorCount();
        TRecorder rec;
        rec.Threads = threads;
        // Stops on the first row strictly inside a/; the folder row "a/" itself has the same
        // length as inside and does not stop the walk.
        rec.Decide = [&](const TTreeData& d, bool&) {
            return d.Filename.startsWith(inside) && d.Filename.size() > inside.size();
        };
        EXPECT_EQ(rec.Walk(tree.Root()), SUserAborted);
        ASSERT_FALSE(rec.Entries.empty());
        // The root's three folders, then the first entry of a/, and nothing after it.
        EXPECT_EQ(rec.Entries.size(), 4u);
        EXPECT_TRUE(rec.Entries.back().Filename.startsWith(inside));
        EXPECT_EQ(rec.Find(tree.Path("b/4")), nullptr);
        EXPECT_EQ(rec.Find(tree.Path("c/5")), nullptr);
        // The workers are gone with every folder they had open.
        EXPECT_EQ(OpenDescriptorCount(), before);
    }
}

// Workers that list folders ahead change nothing the walk gives: the same
// entries with the same details in the same order, the same folders told,
// also when they finish out of order, on a tree with links, odd names, wide
// and deep parts and folders that differ only in case.
TEST(TreeScan, ReadAheadGivesWhatOneThreadGives) {
    // The tree mixes slow folders for THoldBack, links including a loop, names differing only in
    // case, a wide part and a 25-level chain.
    TTempTree tree;
    for (const char* name : {"a.h", "b.txt", ".hidden.h", "aslow1/x.h", "aslow1/deep/aslow2/y.h",
                             "aslow1/deep/aslow2/z.txt", "aslow1/deep/q/r/s/t.h", "A/1.h", "a2/2.h", "B/sub/3.h",
                             "b/4.txt", "docs/d.h", "Docs/D.h", "real/inside.h"})
        tree.CreateFile(name, "12345");
    tree.CreateDir("empty");
    for (int i = 0; i < 20; ++i)
        tree.CreateFile(QStringLiteral("wide/f%1/w%1.h").arg(i), QByteArray(i, 'w'));
    QString chain = QStringLiteral("chain/");
    for (int i = 0; i < 25; ++i)
        chain += QStringLiteral("c%1/").arg(i);
    tree.CreateFile(chain + "leaf.h", "x");
    tree.CreateSymlink("tofolder", tree.Path("wide"));
    tree.CreateSymlink("real/loop", tree.Root());
    tree.CreateSymlink("dangling", tree.Path("nowhere"));
    const QByteArray root = EncodeFileName(tree.Root());
    // These names are given as raw bytes, appended to the encoded root and created through mkdir
    // and open directly.
    for (const QByteArray& raw : {QByteArray("bad\xff\xfe"), QByteArray("lone\xc3"), QByteArray("tab\tnew\nline")}) {
        ASSERT_EQ(mkdir((root + "d_" + raw).constData(), 0755), 0);
        const int fd = open((root + "d_" + raw + "/f_" + raw + ".h").constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }

    // For each deferral mode, a walk without workers is the baseline for walks with 1, 2 and 5
    // workers.
    for (const bool defer : {false, true}) {
        TRecorder serial;
        serial.Defer = defer;
        serial.Wanted = [](QStringView aName) { return aName.endsWith(u".h"); };
        // The prefix also matches wide/f10 to wide/f19 and their folder rows. The same decisions
        // have to apply whichever thread listed the folder.
        serial.Decide = [&](const TTreeData& d, bool& skip) {
            skip = d.Filename.startsWith(tree.Path("wide/f1")); // the rest of that folder's files
            return false;
        };
        ASSERT_EQ(serial.Walk(tree.Root()), QString());
        // A floor, so that a walk reporting far too little fails here rather than comparing equal
        // to an equally broken walk.
        ASSERT_GT(serial.Entries.size(), 60u);
        // Deferred, only the files a name test wants are read as they are listed.
        EXPECT_EQ(serial.Find(tree.Path("a.h"))->Pending, false);
        EXPECT_EQ(serial.Find(tree.Path("a.h"))->Size, 5);
        EXPECT_EQ(serial.Find(tree.Path("b.txt"))->Pending, defer);
        for (const int threads : {1, 2, 5}) {
            SCOPED_TRACE(testing::Message() << "defer " << defer << ", threads " << threads);
            THoldBack holdBack;
            TRecorder parallel;
            parallel.Defer = defer;
            parallel.Wanted = serial.Wanted;
            parallel.Threads = threads;
            parallel.Decide = serial.Decide;
            // With more than one worker the listings are held back, and the first callback waits
            // until a worker is holding one. Otherwise the walk thread could run ahead and list
            // every folder itself, and no listing would be overtaken.
            if (threads > 1) {
                parallel.Hook = holdBack.Hook();
                // The walk goes on once the workers are at it, rather than listing everything itself.
                parallel.Decide = [&, first = true](const TTreeData& d, bool& skip) mutable {
                    if (std::exchange(first, false)) {
                        EXPECT_TRUE(holdBack.WaitUntilHolding());
                    }
                    return serial.Decide(d, skip);
                };
            }
            ASSERT_EQ(parallel.Walk(tree.Root()), QString());
            // Compares all fields. The Names comparison repeats part of this so that a failure
            // prints readable lists.
            EXPECT_TRUE(parallel.Entries == serial.Entries);
            EXPECT_EQ(parallel.Names(tree.Root()), serial.Names(tree.Root()));
            EXPECT_EQ(parallel.FolderErrors, serial.FolderErrors);
            if (threads > 1) {
                // At least one held listing finished after two later ones, so the workers did
                // finish out of order.
                EXPECT_GT(holdBack.Overtaken(), 0);
            }
        }
    }
}

// Expected rows: real/, real/inside, real/loop/, tofolder/, tofile and dangling, six in all. A
// link to a folder ends with the delimiter and carries both the directory and reparse bits. A
// dangling link is still reported.
TEST(TreeScan, LinksAreReportedAsReparsePointsAndNeverEntered) {
    TTempTree tree;
    tree.CreateFile("real/inside");
    tree.CreateSymlink("real/loop", tree.Root()); // a loop back to the root
    tree.CreateSymlink("tofolder", tree.Path("real"));
    tree.CreateSymlink("tofile", tree.Path("real/inside"));
    tree.CreateSymlink("dangling", tree.Path("nowhere"));

    TRecorder rec;
    EXPECT_EQ(rec.Walk(tree.Root()), QString());

    const TReported* loop = rec.Find(tree.Path("real/loop/"));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->Attr & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
              FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
    ASSERT_NE(rec.Find(tree.Path("tofolder/")), nullptr);
    const TReported* toFile = rec.Find(tree.Path("tofile"));
    ASSERT_NE(toFile, nullptr);
    EXPECT_EQ(toFile->Attr & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_TRUE(toFile->Attr & FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_NE(rec.Find(tree.Path("dangling")), nullptr);
    // Nothing may be reported below either folder link; only the link's own row is allowed.
    for (const auto& e : rec.Entries) {
        EXPECT_FALSE(e.Filename.startsWith(tree.Path("tofolder/")) && e.Filename != tree.Path("tofolder/"));
        EXPECT_FALSE(e.Filename.startsWith(tree.Path("real/loop/")) && e.Filename != tree.Path("real/loop/"));
    }
    EXPECT_EQ(rec.Entries.size(), 6u);
}

// Real trees ship "A" beside "a": every folder is entered, in case-blind order
// with names equal but for case in the order of their bytes.
TEST(TreeScan, SiblingsDifferingOnlyInCaseAreAllEntered) {
    TTempTree tree;
    for (const char* name : {"docs/3", "Docs/2", "DOCS/1", "a/0", "Z/4", "docs/sub/5"})
        tree.CreateFile(name);
    TRecorder rec;
    EXPECT_EQ(rec.Walk(tree.Root()), QString());
    QStringList inside;
    // Keeps every row except the root's folder rows, so docs/sub/ stays and the order of entered
    // folders can be read off.
    for (const QString& name : rec.Names(tree.Root()))
        if (name.count(u'/') > 1 || !name.endsWith(u'/'))
            inside << name;
    // Among names equal but for case, byte order puts upper case first: "DOCS" before "Docs"
    // before "docs".
    EXPECT_EQ(inside, QStringList({"a/0", "DOCS/1", "Docs/2", "docs/3", "docs/sub/", "docs/sub/5", "Z/4"}));
}

// A folder replaced after it was reported, before the walk enters it: a link
// is never followed (it could lead anywhere, and later row commands would act
// there); whatever is not a folder any more is passed over.
TEST(TreeScan, FolderSwappedAfterListingIsNotFollowed) {
    struct TCase {
        const char* Name;
        // Runs after sub has been renamed into the other tree, to put something else (or nothing)
        // under its name.
        std::function<void(TTempTree& tree, TTempTree& outside)> Replace;
        QStringList Below; // what the walk reports below sub/
    };
    const TCase cases[] = {
        {"link outside the tree",
         [](TTempTree& tree, TTempTree& outside) { tree.CreateSymlink("sub", outside.Path("elsewhere")); },
         {"sub/"}},
        {"link inside the tree",
         [](TTempTree& tree, TTempTree&) { tree.CreateSymlink("sub", tree.Path("other")); }, {"sub/"}},
        {"file", [](TTempTree& tree, TTempTree&) { tree.CreateFile("sub", "x"); }, {"sub/"}},
        {"nothing", [](TTempTree&, TTempTree&) {}, {"sub/"}},
        // Another folder under that name is walked as it is now.
        {"another folder", [](TTempTree& tree, TTempTree&) { tree.CreateFile("sub/fresh.txt"); },
         {"sub/", "sub/fresh.txt"}},
    };
    for (const int threads : {0, 2}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.Name << ", threads " << threads);
            TTempTree tree;
            TTempTree outside;
            tree.CreateFile("sub/inner.txt");
            tree.CreateFile("other/in_other.txt");
            outside.CreateFile("elsewhere/secret.txt");
            // Atomic because the hook runs on worker threads while the callback reads it.
            std::atomic<bool> subListed = false;
            TRecorder rec;
            rec.Threads = threads;
            // Workers list sub/ before it is swapped.
            rec.Hook = [&](const QString& aFolder, bool aListed) {
                if (aListed && aFolder == tree.Path("sub/"))
                    subListed = true;
            };
            // On sub/'s row, with workers, this waits until a worker has listed sub/, so a listing
            // made before the swap exists. Then sub is moved out of the tree and replaced. Below
            // shows that a listing made before the swap never reaches the walk.
            rec.Decide = [&](const TTreeData& d, bool&) {
                if (d.Filename == tree.Path("sub/")) {
                    if (threads > 0) {
                        EXPECT_TRUE(WaitFor([&] { return subListed.load(); }));
                    }
                    const QByteArray from = EncodeFileName(tree.Path("sub"));
                    EXPECT_EQ(rename(from.constData(), EncodeFileName(outside.Path("moved")).constData()), 0);
                    c.Replace(tree, outside);
                }
                return false;
            };
            EXPECT_EQ(rec.Walk(tree.Root()), QString());
            // Nothing there is hidden from the walk: no folder error.
            EXPECT_EQ(rec.FolderErrors, QStringList());
            QStringList below;
            for (const QString& name : rec.Names(tree.Root()))
                if (name.startsWith("sub/"))
                    below << name;
            EXPECT_EQ(below, c.Below);
            EXPECT_NE(rec.Find(tree.Path("other/in_other.txt")), nullptr);
        }
    }
}

TEST(TreeScan, UnreadableFolderIsReportedAndPassedOver) {
    // Permissions do not bind the root user, so the folder would be readable.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not apply to root";
    TTempTree tree;
    tree.CreateFile("locked/secret");
    tree.CreateFile("open/visible");
    // Mode 0: the folder row is still reported but nothing in it, and the walk still ends without
    // error.
    chmod(EncodeFileName(tree.Path("locked")).constData(), 0);
    TRecorder rec;
    EXPECT_EQ(rec.Walk(tree.Root()), QString());
    // Restored before the checks so TTempTree can remove the folder.
    chmod(EncodeFileName(tree.Path("locked")).constData(), 0755);
    EXPECT_NE(rec.Find(tree.Path("locked/")), nullptr);
    EXPECT_EQ(rec.Find(tree.Path("locked/secret")), nullptr);
    EXPECT_NE(rec.Find(tree.Path("open/visible")), nullptr);
}

TEST(TreeScan, NamesOfAnyBytesRoundTrip) {
    TTempTree tree;
    // Each name becomes a folder holding one file, so 16 rows are expected.
    const QByteArray rawNames[] = {"plain",        "caf\xc3\xa9",      "bad\xff\xfe",    "lone\xc3",
                                   "over\xc0\xaf", "surr\xed\xa0\x80", "tab\tnew\nline", "\xf0\x9f\x98\x80"};
    const QByteArray root = EncodeFileName(tree.Root());
    for (const QByteArray& raw : rawNames) {
        const QByteArray dir = root + "d_" + raw;
        ASSERT_EQ(mkdir(dir.constData(), 0755), 0);
        const int fd = open((dir + "/f_" + raw).constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    TRecorder rec;
    rec.Walk(tree.Root());
    EXPECT_EQ(rec.Entries.size(), 2 * std::size(rawNames));
    QSet<QString> seen;
    // Each row must be distinct and encode back to bytes that lstat finds, so the conversion to
    // QString loses nothing.
    for (const auto& e : rec.Entries) {
        EXPECT_FALSE(seen.contains(e.Filename)) << "two files under one name";
        seen.insert(e.Filename);
        QByteArray bytes;
        ASSERT_TRUE(EncodeFileName(e.Filename, bytes));
        struct stat st;
        EXPECT_EQ(lstat(bytes.constData(), &st), 0) << bytes.constData();
    }
}

TEST(TreeScan, DeepTreeBeyondThePathLimit) {
    TTempTree tree;
    const QByteArray component(60, 'd');
    // The tree is built one level at a time with mkdirat and openat, because a full path this long
    // cannot be given to mkdir or open.
    int fd = open(EncodeFileName(tree.Root()).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const int depth = 120; // about 7,300 bytes of path
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(mkdirat(fd, component.constData(), 0755), 0);
        const int next = openat(fd, component.constData(), O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    const int file = openat(fd, "bottom.txt", O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, "abc", 3), 3);
    close(file);
    close(fd);

    TRecorder rec;
    EXPECT_EQ(rec.Walk(tree.Root()), QString());
    // 120 folder rows and the file.
    ASSERT_EQ(rec.Entries.size(), size_t(depth + 1));
    EXPECT_TRUE(rec.Entries.back().Filename.endsWith("/bottom.txt"));
    EXPECT_GT(rec.Entries.back().Filename.size(), 4096);
    EXPECT_EQ(rec.Entries.back().Size, 3);
    // GetFileSize also copes with a path this long.
    EXPECT_EQ(TTreeScan::GetFileSize(rec.Entries.back().Filename), 3);

    // Removing it needs the same step-by-step descent.
    std::function<void(int)> removeAll = [&](int dirFd) {
        // Depth first: a child folder is removed only after its contents. bottom.txt is tried at
        // every level but exists only at the deepest.
        const int sub = openat(dirFd, component.constData(), O_RDONLY | O_DIRECTORY);
        if (sub >= 0) {
            removeAll(sub);
            close(sub);
            unlinkat(dirFd, component.constData(), AT_REMOVEDIR);
        }
        unlinkat(dirFd, "bottom.txt", 0);
    };
    const int rootFd = open(EncodeFileName(tree.Root()).constData(), O_RDONLY | O_DIRECTORY);
    removeAll(rootFd);
    close(rootFd);
}

// A throw from the callback has to pass out of ScanDirectory, and every folder descriptor has to
// be closed on the way, with or without workers.
TEST(TreeScan, ExceptionFromCallbackLeavesNoFolderOpen) {
    TTempTree tree;
    tree.CreateFile("a/b/c/file");
    tree.CreateFile("a/b/d/e/more");
    tree.CreateFile("z/y/x/w");
    for (const int threads : {0, 2}) {
        const int before = OpenDescriptorCount();
        TTreeScan scan(
            [](std::unique_ptr<TTreeData> data, const QString&, bool&) -> bool {
                if (data->Filename.endsWith("file"))
                    throw std::runtime_error("callback failed");
                return false;
            },
            tree.Root());
        scan.SetReadAheadThreads(threads);
        EXPECT_THROW(scan.ScanDirectory(tree.Root()), std::runtime_error);
        EXPECT_EQ(OpenDescriptorCount(), before) << threads;
    }
}

// Deferred details must end up exactly as an eager walk reads them, for
// entries completed while their folder is open and through their path
// afterwards; folders and links are never deferred, and a file gone before
// completion fails.
TEST(TreeScan, DeferredDetailsMatchAnEagerWalk) {
    // a.txt gets a set write time and a read-only mode, b.bin a large size, and "gone" is removed
    // during the walk.
    TTempTree tree;
    tree.CreateFile("a.txt", "12345", QDateTime(QDate(2020, 5, 17), QTime(10, 0), Qt::UTC));
    tree.CreateFile(".hidden", "x");
    tree.CreateFile("sub/b.bin", QByteArray(70000, 'b'));
    tree.CreateFile("sub/gone");
    tree.CreateSymlink("link", tree.Path("sub"));
    ::chmod(QFile::encodeName(tree.Path("a.txt")).constData(), 0444);

    TRecorder eager;
    eager.Walk(tree.Root());

    // Holds rows beyond the walk, so they can be completed through their path afterwards.
    std::vector<std::unique_ptr<TTreeData>> later;
    QStringList pendingNames;
    bool goneFailed = false;
    TTreeScan* scanPtr = nullptr;
    TTreeScan scan(
        [&](std::unique_ptr<TTreeData> data, const QString&, bool&) {
            // Only regular files come pending; the link and sub/ have their details at once.
            if (data->DetailsPending)
                pendingNames << data->Filename.mid(tree.Root().size());
            if (data->Filename.endsWith("gone")) {
                QFile::remove(data->Filename);
                // The file is removed first, so completion has to fail and leave the row pending.
                goneFailed = !scanPtr->CompleteDetails(*data) && data->DetailsPending;
            } else if (data->Filename.endsWith(".txt")) {
                later.push_back(std::move(data)); // completed after the walk, through its path
            } else {
                // Completed while its folder is open; it is completed again after the walk, which
                // must succeed too.
                EXPECT_TRUE(scanPtr->CompleteDetails(*data));
                later.push_back(std::move(data));
            }
            return false;
        },
        tree.Root());
    scanPtr = &scan;
    scan.SetDeferFileDetails(true);
    scan.ScanDirectory(tree.Root());

    pendingNames.sort();
    EXPECT_EQ(pendingNames, QStringList({".hidden", "a.txt", "sub/b.bin", "sub/gone"}));
    EXPECT_TRUE(goneFailed);
    // a.txt, .hidden, link, sub/ and sub/b.bin.
    ASSERT_EQ(later.size(), 5u); // a.txt, .hidden, link, sub/ and sub/b.bin
    for (auto& data : later) {
        ASSERT_TRUE(scan.CompleteDetails(*data)) << data->Filename.toStdString();
        EXPECT_FALSE(data->DetailsPending);
        const TReported* expected = eager.Find(data->Filename);
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(data->Attr, expected->Attr) << data->Filename.toStdString();
        EXPECT_EQ(data->CachedSize, expected->Size) << data->Filename.toStdString();
    }
    const auto txt =
        std::find_if(later.begin(), later.end(), [](const auto& d) { return d->Filename.endsWith("a.txt"); });
    EXPECT_EQ((*txt)->TimeLastWrite,
              FileTimeFromUnix(QDateTime(QDate(2020, 5, 17), QTime(10, 0), Qt::UTC).toSecsSinceEpoch(), 0));
    // From the 0444 mode set above.
    EXPECT_EQ((*txt)->Attr & FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY);
}

// -1 covers a folder, a missing name, a file given with a trailing delimiter and an empty path.
TEST(TreeScan, GetFileSize) {
    TTempTree tree;
    tree.CreateFile("empty");
    tree.CreateFile("five", "12345");
    tree.CreateDir("folder");
    EXPECT_EQ(TTreeScan::GetFileSize(tree.Path("empty")), 0);
    EXPECT_EQ(TTreeScan::GetFileSize(tree.Path("five")), 5);
    EXPECT_EQ(TTreeScan::GetFileSize(tree.Path("folder")), -1);
    EXPECT_EQ(TTreeScan::GetFileSize(tree.Path("missing")), -1);
    EXPECT_EQ(TTreeScan::GetFileSize(tree.Path("five/")), -1);
    EXPECT_EQ(TTreeScan::GetFileSize(QString()), -1);

    // Wildcards are name characters here: a name is never a mask that matches other files.
    tree.CreateFile("a?b", "123");
    tree.CreateFile("aab", "1234567");
    EXPECT_EQ(TTreeScan::GetFileSize(tree.Path("a?b")), 3);
    // "?mpty" and "fiv*" would match "empty" and "five" as masks; as names they match nothing.
    EXPECT_EQ(TTreeScan::GetFileSize(tree.Path("?mpty")), -1);
    EXPECT_EQ(TTreeScan::GetFileSize(tree.Path("fiv*")), -1);
}

TEST(FindingFiles, ProtocolAndErrorCodes) {
    TTempTree tree;
    tree.CreateFile("x.txt");
    tree.CreateFile("y.doc");
    tree.CreateDir("sub");

    TFindingFilesRec rec;
    // The third argument is false here; with true below, only folders are returned, "." and ".."
    // included, and x.txt and y.doc are left out.
    ASSERT_TRUE(TFindingFiles::FindFirst(tree.Path("*.txt"), rec, false));
    EXPECT_EQ(rec.Name, "x.txt");
    // The end of the matches is a failed FindNext with ERROR_NO_MORE_FILES; FindClose then clears
    // both the error and the handle.
    EXPECT_FALSE(TFindingFiles::FindNext(rec));
    EXPECT_EQ(rec.LastError, ERROR_NO_MORE_FILES);
    TFindingFiles::FindClose(rec);
    EXPECT_EQ(rec.LastError, 0u);
    EXPECT_FALSE(rec.SearchHandle);

    // "sub" has no dot yet matches "*.*".
    ASSERT_TRUE(TFindingFiles::FindFirst(tree.Path("*.*"), rec, true));
    QStringList folders{rec.Name};
    while (TFindingFiles::FindNext(rec))
        folders << rec.Name;
    folders.sort();
    EXPECT_EQ(folders, QStringList({".", "..", "sub"}));
    TFindingFiles::FindClose(rec);

    // A missing folder gives ERROR_PATH_NOT_FOUND. No match gives ERROR_FILE_NOT_FOUND, as does a
    // plain name without wildcards.
    EXPECT_FALSE(TFindingFiles::FindFirst(tree.Path("missing/*.*"), rec, false));
    EXPECT_EQ(rec.LastError, ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(TFindingFiles::FindFirst(tree.Path("*.pdf"), rec, false));
    EXPECT_EQ(rec.LastError, ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(TFindingFiles::FindFirst(tree.Path("nothing"), rec, false));
    EXPECT_EQ(rec.LastError, ERROR_FILE_NOT_FOUND);
    TFindingFiles::FindClose(rec);
}

TEST(PathList, CustomSorts) {
    // Sorted by default; adding a path that is already there is ignored.
    TPathList list;
    for (const char* p : {"/b/x/", "/a/", "/ccc/yy/", "/a/"})
        list.Add(p);
    EXPECT_EQ(list.Count(), 3) << "duplicates are ignored";
    EXPECT_EQ(list.ToQStringList(), QStringList({"/a/", "/b/x/", "/ccc/yy/"}));

    list.SortLongestFirst();
    EXPECT_EQ(list.ToQStringList(), QStringList({"/ccc/yy/", "/b/x/", "/a/"}));
    list.SortShortestFirst();
    EXPECT_EQ(list.ToQStringList(), QStringList({"/a/", "/b/x/", "/ccc/yy/"}));

    TPathList files;
    files.SetSorted(false);
    for (const char* p : {"/z/file", "/a/b/file", "/a/file"})
        files.Add(p);
    // "/a/file" comes before "/a/b/file" although plain string order would put "b" first.
    // SortPaths orders by folder, with a folder's own files before those of its subfolders.
    files.SortPaths();
    EXPECT_EQ(files.ToQStringList(), QStringList({"/a/file", "/a/b/file", "/z/file"}));
}

// Case-blind order first; names equal but for case are distinct folders,
// ordered by their bytes, and only a name given twice is one item.
TEST(PathList, NamesEqualButForCaseKeepTheirPlacesByBytes) {
    struct TCase {
        QStringList Added;
        QStringList Expected;
    };
    // Duplicates of one exact name collapse ("x/" twice), case variants do not. The last case uses
    // a pair of non-ASCII names given as UTF-8 bytes, expected in the reverse of the order they
    // were added.
    const TCase cases[] = {
        {{"docs/", "Docs/", "DOCS/"}, {"DOCS/", "Docs/", "docs/"}},
        {{"b/", "A/", "a/", "B/", "c/"}, {"A/", "a/", "B/", "b/", "c/"}},
        {{"x/", "x/", "X/"}, {"X/", "x/"}},
        {{QString::fromUtf8("\xc3\xa4/"), QString::fromUtf8("\xc3\x84/")},
         {QString::fromUtf8("\xc3\x84/"), QString::fromUtf8("\xc3\xa4/")}},
    };
    for (const TCase& c : cases) {
        TPathList list;
        for (const QString& name : c.Added)
            list.AddObject(name, 0);
        EXPECT_EQ(list.ToQStringList(), c.Expected) << qPrintable(c.Added.join(' '));
        // IndexOf has to find the exact name, not a case variant of it, or the item read back
        // would differ.
        for (const QString& name : c.Expected)
            EXPECT_EQ(list[list.IndexOf(name)], name);
    }
}
