// The search run's snapshot route over the built volume library, side by
// side with the folder walk of the tree an image was made from.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include <QFile>

#include "VolumeTestSupport.h"
#include "common/ChildProcess.h"
#include "core/DriveUtils.h"
#include "core/Messages.h"
#include "platform/PathCodec.h"
#include "scanning/Grep.h"
#include "search/FilterChain.h"
#include "search/HashPass.h"
#include "search/PostFiltering.h"
#include "search/SearchFakes.h"
#include "search/SearchSession.h"
#include "search/VolumeSnapshot.h"

namespace trawlex::test {
namespace {

// Records every message the search shows as one line with its kind in front, so a test can compare
// the whole sequence at once. AskUser answers with Answer, which tests switch between mrYes and
// mrNo.
class TFakeMessages : public TMessageSink {
public:
    QStringList Shown; // "kind: text"
    int Answer = mrYes;
    int AskUser(const QString& aMessage, TMsgDlgButtons, int, TMsgDlgType, int) override {
        Shown << QStringLiteral("ask: ") + aMessage;
        return Answer;
    }
    void ShowError(const QString& aText, const std::exception*) override {
        Shown << QStringLiteral("error: ") + aText;
    }
    void ShowLibraryError(const QString& aText) override { Shown << QStringLiteral("library: ") + aText; }
    void ShowWarning(const QString& aText) override { Shown << QStringLiteral("warning: ") + aText; }
    void ShowPrefixedWarning(const QString& aPrefix, const QString& aText) override {
        // Prefix and text are joined with a bar, so an empty prefix gives "warning: |text", as the
        // abort test expects.
        Shown << QStringLiteral("warning: ") + aPrefix + QStringLiteral("|") + aText;
    }
};

// The comparable fields of one row. The defaulted == lets two maps of rows be compared in a single
// expression.
struct TRow {
    std::int64_t Size;
    std::uint32_t Attr;
    FILETIME WriteSeconds;
    bool operator==(const TRow&) const = default;
};

class SnapshotSearch : public TSearchRunTest {
protected:
    // The snapshot is built before the body runs and handed to Run, so every search in these tests
    // may take the snapshot route.
    SnapshotSearch() : Snapshot(Settings, Run, Messages) {
        Snapshot.SetLibraryFolder(TTvxLibrary::Folder());
        Run.SetVolumeSnapshotSearch(&Snapshot);
    }

    void SetUp() override {
        // Without mke2fs no image can be made, so every test of the fixture is skipped rather than
        // failed.
        if (FindTool(QStringLiteral("mke2fs")).isEmpty())
            GTEST_SKIP() << "mke2fs is not installed";
        Source = Tree.CreateDir(QStringLiteral("src"));
        Tree.CreateFile(QStringLiteral("src/a.txt"), "aaaa");
        Tree.CreateFile(QStringLiteral("src/.hidden"), "h");
        Tree.CreateFile(QStringLiteral("src/empty.dat"));
        Tree.CreateFile(QStringLiteral("src/sub/b.log"), "bb");
        Tree.CreateFile(QStringLiteral("src/sub/deeper/c.txt"), "ccc");
        // This name is looked up again after content filtering, where its content "o" makes it the
        // one readable file that matches.
        Tree.CreateFile(QStringLiteral("src/odd") + QChar(0xDCFF) + QStringLiteral(".bin"), "o");
        Tree.CreateSymlink(QStringLiteral("src/link"), QStringLiteral("a.txt"));
        // gone.txt goes into the image and is then removed inside it, so the image keeps a deleted
        // record that only the snapshot route can list.
        Tree.CreateFile(QStringLiteral("src/gone.txt"), "gone");
        Image = Tree.Path(QStringLiteral("volume.img"));
        QString log;
        // An 8 MB ext4 image is filled from the source tree.
        ASSERT_TRUE(MakeExtImage(Source, Image, 8, QString(), &log)) << log.toStdString();
        ASSERT_TRUE(RunTool(
            FindTool(QStringLiteral("debugfs")),
            {QStringLiteral("-w"), QStringLiteral("-R"), QStringLiteral("rm /gone.txt"), Image}, &log))
            << log.toStdString();
        // Removing the source copy too keeps the folder walk from finding a file that the image
        // holds only as deleted.
        QFile::remove(Source + QStringLiteral("gone.txt"));
        // The source folder stands for the image's mount.
        Snapshot.SetVolumeSource(
            [this](const QString& aPath) {
                // Any path under Source counts as lying on a drive whose root is Source; other
                // paths keep the root DriveRootOfPath gives.
                return aPath.startsWith(Source) ? Source : DriveRootOfPath(aPath);
            },
            [this](const QString& aRoot) { return aRoot == Source ? Image : aRoot; });
        Settings.SearchPath = QStringList{Source};
    }

    // Rows by name, without what only an image has.
    std::map<QString, TRow> Rows() const {
        std::map<QString, TRow> rows;
        for (int i = 0; i < List.RowCount(); ++i) {
            const TTreeData* d = List.RowData(i);
            // Dividing by 10000000 drops the last seven digits of the write time, so times that
            // differ only below that unit still compare equal.
            rows[d->Filename] = {d->CachedSize, d->Attr, d->TimeLastWrite / 10000000u};
        }
        // mke2fs gives the image a lost+found folder that the source tree lacks.
        rows.erase(Source + QStringLiteral("lost+found/"));
        return rows;
    }

    // Searches aMount by both routes through its real volume and tells, line
    // by line, what differs between the rows as aRows prints them (deleted
    // files, which only the snapshot knows, counted apart).
    QStringList CompareRoutes(const QString& aMount, const std::function<QStringList()>& aRows) {
        QStringList lines;
        // Unlike SetUp's mapping, drive roots come from DriveRootOfPath and are not redirected to
        // any image, so the volume really behind aMount is read.
        Snapshot.SetVolumeSource(DriveRootOfPath, [](const QString& aRoot) { return aRoot; });
        Settings.SearchPath = QStringList{aMount};
        Script.Calls.clear();
        // false takes the snapshot route and true the folder walk, as the Begin lines recorded in
        // Script show.
        Run.RunSearch(false);
        lines << Script.Calls.filter(QStringLiteral("Begin"));
        QStringList snapshotRows = aRows();
        // Rows under {All Deleted Files} can only come from the snapshot, so they are counted and
        // then dropped before the row-by-row comparison.
        const QStringList deleted = snapshotRows.filter(QStringLiteral("{All Deleted Files}"));
        for (const QString& row : deleted)
            snapshotRows.removeAll(row);
        lines << QStringLiteral("deleted %1").arg(deleted.size());
        Script.Calls.clear();
        Run.RunSearch(true);
        lines << Script.Calls.filter(QStringLiteral("Begin"));
        const QStringList walkRows = aRows();
        lines << QStringLiteral("rows %1").arg(walkRows.size());
        // Each row present on one side only adds one line, so routes that agree add nothing
        // between the "rows" line and the messages.
        for (const QString& row : snapshotRows)
            if (!walkRows.contains(row))
                lines << QStringLiteral("snapshot only: ") + row;
        for (const QString& row : walkRows)
            if (!snapshotRows.contains(row))
                lines << QStringLiteral("walk only: ") + row;
        lines << Messages.Shown;
        return lines;
    }

    TFakeMessages Messages;
    TVolumeSnapshot Snapshot;
    QString Source;
    QString Image;
};

// The snapshot route must give the walk's nine rows plus one for the deleted gone.txt, and must
// leave no message and no loaded library behind.
TEST_F(SnapshotSearch, SnapshotRowsEqualTheFolderWalk) {
    ASSERT_TRUE(Run.RunSearch(false));
    EXPECT_TRUE(Script.Calls.contains(QStringLiteral("Begin %1 snapshot").arg(Source)));
    auto snapshotRows = Rows();
    // The files of one folder hold one copy of its path between them.
    std::map<QString, std::set<const QChar*>> copiesOfFolder;
    for (int i = 0; i < List.RowCount(); ++i) {
        const TTreeData* d = List.RowData(i);
        // Only files are collected, since a folder's own row is its path and not a file inside it.
        if (!(d->Attr & FILE_ATTRIBUTE_DIRECTORY))
            copiesOfFolder[d->Filename.Folder()].insert(d->Filename.Folder().constData());
    }
    // Source holds a.txt and other files, so its set cannot be empty and the per-folder check
    // below covers it.
    EXPECT_GE(copiesOfFolder[Source].size(), 1u);
    for (const auto& [folder, copies] : copiesOfFolder)
        EXPECT_EQ(copies.size(), 1u) << folder.toStdString();
    const QString deleted = Source + QStringLiteral("{All Deleted Files}/gone.txt");
    // By SetUp's mapping Source is a drive root, which is the case in which deleted files are
    // listed.
    ASSERT_TRUE(snapshotRows.count(deleted)) << "deleted files are rows when the drive root is searched";
    // The deleted-files folder itself gives no row; only the files in it do.
    EXPECT_FALSE(snapshotRows.count(Source + QStringLiteral("{All Deleted Files}/")));
    // Dropped so the map can be compared with the walk, which cannot see it.
    snapshotRows.erase(deleted);
    EXPECT_FALSE(Snapshot.IsLoaded()) << "unloaded after every path";
    EXPECT_TRUE(Messages.Shown.isEmpty()) << Messages.Shown.join(u'\n').toStdString();

    Script.Calls.clear();
    ASSERT_TRUE(Run.RunSearch(true));
    EXPECT_TRUE(Script.Calls.contains(QStringLiteral("Begin %1 walk").arg(Source)));
    const auto walkRows = Rows();
    // Nine rows: a.txt, .hidden, empty.dat, the odd name, link, sub/, sub/b.log, sub/deeper/ and
    // sub/deeper/c.txt, with lost+found already left out by Rows.
    EXPECT_EQ(snapshotRows.size(), 9u);
    EXPECT_TRUE(snapshotRows == walkRows);
    // The == above only says that the maps differ; this loop names each missing or unequal row.
    for (const auto& [name, row] : walkRows) {
        const auto it = snapshotRows.find(name);
        if (it == snapshotRows.end())
            ADD_FAILURE() << "snapshot lacks " << name.toStdString();
        else if (!(it->second == row))
            ADD_FAILURE() << name.toStdString() << ": size " << it->second.Size << "/" << row.Size << " attr "
                          << it->second.Attr << "/" << row.Attr;
    }
}

// Each filter case is run by both routes, which must give equal rows, and the snapshot route must
// still count every file and folder it saw.
TEST_F(SnapshotSearch, FiltersGiveTheWalksRowsAndCountEveryEntry) {
    ASSERT_TRUE(Run.RunSearch(false));
    // Totals of an unfiltered snapshot run, the baseline for each case below.
    const std::int64_t allFiles = Run.FilterChain().TotalFiles();
    const std::int64_t allFolders = Run.FilterChain().TotalFolders();
    struct TCase {
        const char* Name;
        std::function<void(TSearchSettings&)> Set;
        bool EveryRecord; // a bound that reads every record at once
    } cases[] = {
        {"name mask", [](TSearchSettings& s) { s.FilenameFilters.Add(QStringLiteral("*.txt")); }, false},
        {"masks, files only",
         [](TSearchSettings& s) {
             s.FilenameFilters.Add(QStringLiteral("*.log"));
             s.FilenameFilters.Add(QStringLiteral("odd*"));
             s.IgnoreFolders = true;
         },
         false},
        {"folders only", [](TSearchSettings& s) { s.IgnoreFiles = true; }, false},
        {"path mask", [](TSearchSettings& s) { s.PathFilters.Add(QStringLiteral("*sub*")); }, false},
        {"hidden files", [](TSearchSettings& s) {
             s.Attribs = FILE_ATTRIBUTE_HIDDEN;
             s.AttribsChoice = EAttrsMustHaveOneOf;
         }, true},
        {"minimum size",
         [](TSearchSettings& s) {
             s.HaveMinSize = true;
             s.MinSizeBytes = 2;
         },
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from default settings, so one case's filters do not carry into the
        // next.
        Settings = TSearchSettings();
        Settings.SearchPath = QStringList{Source};
        c.Set(Settings);
        // Only the attribute and size bounds are flagged as needing every record.
        EXPECT_EQ(NeedsEveryRecord(Settings), c.EveryRecord);
        ASSERT_TRUE(Run.RunSearch(false));
        auto snapshotRows = Rows();
        // The walk never sees the deleted file, so it is dropped before comparing.
        snapshotRows.erase(Source + QStringLiteral("{All Deleted Files}/gone.txt"));
        if (!Settings.HaveMinSize) {
            // Entries that fail before they become rows are still seen (with a
            // minimum size the library leaves out empty files).
            EXPECT_EQ(Run.FilterChain().TotalFiles(), allFiles);
            // With folders left out, none is counted, which LeftOutFoldersAreNeitherRowsNorCounted
            // checks on its own as well.
            EXPECT_EQ(Run.FilterChain().TotalFolders(), Settings.IgnoreFolders ? 0 : allFolders);
        }
        ASSERT_TRUE(Run.RunSearch(true));
        const auto walkRows = Rows();
        // An empty result on both sides would let the comparison pass without testing the filter.
        EXPECT_FALSE(walkRows.empty());
        EXPECT_TRUE(snapshotRows == walkRows);
        for (const auto& [name, row] : walkRows)
            EXPECT_TRUE(snapshotRows.count(name)) << "snapshot lacks " << name.toStdString();
        for (const auto& [name, row] : snapshotRows)
            EXPECT_TRUE(walkRows.count(name)) << "walk lacks " << name.toStdString();
    }
    // No case may produce any message.
    EXPECT_TRUE(Messages.Shown.isEmpty()) << Messages.Shown.join(u'\n').toStdString();
}

// A deleted file that only the volume's records list has no path to open: a
// hash or content search passes it over ("n/a", no match), and it is no file
// that could not be read or searched.
TEST_F(SnapshotSearch, DeletedFilesAreNotReadAndAreNoFailure) {
    // Also records notices, tagged by whether they report a failure, so the test can show that the
    // deleted file causes neither kind.
    class TNotices : public TFakeMessages {
    public:
        void ShowNotice(const QString& aText, bool aFailure) override {
            Shown << (aFailure ? QStringLiteral("failure: ") : QStringLiteral("notice: ")) + aText;
        }
    } said;
    ASSERT_TRUE(Run.RunSearch(false));
    // A linear search by full name that returns null once the row is gone, as after
    // post-filtering.
    const auto rowNamed = [this](const QString& aName) -> TTreeData* {
        for (int i = 0; i < List.RowCount(); ++i)
            if (List.RowData(i)->Filename == aName)
                return List.RowData(i);
        return nullptr;
    };
    const QString deleted = Source + QStringLiteral("{All Deleted Files}/gone.txt");
    TTreeData* gone = rowNamed(deleted);
    ASSERT_TRUE(gone);
    THashPass hashes(List, Run);
    hashes.SetMessageSink(&said);
    // Hashes every row, including the deleted one, which has no path to open.
    hashes.CalcHashes(false, EHT_MD5, false);
    EXPECT_EQ(gone->Hash, SNotAvailable);
    // a.txt still gets a hash, so the pass did run over the readable files.
    EXPECT_EQ(rowNamed(Source + QStringLiteral("a.txt"))->Hash, QStringLiteral("74B87337454200D4D33F80C4663DC5E5"));

    TGrep grep;
    // Only the odd file ("o") and the deleted gone.txt ("gone") hold an "o", so the deleted row
    // would match if its contents were read.
    Settings.SearchString = QStringLiteral("o");
    TPostFiltering post(Settings, List, Run, hashes, grep);
    post.SetMessageSink(&said);
    post.PostFilter();
    EXPECT_FALSE(rowNamed(deleted)) << "no contents: no match";
    // The odd file stays, so the content search did run and matched the one readable file that
    // holds an "o".
    EXPECT_TRUE(rowNamed(Source + QStringLiteral("odd") + QChar(0xDCFF) + QStringLiteral(".bin")));
    // Passing over the deleted file must be silent: neither a notice nor a failure.
    EXPECT_TRUE(said.Shown.isEmpty()) << said.Shown.join(u'\n').toStdString();
}

// Searching only sub must give sub's four entries, while the filter chain still counts files from
// the whole volume.
TEST_F(SnapshotSearch, AFolderOfTheVolumeGetsOnlyItsOwnEntries) {
    Settings.SearchPath = QStringList{Source + QStringLiteral("sub")};
    ASSERT_TRUE(Run.RunSearch(false));
    QStringList names;
    for (const auto& [name, row] : Rows())
        names << name.mid(Source.size());
    EXPECT_EQ(names, (QStringList{QStringLiteral("sub/"), QStringLiteral("sub/b.log"),
                                  QStringLiteral("sub/deeper/"), QStringLiteral("sub/deeper/c.txt")}));
    // The whole volume went through the chain.
    EXPECT_GE(Run.FilterChain().TotalFiles(), 6);
}

// With folders ignored, the snapshot route neither lists nor counts folders, while the walk still
// counts them.
TEST_F(SnapshotSearch, LeftOutFoldersAreNeitherRowsNorCounted) {
    Settings.IgnoreFolders = true;
    ASSERT_TRUE(Run.RunSearch(false));
    EXPECT_EQ(Run.FilterChain().TotalFolders(), 0);
    const auto rows = Rows();
    EXPECT_TRUE(rows.count(Source + QStringLiteral("sub/deeper/c.txt")));
    for (const auto& [name, row] : rows)
        EXPECT_FALSE(name.endsWith(u'/')) << name.toStdString();
    ASSERT_TRUE(Run.RunSearch(true));
    EXPECT_GT(Run.FilterChain().TotalFolders(), 0) << "the walk counts folders before rejecting them";
}

// With no library in its folder each search falls back to the walk without telling the user, over
// two rounds so that a repeated failure stays silent too.
TEST_F(SnapshotSearch, WithoutTheLibraryEveryPathIsWalkedSilently) {
    TTempTree empty;
    Snapshot.SetLibraryFolder(empty.Root());
    for (int round = 0; round < 2; ++round) {
        Script.Calls.clear();
        ASSERT_TRUE(Run.RunSearch(false));
        EXPECT_TRUE(Script.Calls.contains(QStringLiteral("Begin %1 walk").arg(Source)));
    }
    EXPECT_TRUE(Messages.Shown.isEmpty());
    // Asked to load with false, it reports the missing file and names the folder it was looked for
    // in.
    EXPECT_FALSE(Snapshot.LoadUndeleteLibrary(false));
    EXPECT_EQ(Messages.Shown,
              QStringList{QStringLiteral("error: The file libtvx.so is missing. It should be here: ") +
                          empty.Root() + QStringLiteral("libtvx.so")});
    // A path whose volume the library cannot read is walked too.
    Snapshot.SetLibraryFolder(TTvxLibrary::Folder());
    // Every path maps to Source as its drive root and Source serves as its own device, so the
    // library is given a folder it cannot read as a volume.
    Snapshot.SetVolumeSource([this](const QString&) { return Source; },
                             [](const QString& aRoot) { return aRoot; });
    Script.Calls.clear();
    Messages.Shown.clear();
    ASSERT_TRUE(Run.RunSearch(false));
    EXPECT_TRUE(Script.Calls.contains(QStringLiteral("Begin %1 walk").arg(Source)));
    EXPECT_TRUE(Messages.Shown.isEmpty());
}

// A damaged image makes the snapshot update fail: the library's error box is shown, no rows are
// added and the run ends with the library unloaded.
TEST_F(SnapshotSearch, AFailingUpdateShowsTheLibraryErrorBox) {
    // The superblock and group descriptors are intact, the inode tables gone.
    QFile image(Image);
    ASSERT_TRUE(image.resize(16 * 1024));
    TLibraryErrorInfo info;
    // Reads the library error during the run's message pumping, while the library is still loaded.
    Sink.OnPump = [&] {
        if (Snapshot.IsLoaded())
            Snapshot.ReadLibraryError(info);
    };
    Run.RunSearch(false);
    EXPECT_EQ(Messages.Shown, QStringList{QStringLiteral("library: Call to UpdateSnapshot failed")});
    EXPECT_TRUE(Script.Calls.contains(QStringLiteral("Begin %1 snapshot").arg(Source)));
    // No rows at all, so after a failed update the path is not walked instead.
    EXPECT_EQ(List.RowCount(), 0);
    EXPECT_FALSE(Snapshot.ReadLibraryError(info)) << "nothing to read once unloaded";
}

// An abort by the user or by the script while the library is loaded must stop the run with a
// warning that says which one, and leave no rows.
TEST_F(SnapshotSearch, AbortWhileTheSnapshotIsTakenWarns) {
    struct TCase {
        bool ByScript;
        QString Warning;
    } cases[] = {{false, QStringLiteral("warning: |User Aborted")},
                 {true, QStringLiteral("warning: |Script Aborted")}};
    for (const TCase& c : cases) {
        Messages.Shown.clear();
        // The abort is set from the pump callback, so it happens while the snapshot is being
        // taken.
        Sink.OnPump = [&] {
            if (Snapshot.IsLoaded()) {
                if (c.ByScript)
                    Script.Aborted = true;
                else
                    Run.Abort();
            }
        };
        EXPECT_FALSE(Run.RunSearch(false));
        EXPECT_EQ(Messages.Shown, QStringList{c.Warning});
        EXPECT_EQ(List.RowCount(), 0);
    }
}

// Every field of a row but the stream count (the folder walk gives 0).
QStringList FullRows(const TResultRows& aList) {
    QStringList rows;
    for (int i = 0; i < aList.RowCount(); ++i) {
        const TTreeData* d = aList.RowData(i);
        // Attr is printed in hex; the list is sorted afterwards, so the two routes' row orders
        // need not match.
        rows << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                    .arg(d->Filename, d->DOSFilename)
                    .arg(d->CachedSize)
                    .arg(d->Attr, 0, 16)
                    .arg(d->TimeCreation)
                    .arg(d->TimeLastAccess)
                    .arg(d->TimeLastWrite);
    }
    rows.sort();
    return rows;
}

// Mounts the image read-only on aMount in this (child) process's own mount namespace.
bool MountImage(const QString& aImage, const QString& aMount) {
    // If the namespace cannot be entered no mount is tried, and the caller takes the false result
    // as a reason to skip.
    if (!EnterMountNamespace())
        return false;
    const QByteArray command =
        "mount -o loop,ro '" + EncodeFileName(aImage) + "' '" + EncodeFileName(aMount) + "' 2>/dev/null";
    // Success only when mount exits with status 0; its error output is discarded.
    return system(command.constData()) == 0;
}

// What CompareRoutes tells when both routes agree.
void ExpectSameRows(const QStringList& aLines, const QString& aMount, int aDeleted, int aRows) {
    const QStringList expected{
        QStringLiteral("Begin %1 snapshot").arg(aMount), QStringLiteral("deleted %1").arg(aDeleted),
        QStringLiteral("Begin %1 walk").arg(aMount), QStringLiteral("rows %1").arg(aRows)};
    // Joined into one string so that a mismatch prints both lists in full.
    EXPECT_EQ(aLines.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
}

// Both routes over a real loop mount must give identical rows, including for a symlink to a folder
// and for a folder covered by a tmpfs mount.
TEST_F(SnapshotSearch, OnAMountedVolumeBothRoutesGiveTheSameRows) {
    // A link to a folder, and a folder that another file system covers.
    Tree.CreateSymlink(QStringLiteral("src/dirlink"), QStringLiteral("sub"));
    const QString image = Tree.Path(QStringLiteral("linked.img"));
    QString log;
    // The image is made after dirlink exists, so it holds the link; gone.txt was already removed
    // from the source in SetUp, so no deleted file is expected.
    ASSERT_TRUE(MakeExtImage(Source, image, 8, QString(), &log)) << log.toStdString();
    const QString mount = Tree.CreateDir(QStringLiteral("mnt"));
    const auto lines = RunInChild([&](QStringList& aLines) {
        if (!MountImage(image, mount))
            return false;
        const QByteArray covered = EncodeFileName(mount + QStringLiteral("sub/deeper"));
        // The empty tmpfs hides sub/deeper's contents from the walk, so the equal rows below mean
        // that the snapshot route hides them too.
        if (system(("mount -t tmpfs none '" + covered + "' 2>/dev/null").constData()) != 0)
            return false;
        // The real route: the drive of the path, its block device from the mount table.
        aLines << CompareRoutes(mount, [this] { return FullRows(List); });
        return true;
    });
    if (!lines)
        GTEST_SKIP() << "loop mounts are not allowed here";
    // No deleted files, and ten rows from each route.
    ExpectSameRows(*lines, mount, 0, 10);
}

// Each search path's quiet attempt on a drive whose device this process may
// not read ends before the library is loaded; asked without the quiet flag,
// the library is loaded and says why.
TEST_F(SnapshotSearch, AQuietAttemptWithoutRightsToTheDeviceLoadsNoLibrary) {
    const auto lines = RunInChild([&](QStringList& aLines) {
        // The tree root is opened to other users so that the unprivileged child can still reach
        // Source.
        chmod(EncodeFileName(Tree.Root()).constData(), 0755);
        if (!BecomeUnprivileged())
            return false;
        // No volume source is set, so each drive's own device is used.
        TVolumeSnapshot snapshot(Settings, Run, Messages); // the drives' own devices
        snapshot.SetLibraryFolder(TTvxLibrary::Folder());
        TLibraryErrorInfo info;
        for (const bool quiet : {true, false}) {
            aLines << QString::number(snapshot.OpenVolumeSnapshot(Source, quiet))
                   << QString::number(snapshot.ReadLibraryError(info));
            // Closed after each attempt so that the second one starts unloaded.
            snapshot.CloseVolumeSnapshot();
        }
        return true;
    });
    if (!lines)
        GTEST_SKIP() << "cannot run as a user bound by permissions";
    EXPECT_EQ(*lines, (QStringList{"0", "0", "0", "1"}));
}

// A user who may read the mounted folders but not the device gets a silent walk; only an explicit
// non-quiet open shows the library error.
TEST_F(SnapshotSearch, WithoutRightsToTheDeviceTheMountIsWalked) {
    const QString mount = Tree.CreateDir(QStringLiteral("mnt"));
    const auto lines = RunInChild([&](QStringList& aLines) {
        // The user may read the folders, only not the device.
        chmod(EncodeFileName(Tree.Root()).constData(), 0755);
        if (!MountImage(Image, mount) || !BecomeUnprivileged())
            return false;
        Snapshot.SetVolumeSource(DriveRootOfPath, [](const QString& aRoot) { return aRoot; });
        Settings.SearchPath = QStringList{mount};
        Run.RunSearch(false);
        aLines << Script.Calls.filter(QStringLiteral("Begin"));
        // Expected to be empty, since the fallback to the walk shows nothing.
        aLines << Messages.Shown;
        // Asked without the quiet flag, the box names the missing rights.
        aLines << QString::number(Snapshot.OpenVolumeSnapshot(mount, false));
        aLines << Messages.Shown;
        Snapshot.CloseVolumeSnapshot();
        return true;
    });
    if (!lines)
        GTEST_SKIP() << "loop mounts are not allowed here";
    EXPECT_EQ(
        *lines,
        (QStringList{QStringLiteral("Begin %1 walk").arg(mount), QStringLiteral("0"),
                     QStringLiteral(
                         "library: Call to OpenVolume failed - no read access to the volume's block device")}));
}

// The snapshot of an NTFS image must carry the DOS name, the stream count, the unnamed stream's
// size and the deleted file.
TEST_F(SnapshotSearch, NtfsRowsCarryDosNamesStreamsAndDeletedFiles) {
    const QString ntfs = Tree.Path(QStringLiteral("ntfs.img"));
    QString log;
    if (!MakeNtfsImage(ntfs, 16,
                       {QStringLiteral("mkdir Docs"), QStringLiteral("file Docs/LongReportName.txt 300"),
                        QStringLiteral("dos Docs/LongReportName.txt LONGRE~1.TXT"),
                        QStringLiteral("file s.bin 10"), QStringLiteral("stream s.bin extra 4"),
                        QStringLiteral("file Docs/old.txt 5"), QStringLiteral("delete Docs/old.txt")},
                       &log))
        GTEST_SKIP() << "no NTFS image: " << log.toStdString();
    // Every path lies on the drive rooted at Source, and that root is read from the NTFS image.
    Snapshot.SetVolumeSource([this](const QString&) { return Source; }, [&](const QString&) { return ntfs; });
    ASSERT_TRUE(Run.RunSearch(false));
    std::map<QString, const TTreeData*> rows;
    for (int i = 0; i < List.RowCount(); ++i)
        rows[List.RowData(i)->Filename.mid(Source.size())] = List.RowData(i);
    QStringList names;
    for (const auto& [name, data] : rows)
        names << name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("Docs/"), QStringLiteral("Docs/LongReportName.txt"),
                                  QStringLiteral("s.bin"), QStringLiteral("{All Deleted Files}/old.txt")}));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[QStringLiteral("Docs/LongReportName.txt")]->DOSFilename, QStringLiteral("LONGRE~1.TXT"));
    EXPECT_EQ(rows[QStringLiteral("Docs/LongReportName.txt")]->CachedSize, 300);
    // Two streams: the unnamed data and the named "extra".
    EXPECT_EQ(rows[QStringLiteral("s.bin")]->Streams, 2);
    // The size counts only the unnamed stream's 10 bytes, not the 4 bytes of "extra".
    EXPECT_EQ(rows[QStringLiteral("s.bin")]->CachedSize, 10);
    EXPECT_EQ(rows[QStringLiteral("Docs/")]->Attr & 0x10, 0x10u);
    EXPECT_EQ(rows[QStringLiteral("Docs/")]->CachedSize, 0);
}

// Under an ntfs-3g mount, both routes must agree on every path, size and write time; the deleted
// file is counted apart.
TEST_F(SnapshotSearch, OnAMountedNtfsVolumeFoundPathsAreTheWalksPaths) {
    const QString ntfs = Tree.Path(QStringLiteral("mounted-ntfs.img"));
    QString log;
    if (!MakeNtfsImage(ntfs, 16,
                       {QStringLiteral("mkdir Docs"), QStringLiteral("file Docs/LongReportName.txt 300"),
                        QStringLiteral("dos Docs/LongReportName.txt LONGRE~1.TXT"),
                        QStringLiteral("file s.bin 10"), QStringLiteral("stream s.bin extra 4"),
                        QStringLiteral("mkdir Docs/Inner"), QStringLiteral("file Docs/Inner/caf\u00e9.txt 7"),
                        QStringLiteral("link s.bin Docs/s-link.bin"), QStringLiteral("file gone.txt 5"),
                        QStringLiteral("delete gone.txt")},
                       &log))
        GTEST_SKIP() << "no NTFS image: " << log.toStdString();
    const QString mount = Tree.CreateDir(QStringLiteral("ntfs-mnt"));
    const auto lines = RunInChild([&](QStringList& aLines) {
        const QByteArray command =
            "ntfs-3g -o ro '" + EncodeFileName(ntfs) + "' '" + EncodeFileName(mount) + "' 2>/dev/null";
        if (!EnterMountNamespace() || system(command.constData()) != 0)
            return false;
        // Names, sizes and write times: attributes, creation times and DOS
        // names are NTFS's own in the snapshot, derived from stat in the walk.
        aLines << CompareRoutes(mount, [this] {
            QStringList out;
            for (int i = 0; i < List.RowCount(); ++i) {
                const TTreeData* d = List.RowData(i);
                out << QStringLiteral("%1|%2|%3").arg(d->Filename).arg(d->CachedSize).arg(d->TimeLastWrite);
            }
            out.sort();
            return out;
        });
        // Unmounted before the child returns.
        system(("umount '" + EncodeFileName(mount) + "'").constData());
        return true;
    });
    if (!lines)
        GTEST_SKIP() << "FUSE mounts are not allowed here";
    // One deleted file (gone.txt) and six rows: Docs/, Docs/Inner/, Docs/Inner/café.txt,
    // Docs/LongReportName.txt, Docs/s-link.bin and s.bin.
    ExpectSameRows(*lines, mount, 1, 6);
}

// Attributes must agree too, for dot files, a dot folder and symbolic links made through a
// writable mount.
TEST_F(SnapshotSearch, OnAMountedNtfsVolumeBothRoutesGiveTheSameAttributes) {
    const QString ntfs = Tree.Path(QStringLiteral("attributes-ntfs.img"));
    QString log;
    if (!MakeNtfsImage(ntfs, 16,
                       {QStringLiteral("mkdir Docs"), QStringLiteral("file Docs/plain.txt 300"),
                        QStringLiteral("file .profile 12"), QStringLiteral("mkdir .config"),
                        QStringLiteral("file .config/app.conf 5"), QStringLiteral("file target.txt 9")},
                       &log))
        GTEST_SKIP() << "no NTFS image: " << log.toStdString();
    const QString mount = Tree.CreateDir(QStringLiteral("ntfs-attr-mnt"));
    const auto lines = RunInChild([&](QStringList& aLines) {
        const QByteArray image = EncodeFileName(ntfs);
        const QByteArray at = EncodeFileName(mount);
        // The links ntfs-3g makes itself (system files holding the target).
        const QByteArray make = "ntfs-3g '" + image + "' '" + at + "' 2>/dev/null && ln -s target.txt '" + at +
                                "/lnk' && ln -s ../.profile '" + at + "/Docs/.hidden-link' && umount '" + at +
                                "' && ntfs-3g -o ro '" + image + "' '" + at + "' 2>/dev/null";
        // A failure at any step of the chain, from the first mount to the read-only remount, skips
        // the test.
        if (!EnterMountNamespace() || system(make.constData()) != 0)
            return false;
        aLines << CompareRoutes(mount, [this] {
            QStringList out;
            for (int i = 0; i < List.RowCount(); ++i) {
                const TTreeData* d = List.RowData(i);
                out << QStringLiteral("%1|%2|%3").arg(d->Filename).arg(d->CachedSize).arg(d->Attr, 0, 16);
            }
            out.sort();
            return out;
        });
        system(("umount '" + at + "'").constData());
        return true;
    });
    if (!lines)
        GTEST_SKIP() << "FUSE mounts are not allowed here";
    // No deleted files, and eight rows: Docs/, Docs/plain.txt, Docs/.hidden-link, .profile,
    // .config/, .config/app.conf, target.txt and lnk.
    ExpectSameRows(*lines, mount, 0, 8);
}

// Calls UndeleteProgressCallback directly. Messages become status text, progress values move the
// bar and, once a start point exists, add an estimate of the time left. Stop queries and questions
// map onto the callback's return values.
TEST(SnapshotCallback, ProgressEstimateQuestionsAndStop) {
    TSearchSettings settings;
    TFakeMessages messages;
    TSearchSession session(settings, std::make_unique<TFakeProgressSink>(), messages);
    auto& sink = static_cast<TFakeProgressSink&>(session.Sink());
    TSearchRun& run = session.Run();
    TVolumeSnapshot& snapshot = session.Volume();
    // The clock is injected so that the estimate depends only on the steps below; TDate counts in
    // days.
    TDate now = 46000.0;
    snapshot.SetClock([&] { return now; });
    const auto call = [&](int aCmd, const char16_t* aMessage, int aProgress) {
        return TVolumeSnapshot::UndeleteProgressCallback(aCmd, aMessage, aProgress, &snapshot);
    };
    // A handled message returns -1.
    EXPECT_EQ(call(TVX_CMD_MESSAGE, u"Reading", 0), -1);
    EXPECT_EQ(sink.LastStatus(), QStringLiteral("Reading"));
    EXPECT_EQ(run.SimpleText(), QStringLiteral("Reading"));
    EXPECT_EQ(call(TVX_CMD_PROGRESS, nullptr, 50), -1);
    // The bar runs to 1000, the scale of the progress values.
    EXPECT_EQ(sink.ProgressMax(), 1000);
    EXPECT_EQ(sink.ProgressPosition(), 50);
    EXPECT_EQ(sink.LastStatus(), QStringLiteral("Reading")) << "the first value starts the estimate";
    // 2000 divided by the milliseconds in a day moves the clock on by 2000 ms.
    now += 2000.0 / 86400000.0;
    call(TVX_CMD_PROGRESS, nullptr, 50);
    // The value has not moved since the estimate began, so no time left is shown yet.
    EXPECT_EQ(sink.LastStatus(), QStringLiteral("Reading"));
    // 2000 div 100 is 20 ms per unit; times the 900 units left, that makes 18000 ms, shown as 18
    // seconds.
    call(TVX_CMD_PROGRESS, nullptr, 100);
    // (2000 ms div 100) * (1000 - 100) / 1000
    EXPECT_EQ(sink.LastStatus(), QStringLiteral("Reading - 18 seconds left"));
    // A value of 0 moves the bar back to the start.
    call(TVX_CMD_PROGRESS, nullptr, 0);
    EXPECT_EQ(sink.ProgressPosition(), 0);
    // One pump per call: one message and four progress values make five.
    EXPECT_EQ(sink.Pumps, 5) << "every call lets queued messages run";

    // 0 lets the library go on.
    EXPECT_EQ(call(TVX_CMD_STOP_QUERY, nullptr, 0), 0);
    // The user presses Abort while the callback pumps messages.
    sink.AbortAtPump = [] { return true; };
    // The abort seen during the pump makes the answer -1, which stops the library.
    EXPECT_EQ(call(TVX_CMD_STOP_QUERY, nullptr, 0), -1);
    sink.AbortAtPump = nullptr;
    messages.Answer = mrNo;
    // Declining the question answers 0 and accepting it answers -1; both times the question is
    // shown.
    EXPECT_EQ(call(TVX_CMD_QUESTION, u"Go on?", 0), 0);
    messages.Answer = mrYes;
    EXPECT_EQ(call(TVX_CMD_QUESTION, u"Go on?", 0), -1);
    EXPECT_EQ(messages.Shown.count(QStringLiteral("ask: Go on?")), 2);
    // An unknown command is answered with -1.
    EXPECT_EQ(call(42, nullptr, 0), -1);
    // With no snapshot as user data, a stop query is answered with -1.
    EXPECT_EQ(TVolumeSnapshot::UndeleteProgressCallback(TVX_CMD_STOP_QUERY, nullptr, 0, nullptr), -1);
}

} // namespace
} // namespace trawlex::test
