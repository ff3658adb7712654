// The ext4 reader of the volume library against images built from known trees.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "VolumeTestSupport.h"
#include "common/ChildProcess.h"
#include "common/TempTree.h"
#include "platform/DirectoryListing.h"
#include "platform/PathCodec.h"
#include "volume/ExtVolume.h"

namespace trawlex::test {
namespace {

// Snapshot records mark a folder by IsDir rather than by this bit, so the first test ORs it back
// in before comparing with the Attr that QueryEntry gives for the same path.
constexpr std::uint32_t AttrDirectory = 0x10;

// The tree every ext4 test reads, and its image, made once.
struct TExtFixture {
    // Owns the temporary folder that holds the source tree and every image made from it; its
    // removal at suite teardown cleans them all up.
    TTempTree Tree;
    // Every use appends a relative name straight onto this path, as in Source + "ro.txt", so it
    // must end with a separator. It stays empty when mke2fs is missing, and teardown then skips
    // its clean-up.
    QString Source;
    // The ext4 image of Source, built with inline_data and with the nanoseconds of plain.txt
    // written in afterwards.
    QString Image;
    // A copy of Image with gone.txt removed by debugfs, so tests of deleted files leave Image
    // itself untouched.
    QString DeletedImage;
    // Collects the output of each tool run, so a skipped test can show why the image could not be
    // made.
    QString Log;
    // Set only after the last build step succeeds. Every earlier failure returns with it false,
    // and SetUp then skips each test of the suite.
    bool Ready = false;
    // RecordsMatchTheSourceTree expects exactly these names plus lost+found, so every entry made
    // in the source has to be added here, even those made without the file and dir helpers.
    QStringList Names; // relative names in the source, folders with "/"
};

// Made once by the first SetUpTestSuite and freed by TearDownTestSuite. It exists even when no
// image could be made, because SetUp reads Ready from it.
TExtFixture* GFixture = nullptr;

// Access gets a third of the nanoseconds and write gets seven seconds more than access, so a
// reader that takes the wrong time field fails. For example, plain.txt gets a write time of
// 1700000007 s plus 123456789 ns. The result of utimensat is ignored.
void SetTimes(const QString& aPath, long aSeconds, long aNanoseconds) {
    const timespec times[2] = {{aSeconds, aNanoseconds / 3}, {aSeconds + 7, aNanoseconds}}; // access, write
    utimensat(AT_FDCWD, EncodeFileName(aPath).constData(), times, AT_SYMLINK_NOFOLLOW);
}

// Shares the one built fixture across its tests; each test still gets its own Library.
class ExtSnapshot : public ::testing::Test {
protected:
    // Builds the source tree, makes the image from it, then patches and copies that image. Any
    // failed step returns early and leaves Ready false.
    static void SetUpTestSuite() {
        if (GFixture)
            return;
        GFixture = new TExtFixture;
        TExtFixture& f = *GFixture;
        // Without mke2fs no image can be made, so the fixture stays empty and not Ready.
        if (FindTool(QStringLiteral("mke2fs")).isEmpty())
            return;
        f.Source = f.Tree.CreateDir(QStringLiteral("src"));
        // Creates a file below src/ and records its relative name for the comparison.
        const auto file = [&](const QString& aName, const QByteArray& aContent) {
            f.Tree.CreateFile(QStringLiteral("src/") + aName, aContent);
            f.Names << aName;
        };
        // Records the folder with a trailing slash, the form the snapshot map uses for folder
        // keys.
        const auto dir = [&](const QString& aName) {
            f.Tree.CreateDir(QStringLiteral("src/") + aName);
            f.Names << aName + QStringLiteral("/");
        };
        file(QStringLiteral("plain.txt"), "0123456789");
        file(QStringLiteral("empty"), {});
        file(QStringLiteral("caf") + QChar(0xDCE9) + QStringLiteral(".bin"),
             "abc"); // Latin-1 byte, not UTF-8
        // The name mixes a Latin-1 letter, a BMP symbol and a character outside the BMP, so
        // several UTF-8 lengths must come back unchanged.
        file(QStringLiteral("unicode \u00fc\u20ac\U0001F600.txt"), "u");
        file(QStringLiteral(".hidden"), "h");
        file(QStringLiteral("ro.txt"), "r");
        // A read-only file makes the attribute comparison cover that permission. Teardown gives
        // back write permission before the tree is removed.
        chmod(EncodeFileName(f.Source + QStringLiteral("ro.txt")).constData(), 0444);
        file(QStringLiteral("sparse.img"), {});
        // Grows the empty file to 1 << 20 = 1048576 bytes without writing data, so its size comes
        // from the inode and not from allocated blocks.
        truncate(EncodeFileName(f.Source + QStringLiteral("sparse.img")).constData(), 1 << 20);
        file(QStringLiteral("hard1"), "linked");
        dir(QStringLiteral("dir"));
        // Makes a second name for the inode of hard1. The name is added to Names by hand, because
        // the file helper would have created a new file.
        link(EncodeFileName(f.Source + QStringLiteral("hard1")).constData(),
             EncodeFileName(f.Source + QStringLiteral("dir/hard2")).constData());
        f.Names << QStringLiteral("dir/hard2");
        f.Tree.CreateSymlink(QStringLiteral("src/link"), QStringLiteral("plain.txt"));
        f.Names << QStringLiteral("link");
        // A FIFO becomes a record of its own; teardown unlinks it.
        mkfifo(EncodeFileName(f.Source + QStringLiteral("fifo")).constData(), 0644);
        f.Names << QStringLiteral("fifo");
        dir(QStringLiteral("small"));
        file(QStringLiteral("small/a"), "a");
        dir(QStringLiteral("deep"));
        dir(QStringLiteral("deep/a"));
        dir(QStringLiteral("deep/a/b"));
        file(QStringLiteral("deep/a/b/leaf.txt"), QByteArray(5000, 'x'));
        dir(QStringLiteral("big"));
        // Zero-padded to four digits, for example entry-with-a-longer-name-0007. The 700 long
        // names make the folder large enough for e2fsck -D to index it.
        for (int i = 0; i < 700; ++i)
            file(QStringLiteral("big/entry-with-a-longer-name-%1").arg(i, 4, 10, QChar(u'0')), {});
        file(QStringLiteral("keep.txt"), "keep");
        file(QStringLiteral("gone.txt"), "gone data");
        // plain.txt carries nanoseconds that mke2fs drops; the debugfs step below writes them back
        // into the image.
        SetTimes(f.Source + QStringLiteral("plain.txt"), 1700000000, 123456789);
        SetTimes(f.Source + QStringLiteral("dir"), 1600000000, 5);

        // The inline_data feature lets small files keep their data inside the inode, so the reader
        // must handle that layout as well as blocks.
        f.Image = f.Tree.Path(QStringLiteral("ext4.img"));
        if (!MakeExtImage(f.Source, f.Image, 32, QStringLiteral("inline_data"), &f.Log))
            return;
        // Index the large folder as a running system would have.
        RunTool(FindTool(QStringLiteral("e2fsck")), {QStringLiteral("-fyD"), f.Image}, &f.Log);
        // Nanoseconds (mke2fs drops them): 123456789 ns, shifted past the epoch bits.
        if (!RunTool(FindTool(QStringLiteral("debugfs")),
                     {QStringLiteral("-w"), QStringLiteral("-R"),
                      QStringLiteral("sif /plain.txt mtime_extra %1").arg(123456789u << 2), f.Image},
                     &f.Log))
            return;
        // The deleted variant is a copy, so only DeletedImage loses gone.txt.
        f.DeletedImage = f.Tree.Path(QStringLiteral("deleted.img"));
        if (!QFile::copy(f.Image, f.DeletedImage))
            return;
        if (!RunTool(
                FindTool(QStringLiteral("debugfs")),
                {QStringLiteral("-w"), QStringLiteral("-R"), QStringLiteral("rm /gone.txt"), f.DeletedImage},
                &f.Log))
            return;
        // Reached only when every tool step above succeeded.
        f.Ready = true;
    }
    // Runs once after the last test of the suite, even when every test was skipped.
    static void TearDownTestSuite() {
        // Leave nothing the temporary folder's removal trips over.
        if (!GFixture->Source.isEmpty()) {
            // Gives write permission back so the removal of the read-only file cannot fail.
            chmod(EncodeFileName(GFixture->Source + QStringLiteral("ro.txt")).constData(), 0644);
            unlink(EncodeFileName(GFixture->Source + QStringLiteral("fifo")).constData());
        }
        // Clearing the pointer lets a later suite setup build the fixture afresh.
        delete GFixture;
        GFixture = nullptr;
    }
    // Skips rather than fails when the host cannot build images, and puts the tool log into the
    // skip message.
    void SetUp() override {
        if (!GFixture->Ready)
            GTEST_SKIP() << "no ext4 image could be made: " << GFixture->Log.toStdString();
    }

    // Each test loads its own library object, so error state left by one test cannot leak into the
    // next.
    TTvxLibrary Library;
};

TEST_F(ExtSnapshot, RecordsMatchTheSourceTree) {
    TSnapMap snap;
    QString error;
    ASSERT_TRUE(SnapshotOf(Library.Table(), GFixture->Image, snap, &error)) << error.toStdString();
    // mke2fs creates lost+found, which is not in the source tree.
    EXPECT_TRUE(snap.count(QStringLiteral("lost+found/")));
    for (const QString& name : GFixture->Names) {
        SCOPED_TRACE(name.toStdString());
        const auto it = snap.find(name);
        ASSERT_NE(it, snap.end()) << "missing";
        const TSnapEntry& e = it->second;
        TFileEntryInfo walk;
        // Folder keys end in a slash, but the source path of a folder must not, so the slash is
        // chopped before the lookup.
        const QString sourceName = GFixture->Source + (name.endsWith(u'/') ? name.chopped(1) : name);
        // QueryEntry returns 0 on success; walk then holds the attributes, size and write time for
        // the comparison.
        ASSERT_EQ(QueryEntry(sourceName, walk), 0u);
        // Both routes must filter alike: the folder walk's attribute mapping.
        EXPECT_EQ(e.Attr | (e.IsDir ? AttrDirectory : 0), walk.Attr) << std::hex << e.Attr;
        EXPECT_EQ(e.IsDir, name.endsWith(u'/'));
        EXPECT_EQ(std::int64_t(e.Size), walk.Size);
        // mke2fs copies whole seconds only.
        EXPECT_EQ(e.Write / 10000000u, walk.LastWriteTime / 10000000u);
        EXPECT_EQ(e.Flags & TVX_RECORD_DELETED, 0u);
        EXPECT_EQ(e.Streams, !e.IsDir && !(e.Attr & 0x404) ? 1 : 0); // regular files only
    }
    // Nothing beyond the tree but lost+found.
    EXPECT_EQ(snap.size(), std::size_t(GFixture->Names.size()) + 1);
    // Nanoseconds survive (in 100 ns ticks).
    EXPECT_EQ(snap[QStringLiteral("plain.txt")].Write,
              (1700000007ull + 11644473600ull) * 10000000u + 1234567u);
    // Hard links are one record per name, both with the file's data.
    EXPECT_EQ(snap[QStringLiteral("hard1")].Size, 6u);
    // Six is the length of "linked", so the name reached through dir carries the inode's size just
    // as the first name does.
    EXPECT_EQ(snap[QStringLiteral("dir/hard2")].Size, 6u);
}

// Only TVX_UPDATE_LIST is passed, so the empty-files and folders flags are off.
TEST_F(ExtSnapshot, UpdateFlagsLeaveOutEmptyFilesAndMarkFolders) {
    TSnapMap snap;
    ASSERT_TRUE(SnapshotOf(Library.Table(), GFixture->Image, snap, nullptr, TVX_UPDATE_LIST));
    // Both the empty file and the zero-length big entries are left out when empty files are not
    // asked for.
    EXPECT_FALSE(snap.count(QStringLiteral("empty")));
    EXPECT_FALSE(snap.count(QStringLiteral("big/entry-with-a-longer-name-0001")));
    ASSERT_TRUE(snap.count(QStringLiteral("plain.txt")));
    ASSERT_TRUE(snap.count(QStringLiteral("deep/a/b/leaf.txt")));
    // Without the folders flag a folder is still in the map, because its files hang below it, but
    // it is marked as not listed; files keep the flag clear.
    EXPECT_EQ(snap[QStringLiteral("deep/a/")].Flags & TVX_RECORD_NOT_LISTED, TVX_RECORD_NOT_LISTED);
    EXPECT_EQ(snap[QStringLiteral("plain.txt")].Flags & TVX_RECORD_NOT_LISTED, 0u);
}

TEST_F(ExtSnapshot, NamesOnlyListingCompletesToTheSameTree) {
    // Every case below runs once as a full snapshot and once as a names-only listing, which must
    // come out equal.
    const std::uint32_t all = TVX_UPDATE_LIST | TVX_UPDATE_EMPTY_FILES | TVX_UPDATE_FOLDERS;
    struct TCase {
        QString Image;
        std::uint32_t Flags;
    } cases[] = {{GFixture->Image, all},
                 {GFixture->DeletedImage, all},
                 {GFixture->Image, TVX_UPDATE_LIST},
                 {GFixture->DeletedImage, TVX_UPDATE_LIST | TVX_UPDATE_FOLDERS}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 flags %2").arg(c.Image).arg(c.Flags).toStdString());
        TSnapMap full;
        TSnapMap listed;
        // Receives the names that were completed once their inodes were read, and the ones that
        // were refused then.
        TPendingNames pending;
        QString error;
        ASSERT_TRUE(SnapshotOf(Library.Table(), c.Image, full, &error, c.Flags)) << error.toStdString();
        ASSERT_TRUE(SnapshotOf(Library.Table(), c.Image, listed, &error, c.Flags | TVX_UPDATE_NAMES_ONLY, {},
                               &pending))
            << error.toStdString();
        // The equality is checked as a whole; the loop below then reports which entry differs and
        // how.
        EXPECT_TRUE(listed == full);
        for (const auto& [name, entry] : full) {
            const auto it = listed.find(name);
            if (it == listed.end())
                ADD_FAILURE() << "names only lacks " << name.toStdString();
            else if (!(it->second == entry))
                ADD_FAILURE() << name.toStdString() << ": attr " << it->second.Attr << "/" << entry.Attr
                              << " size " << it->second.Size << "/" << entry.Size;
        }
        // Only files wait for their inodes; folders and links come complete.
        EXPECT_TRUE(pending.Completed.contains(QStringLiteral("plain.txt")));
        EXPECT_TRUE(pending.Completed.contains(QStringLiteral("dir/hard2")));
        EXPECT_TRUE(pending.Completed.contains(QStringLiteral("fifo")));
        EXPECT_FALSE(pending.Completed.contains(QStringLiteral("link")));
        // Deleted entries never wait in pending, so no completed name lies below the deleted-files
        // folder.
        EXPECT_TRUE(pending.Completed.filter(QStringLiteral("{All Deleted Files}")).isEmpty());
        // Folders come complete from the listing, so no completed name ends in a slash.
        for (const QString& name : pending.Completed)
            EXPECT_FALSE(name.endsWith(u'/')) << name.toStdString();
        // Without empty files, those are refused once their inodes tell.
        EXPECT_EQ(pending.Refused.contains(QStringLiteral("empty")), !(c.Flags & TVX_UPDATE_EMPTY_FILES));
    }
}

// Only DeletedImage has gone.txt removed; keep.txt stays live beside it.
TEST_F(ExtSnapshot, RemovedEntryOfAFreedInodeIsListedAsDeleted) {
    TSnapMap snap;
    QString error;
    ASSERT_TRUE(SnapshotOf(Library.Table(), GFixture->DeletedImage, snap, &error)) << error.toStdString();
    EXPECT_FALSE(snap.count(QStringLiteral("gone.txt")));
    EXPECT_TRUE(snap.count(QStringLiteral("keep.txt")));
    // A deleted file shows up below a virtual folder, under the path it last had.
    const QString deleted = QStringLiteral("{All Deleted Files}/gone.txt");
    ASSERT_TRUE(snap.count(deleted));
    EXPECT_EQ(snap[deleted].Flags & TVX_RECORD_DELETED, TVX_RECORD_DELETED);
    // The virtual folder is marked as such, apart from the deleted flag of its files.
    EXPECT_EQ(snap[QStringLiteral("{All Deleted Files}/")].Flags & TVX_RECORD_VIRTUAL, TVX_RECORD_VIRTUAL);
    // Names whose inodes are still in use (renames, other links) are not deleted files.
    for (const auto& [name, entry] : snap)
        if (name.startsWith(QStringLiteral("{All Deleted Files}/")) && name != deleted &&
            name != QStringLiteral("{All Deleted Files}/"))
            ADD_FAILURE() << "unexpected deleted entry " << name.toStdString();
}

// Builds its own small image, so that deleted files share a name, lie at different depths, and sit
// inside a folder that is deleted too.
TEST_F(ExtSnapshot, DeletedNamesKeepTheirFolders) {
    TTempTree tree;
    // Each file holds the 5 bytes "12345", the size checked on the deleted records.
    for (const char* name : {"one/same.txt", "two/same.txt", "keep/sub/z.txt", "keep/stay.txt", "gonedir/inner.txt"})
        tree.CreateFile(QStringLiteral("src/") + QString::fromLatin1(name), "12345");
    const QString image = tree.Path(QStringLiteral("paths.img"));
    QString log;
    ASSERT_TRUE(MakeExtImage(tree.Path(QStringLiteral("src/")), image, 8, QString(), &log)) << log.toStdString();
    // debugfs runs the lines in order; gonedir can be removed only after inner.txt has emptied it.
    const QString commands = tree.CreateFile(QStringLiteral("commands"),
                                             "rm /one/same.txt\nrm /two/same.txt\nrm /keep/sub/z.txt\n"
                                             "rm /gonedir/inner.txt\nrmdir /gonedir\n");
    ASSERT_TRUE(RunTool(FindTool(QStringLiteral("debugfs")), {QStringLiteral("-w"), QStringLiteral("-f"), commands, image},
                        &log))
        << log.toStdString();
    TSnapMap snap;
    QString error;
    ASSERT_TRUE(SnapshotOf(Library.Table(), image, snap, &error)) << error.toStdString();

    const QString deleted = QStringLiteral("{All Deleted Files}/");
    // Two deleted files of one name stay apart, each below its folder's path;
    // a deleted folder keeps its deleted files.
    for (const char* name : {"one/same.txt", "two/same.txt", "keep/sub/z.txt", "gonedir/", "gonedir/inner.txt"}) {
        const QString path = deleted + QString::fromLatin1(name);
        ASSERT_TRUE(snap.count(path)) << name;
        EXPECT_EQ(snap[path].Flags & TVX_RECORD_DELETED, TVX_RECORD_DELETED) << name;
        EXPECT_EQ(snap[path].Flags & TVX_RECORD_NOT_LISTED, 0u) << name;
        if (!path.endsWith(u'/')) {
            EXPECT_EQ(snap[path].Size, 5u) << name;
        }
    }
    // The live folders on the way hold the tree only: they are listed where they live.
    for (const char* name : {"one/", "two/", "keep/", "keep/sub/"}) {
        const QString path = deleted + QString::fromLatin1(name);
        ASSERT_TRUE(snap.count(path)) << name;
        EXPECT_EQ(snap[path].Flags & TVX_RECORD_NOT_LISTED, TVX_RECORD_NOT_LISTED) << name;
        EXPECT_TRUE(snap.count(QString::fromLatin1(name))) << name;
    }
    // The two same.txt files must not be merged into one entry at the top of the virtual folder.
    EXPECT_FALSE(snap.count(deleted + QStringLiteral("same.txt")));
    // stay.txt was never removed, so it exists only at its live path.
    EXPECT_FALSE(snap.count(deleted + QStringLiteral("keep/stay.txt")));
    EXPECT_TRUE(snap.count(QStringLiteral("keep/stay.txt")));
}

// Returning 0 to a stop query lets the snapshot run on; every other command gets -1.
TEST_F(ExtSnapshot, ProgressRunsInPhasesAndAStopFreesTheTree) {
    std::vector<int> values;
    int messages = 0;
    int stopQueries = 0;
    TSnapMap snap;
    ASSERT_TRUE(
        SnapshotOf(Library.Table(), GFixture->Image, snap, nullptr,
                   TVX_UPDATE_LIST | TVX_UPDATE_EMPTY_FILES | TVX_UPDATE_FOLDERS,
                   [&](std::int32_t aCmd, const char16_t* aMessage, std::int32_t aProgress) -> LONGBOOL {
                       if (aCmd == TVX_CMD_PROGRESS)
                           values.push_back(aProgress);
                       if (aCmd == TVX_CMD_STOP_QUERY)
                           ++stopQueries;
                       if (aMessage)
                           ++messages;
                       return aCmd == TVX_CMD_STOP_QUERY ? 0 : -1;
                   }));
    ASSERT_FALSE(values.empty());
    // Progress runs from 0 up to 1000, rising at each step.
    EXPECT_EQ(values.front(), 0);
    EXPECT_EQ(values.back(), 1000);
    for (std::size_t i = 1; i < values.size(); ++i)
        EXPECT_LT(values[i - 1], values[i]) << "progress is sent only when it changes, and never goes back";
    EXPECT_GE(messages, 2);
    EXPECT_GE(stopQueries, 1);

    // Stops at the first, second or third stop query, so the snapshot is cut off at different
    // points.
    for (const int stopAt : {1, 2, 3}) {
        int queries = 0;
        TSnapMap partial;
        QString error;
        EXPECT_FALSE(SnapshotOf(Library.Table(), GFixture->Image, partial, &error,
                                TVX_UPDATE_LIST | TVX_UPDATE_EMPTY_FILES | TVX_UPDATE_FOLDERS,
                                [&](std::int32_t aCmd, const char16_t*, std::int32_t) -> LONGBOOL {
                                    // Returns -1, meaning stop, once the query count reaches
                                    // stopAt; before that it returns 0.
                                    return aCmd == TVX_CMD_STOP_QUERY && ++queries >= stopAt ? -1 : 0;
                                }));
        // A stopped snapshot fails and hands back no partial map.
        EXPECT_TRUE(partial.empty());
        EXPECT_EQ(Library.Table()->ErrorID, std::uint32_t(TVX_ERROR_STOPPED)) << error.toStdString();
    }
}

TEST_F(ExtSnapshot, DamagedImagesGiveTheSameSnapshotEveryTime) {
    // Damaged images found by fuzzing: a name leading to an inode that cannot
    // be read, and folders sharing blocks. A failed read, or walking such a
    // folder, once left the library's cached copy of another inode spoilt, so
    // a later snapshot of the open volume lost its root.
    for (const char* name : {"failed-inode-read.img", "cross-linked-folders.img"}) {
        // The images sit in the fuzz corpus next to the source folder of the tests.
        const QString image = QStringLiteral(QT_TESTCASE_SOURCEDIR "/../fuzz/corpus/ExtImage/") + QLatin1String(name);
        SCOPED_TRACE(name);
        ASSERT_TRUE(QFile::exists(image));
        PUNDELETE_EXPORT_TABLE t = Library.Table();
        // One volume stays open for all four snapshots, so state cached in the library from one
        // snapshot carries into the next.
        void* volume = t->NewVolume();
        ASSERT_TRUE(t->OpenVolume(volume, reinterpret_cast<const char16_t*>(image.utf16())))
            << LibraryErrorText(t).toStdString();
        std::vector<TSnapMap> snaps;
        std::vector<QString> errors;
        for (int i = 0; i < 4; ++i) {
            void* snapshot = t->NewSnapshot(volume);
            PTVX_ENTRY root = nullptr;
            // Names first, then every record at once (which may fail), twice over.
            const std::uint32_t names = i % 2 == 0 ? TVX_UPDATE_NAMES_ONLY : 0;
            const bool ok = t->UpdateCompactSnapshot(
                snapshot, TVX_UPDATE_LIST | TVX_UPDATE_EMPTY_FILES | TVX_UPDATE_FOLDERS | names, &root, nullptr,
                nullptr);
            // A failure is recorded as its error text rather than failing the test, since a full
            // read of a damaged image may fail.
            errors.push_back(ok ? QString() : LibraryErrorText(t));
            TSnapMap snap;
            if (root)
                FlattenSnapshot(root, snap);
            snaps.push_back(snap);
            t->FreeSnapshot(snapshot);
        }
        // The first names-only run must succeed and find records; later runs need only repeat
        // their own kind.
        EXPECT_TRUE(errors[0].isEmpty()) << errors[0].toStdString();
        EXPECT_FALSE(snaps[0].empty());
        EXPECT_EQ(errors[2], errors[0]);
        EXPECT_EQ(errors[3], errors[1]);
        EXPECT_EQ(snaps[2], snaps[0]);
        EXPECT_EQ(snaps[3], snaps[1]);
        t->CloseVolume(volume);
        t->FreeVolume(volume);
    }
}

// Each case must fail; when Error is 0 any nonzero error ID is accepted.
TEST_F(ExtSnapshot, BadVolumesFailWithAnError) {
    TTempTree tree;
    // 4 << 20 = 4194304 zero bytes: large enough to read, yet with no file system signature.
    const QString zeros = tree.CreateFile(QStringLiteral("zeros.img"), QByteArray(4 << 20, '\0'));
    QFile whole(GFixture->Image);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    // The first 96 KiB of the good image keep its start but lose the rest.
    const QString truncated = tree.CreateFile(QStringLiteral("truncated.img"), whole.read(96 * 1024));
    const QString tiny = tree.CreateFile(QStringLiteral("tiny.img"), "ab");
    struct TCase {
        QString Path;
        std::uint32_t Error;
    } cases[] = {
        {tree.Path(QStringLiteral("missing.img")), TVX_ERROR_NO_VOLUME},
        {tree.Root(), TVX_ERROR_NO_VOLUME}, // a folder that is no mount
        {zeros, TVX_ERROR_UNKNOWN_FILE_SYSTEM},
        {tiny, TVX_ERROR_UNKNOWN_FILE_SYSTEM},
        {truncated, 0}, // damaged: any error will do
        {QString(), TVX_ERROR_NO_VOLUME},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        TSnapMap snap;
        QString error;
        EXPECT_FALSE(SnapshotOf(Library.Table(), c.Path, snap, &error));
        // Either way the library must also give an error text.
        if (c.Error)
            EXPECT_EQ(Library.Table()->ErrorID, c.Error) << error.toStdString();
        else
            EXPECT_NE(Library.Table()->ErrorID, 0u);
        EXPECT_FALSE(QString::fromUtf16(Library.Table()->ErrorStr).isEmpty());
    }
}

// Works on a copy, so the shared image keeps its tree.
TEST_F(ExtSnapshot, AFolderLinkedBelowItselfIsListedOnce) {
    TTempTree tree;
    const QString image = tree.Path(QStringLiteral("loop.img"));
    ASSERT_TRUE(QFile::copy(GFixture->Image, image));
    // A hard link of a folder inside its own subfolder: a circle, as only damage makes one.
    QString log;
    ASSERT_TRUE(RunTool(
        FindTool(QStringLiteral("debugfs")),
        {QStringLiteral("-w"), QStringLiteral("-R"), QStringLiteral("ln /deep/a /deep/a/b/back"), image},
        &log))
        << log.toStdString();
    // The loop must be cut both in names-only listing and in a full read.
    for (const std::uint32_t names : {0u, std::uint32_t(TVX_UPDATE_NAMES_ONLY)}) {
        SCOPED_TRACE(names);
        TSnapMap snap;
        QString error;
        ASSERT_TRUE(SnapshotOf(Library.Table(), image, snap, &error,
                               TVX_UPDATE_LIST | TVX_UPDATE_EMPTY_FILES | TVX_UPDATE_FOLDERS | names))
            << error.toStdString();
        EXPECT_TRUE(snap.count(QStringLiteral("deep/a/b/leaf.txt")));
        // The back link is left out under either key, as a folder and as a file.
        EXPECT_FALSE(snap.count(QStringLiteral("deep/a/b/back/")));
        EXPECT_FALSE(snap.count(QStringLiteral("deep/a/b/back")));
    }
}

// Runs the snapshot in a child process that has dropped its rights, so the owner-only image cannot
// be opened.
TEST_F(ExtSnapshot, AnImageTheUserMayNotReadFailsWithAccessDenied) {
    TTempTree tree;
    const QString image = tree.Path(QStringLiteral("private.img"));
    ASSERT_TRUE(QFile::copy(GFixture->Image, image));
    // 0600 gives read access to the owner only.
    chmod(EncodeFileName(image).constData(), 0600);
    const auto lines = RunInChild([&](QStringList& aLines) {
        if (!BecomeUnprivileged())
            return false;
        TSnapMap snap;
        // The child sends back the result of SnapshotOf as a number, then ErrorID and SysErrorID.
        aLines << QString::number(SnapshotOf(Library.Table(), image, snap));
        aLines << QStringLiteral("%1 %2").arg(Library.Table()->ErrorID).arg(Library.Table()->SysErrorID);
        return true;
    });
    // No lines means the child could not drop its rights, so the test is skipped.
    if (!lines)
        GTEST_SKIP() << "cannot drop rights here";
    // 0 is the failed SnapshotOf, followed by the library's error ID and the system error ID.
    EXPECT_EQ(lines->join(u' ').toStdString(), "0 14 5");
}

// Times count in ticks of 100 ns, from a start that lies Epoch1970 ticks before 1970.
TEST(VolumeLibrary, ExtTimesDecodeEpochBitsAndNanoseconds) {
    constexpr std::uint64_t Tick = 10000000u;
    constexpr std::uint64_t Epoch1970 = 11644473600ull * Tick;
    struct TCase {
        std::uint32_t Seconds;
        std::uint32_t Extra;
        bool HasExtra;
        std::uint64_t Expected;
    } cases[] = {
        {0, 0, false, Epoch1970},
        {1700000000u, 123456789u << 2, true, Epoch1970 + 1700000000ull * Tick + 1234567},
        {1700000000u, 123456789u << 2, false, Epoch1970 + 1700000000ull * Tick}, // no extra field
        {0x80000000u, 0, true, Epoch1970 - 0x80000000ull * Tick},                // 1901
        {0x80000000u, 1, true, Epoch1970 + 0x80000000ull * Tick},                // 2038 with epoch bit
        {0xFFFFFFFFu, 3, true, Epoch1970 + 0x2FFFFFFFFull * Tick},               // -1 s plus three epochs
        {0, 0xFFFFFFFCu, true, Epoch1970}, // nanoseconds out of range are dropped
    };
    for (const TCase& c : cases)
        EXPECT_EQ(volume::ExtFileTime(c.Seconds, c.Extra, c.HasExtra), c.Expected)
            << c.Seconds << " " << c.Extra;
}

TEST(VolumeLibrary, BadHandlesAndUnservedSlotsFailClearly) {
    TTvxLibrary library;
    PUNDELETE_EXPORT_TABLE t = library.Table();
    ASSERT_NE(t, nullptr);
    // Reads the table as an array of pointers and checks that its first 23 slots are filled.
    const void* const* slots = reinterpret_cast<const void* const*>(t);
    for (int i = 0; i < 23; ++i)
        EXPECT_NE(slots[i], nullptr) << "slot " << i;

    int bogusTarget = 0;
    // Points at an int, not at a volume, so every call below must spot a bad handle rather than
    // use it.
    void* bogus = &bogusTarget;
    EXPECT_FALSE(t->OpenVolume(bogus, u"/"));
    EXPECT_EQ(t->ErrorID, std::uint32_t(TVX_ERROR_BAD_HANDLE));
    EXPECT_EQ(t->NewSnapshot(bogus), nullptr);
    // root starts non-null, so the test can see that the failed update resets it.
    PFILE_RECORD root = reinterpret_cast<PFILE_RECORD>(bogus);
    EXPECT_FALSE(t->UpdateSnapshot(bogus, TVX_UPDATE_LIST, &root, nullptr, nullptr, nullptr));
    EXPECT_EQ(root, nullptr);
    EXPECT_EQ(t->GetVolumeClusterSize(bogus), 0);
    ASSERT_NE(t->ReadRecordDetails, nullptr);
    EXPECT_FALSE(t->ReadRecordDetails(bogus, root));
    EXPECT_EQ(t->ErrorID, std::uint32_t(TVX_ERROR_BAD_HANDLE));
    t->FreeSnapshot(bogus);
    t->CloseVolume(bogus);
    t->FreeVolume(bogus);
    t->FreeVolume(nullptr);

    // count starts at 7 and must come back as 0 from the unsupported call.
    std::uint16_t count = 7;
    std::uint32_t last = 0;
    EXPECT_EQ(t->ListVolumes(&count, &last), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(t->ErrorID, std::uint32_t(TVX_ERROR_NOT_SUPPORTED));
    EXPECT_EQ(t->NewStreamReader(nullptr, nullptr), nullptr);
    EXPECT_FALSE(t->ReadVolumeClusters(nullptr, nullptr, 0, 1));
    std::uint32_t id = 0;
    char16_t* text = nullptr;
    // GetError returns the last error, which is that of ReadVolumeClusters; its text names that
    // function.
    t->GetError(&id, &text);
    EXPECT_EQ(id, std::uint32_t(TVX_ERROR_NOT_SUPPORTED));
    EXPECT_TRUE(QString::fromUtf16(text).contains(QStringLiteral("ReadVolumeClusters")));

    // A volume that never opened makes snapshots that fail.
    void* volume = t->NewVolume();
    void* snapshot = t->NewSnapshot(volume);
    EXPECT_FALSE(t->UpdateSnapshot(snapshot, TVX_UPDATE_LIST, &root, nullptr, nullptr, nullptr));
    EXPECT_EQ(t->ErrorID, std::uint32_t(TVX_ERROR_NOT_OPEN));
    // After this the snapshot handle is stale, and using it must fail as a bad handle, not as a
    // volume that is not open.
    t->FreeVolume(volume); // takes its snapshots along
    EXPECT_FALSE(t->UpdateSnapshot(snapshot, TVX_UPDATE_LIST, &root, nullptr, nullptr, nullptr));
    EXPECT_EQ(t->ErrorID, std::uint32_t(TVX_ERROR_BAD_HANDLE));
}

// Loading and unloading the library while libcom_err stays loaded must leave nothing of the
// library in it.
TEST_F(ExtSnapshot, LoadsAndUnloadsBesideLibcomErr) {
    // The host has libcom_err loaded (Qt Network brings it); a library that
    // registered its error table and was unloaded would leave it dangling.
    void* comErr = dlopen("libcom_err.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!comErr)
        GTEST_SKIP() << "libcom_err is not installed";
    using TErrorMessage = const char* (*)(long);
    // error_message is looked up at run time, because libcom_err is opened here rather than
    // linked.
    auto errorMessage = reinterpret_cast<TErrorMessage>(dlsym(comErr, "error_message"));
    ASSERT_NE(errorMessage, nullptr);
    // Twelve rounds of loading and unloading, each with one good snapshot and one failed one, so
    // error paths run too.
    for (int round = 0; round < 12; ++round) {
        TTvxLibrary library;
        TSnapMap snap;
        ASSERT_TRUE(SnapshotOf(library.Table(), GFixture->Image, snap));
        TSnapMap none;
        EXPECT_FALSE(SnapshotOf(library.Table(), QStringLiteral("/nonexistent/volume.img"), none));
    }
    // The ext2 error codes have no registered table: an unknown-code text.
    const char* text = errorMessage(2133571347L);
    ASSERT_NE(text, nullptr);
    // Matching "nknown" accepts the word with either a capital or a small first letter.
    EXPECT_NE(std::string(text).find("nknown"), std::string::npos) << text;
    // Closing libcom_err only drops this test's reference; the host keeps its own copy loaded.
    dlclose(comErr);
}

} // namespace
} // namespace trawlex::test
