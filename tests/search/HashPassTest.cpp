/*
 * Tests for the hashing pass: digest texts and size weights, whole-file hashing in 1 MiB chunks,
 * and CalcHashes, which fills each row's Hash, counts equal values in Run.HashValues() and sets
 * CachedIsDupe. Each test builds rows on disk and in List through the TPassTest helpers, runs a
 * pass, then checks the rows' hashes, marks, counts and shading. Sink records pumps, progress and
 * statuses, and can abort or throw at a pump to drive the pass's failure paths. Helpers read
 * /proc/self to prove that files were closed and that few read calls were made, and a scoped guard
 * lowers the descriptor limit.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <stdexcept>

#include <QDir>
#include <QFile>

#include "PassFixture.h"
#include "common/Printers.h"
#include "core/Messages.h"

using namespace trawlex;
using namespace trawlex::test;

namespace {

using HashPassTest = TPassTest;

// The descriptors this process holds open on a file.
int OpenDescriptorsOn(const QString& aName) {
    // Matching is by device and inode, not by path, so a descriptor counts wherever it was opened
    // from; -1 means the file itself cannot be stat'ed, for example when it is missing.
    struct stat target;
    if (::stat(EncodeFileName(aName).constData(), &target) != 0)
        return -1;
    int count = 0;
    // Each entry of /proc/self/fd is a link to an open file, and stat follows it to the file
    // itself.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // QDir::System also lists entries that are not regular files, such as descriptors on pipes,
    // sockets or devices.
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System)) {
        struct stat st;
        if (::stat(QByteArray("/proc/self/fd/") + fd.toLatin1(), &st) == 0 && st.st_dev == target.st_dev &&
            st.st_ino == target.st_ino)
            ++count;
    }
    return count;
}

// The descriptors this process holds open.
int OpenDescriptors() {
    // Any descriptor that listing itself needs is the same on each call, so before and after
    // counts still compare equal.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// Lowers the soft limit of open descriptors for a scope.
class TDescriptorLimit {
public:
    // Only the soft limit is lowered; the hard limit and the saved pair are kept so the destructor
    // can restore them.
    explicit TDescriptorLimit(rlim_t aLimit) {
        ::getrlimit(RLIMIT_NOFILE, &FSaved);
        rlimit lowered = FSaved;
        lowered.rlim_cur = aLimit;
        // Tests assert on Lowered before they rely on the lower limit.
        Lowered = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    // Restores the saved limits when the scope ends, including when an assertion returns early
    // from it.
    ~TDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &FSaved); }
    // Copies are deleted so the saved limits are restored exactly once.
    TDescriptorLimit(const TDescriptorLimit&) = delete;
    TDescriptorLimit& operator=(const TDescriptorLimit&) = delete;
    bool Lowered = false;

private:
    rlimit FSaved{};
};

// The read calls this process has made so far.
std::int64_t ReadCalls() {
    // syscr in /proc/self/io counts the read system calls made so far; -1 lets callers assert the
    // file was available.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("syscr: "))
            return line.mid(7).toLongLong();
    return -1;
}

// Deterministic contents of any size: 7*i alone repeats every 256 bytes, and i >> 11 adds one more
// for each 2 KiB, so byte 0 is aSeed while byte 2048 is aSeed + 1. Different seeds give different
// contents of the same size.
QByteArray Pattern(qsizetype aSize, char aSeed) {
    QByteArray bytes(aSize, Qt::Uninitialized);
    for (qsizetype i = 0; i < aSize; ++i)
        bytes[i] = char(aSeed + i * 7 + (i >> 11));
    return bytes;
}

// The weight table shows whole MiB with a floor of 1: sizes up to 2 MiB - 1 weigh 1, 2 MiB weighs
// 2, and 3 GiB weighs 3072; zero and negative sizes also weigh 1.
TEST(HashTexts, WeightsAndDigestsAsPublished) {
    const struct {
        std::int64_t Size;
        int Weight;
    } weights[] = {{-5, 1},      {0, 1},
                   {1, 1},       {(1 << 20) - 1, 1},
                   {1 << 20, 1}, {(2 << 20) - 1, 1},
                   {2 << 20, 2}, {std::int64_t(3) << 30, 3072}};
    for (const auto& w : weights)
        EXPECT_EQ(HashWeight(w.Size), w.Weight) << w.Size;

    const struct {
        QByteArray Input;
        THashTypes Type;
        const char* Text;
    } digests[] = {
        {"", EHT_MD5, "D41D8CD98F00B204E9800998ECF8427E"},
        {"abc", EHT_MD5, "900150983CD24FB0D6963F7D28E17F72"},
        {"", EHT_SHA2, "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
        {"abc", EHT_SHA2, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        // Every type but SHA-256 is MD5.
        {"abc", EHT_None, "900150983CD24FB0D6963F7D28E17F72"},
    };
    // One hasher serves every case, so each Init has to start a fresh digest.
    THasher hasher;
    for (const auto& d : digests) {
        ASSERT_TRUE(hasher.Init(d.Type));
        hasher.Update(d.Input.constData(), std::size_t(d.Input.size()));
        // Final gives the digest as upper-case hex text.
        EXPECT_EQ(hasher.Final(), QLatin1String(d.Text)) << d.Input.constData() << " " << d.Type;
    }
}

TEST_F(HashPassTest, HashFileReadsWholeFilesInChunks) {
    // Sizes around the chunk size, hashed against an independent implementation.
    for (const qsizetype size :
         {qsizetype(0), qsizetype(1), qsizetype(1 << 20), qsizetype((1 << 20) + 1), qsizetype(5 << 19)}) {
        // Sizes are 0, 1, exactly 1 MiB, one byte over 1 MiB, and 2.5 MiB, so chunk boundaries are
        // hit on and off.
        const QByteArray content = Pattern(size, 'a');
        const QString name = Tree.CreateFile(QStringLiteral("f%1").arg(size), content);
        for (const THashTypes type : {EHT_MD5, EHT_SHA2}) {
            // The pump count is taken before hashing so only this call's pumps are compared.
            const int pumps = Sink.Pumps;
            EXPECT_EQ(Hashes.HashFile(type, name), Digest(content, type)) << size;
            // The abort is tested before every chunk of 1 MiB.
            EXPECT_EQ(Sink.Pumps - pumps, (size + (1 << 20) - 1) >> 20) << size;
            // No descriptor may stay open on the file once HashFile returns.
            EXPECT_EQ(OpenDescriptorsOn(name), 0);
        }
    }
    // A missing file and a directory both give an empty text.
    EXPECT_EQ(Hashes.HashFile(EHT_MD5, Tree.Path(QStringLiteral("missing"))), QString());
    EXPECT_EQ(Hashes.HashFile(EHT_MD5, Tree.CreateDir(QStringLiteral("dir"))), QString());
}

TEST_F(HashPassTest, EqualContentsAreCountedAndShaded) {
    TTreeData* a = AddFile(QStringLiteral("a"), "same");
    TTreeData* folder = AddFolder(QStringLiteral("sub"));
    TTreeData* b = AddFile(QStringLiteral("b"), "same");
    TTreeData* c = AddFile(QStringLiteral("c"), "other");
    TTreeData* empty = AddFile(QStringLiteral("empty"), "");
    // A row whose path was never created; its stale duplicate mark shows that the pass resets it.
    TTreeData* gone = AddRow(Tree.Path(QStringLiteral("gone")), 10);
    gone->CachedIsDupe = EDupe_Yes;

    // With the third argument false every row is hashed, not only rows of repeated sizes.
    Hashes.CalcHashes(false, EHT_MD5, false);

    const QString same = Digest("same", EHT_MD5);
    EXPECT_EQ(a->Hash, same);
    EXPECT_EQ(b->Hash, same);
    EXPECT_EQ(c->Hash, Digest("other", EHT_MD5));
    EXPECT_EQ(empty->Hash, Digest("", EHT_MD5)); // the digest of empty input
    // Folders get SNotAvailable and are never duplicates.
    EXPECT_EQ(folder->Hash, SNotAvailable);
    EXPECT_EQ(folder->CachedIsDupe, EDupe_No);
    EXPECT_EQ(gone->Hash, SNotAvailable); // no message, no hash
    EXPECT_EQ(gone->CachedIsDupe, EDupe_No);
    EXPECT_EQ(Count(same), 2);
    EXPECT_EQ(Count(c->Hash), 1);
    // Three distinct values: "same", "other" and the empty digest; the folder and the missing row
    // add none.
    EXPECT_EQ(Run.HashValues().Count(), 3);
    // The first of a group is settled when the list takes the counts: both are duplicates.
    EXPECT_EQ(a->CachedIsDupe, EDupe_Yes);
    EXPECT_EQ(b->CachedIsDupe, EDupe_Yes);
    EXPECT_EQ(c->CachedIsDupe, EDupe_No);
    // Rows 0 and 2 are a and b, shaded as duplicates; row 3 is c, alone in its content.
    EXPECT_EQ(List.RowShade(0), TRowShade::Light);
    EXPECT_EQ(List.RowShade(2), TRowShade::Light);
    EXPECT_EQ(List.RowShade(3), TRowShade::Normal);
    // Progress counts every row's weight, folders included.
    EXPECT_EQ(Sink.ProgressMax(), 6);
}

TEST_F(HashPassTest, FirstOfAGroupIsUnknownUntilSettled) {
    // Without the list reading the counts the pass leaves the first of a group open.
    List.SetHashValues(nullptr);
    TTreeData* a = AddFile(QStringLiteral("a"), "x");
    TTreeData* b = AddFile(QStringLiteral("b"), "x");
    Hashes.CalcHashes(false, EHT_SHA2, false);
    EXPECT_EQ(a->CachedIsDupe, EDupe_DontKnow);
    // b is seen after a with the same value, so the pass itself can mark it.
    EXPECT_EQ(b->CachedIsDupe, EDupe_Yes);
    // A SHA-256 digest is 32 bytes, which is 64 hex characters.
    EXPECT_EQ(a->Hash.size(), 64);
}

TEST_F(HashPassTest, DuplicatesOnlyOpensOnlyFilesOfRepeatedSizes) {
    const struct {
        const char* Name;
        QByteArray Content;
        bool Hashed;
    } files[] = {
        {"ten1", "0123456789", true},
        {"ten2", "abcdefghij", true},
        {"twenty", "01234567890123456789", false},
        {"empty", "", true}, // the folder below has size 0 too
    };
    for (const auto& f : files)
        AddFile(QLatin1String(f.Name), f.Content);
    AddFolder(QStringLiteral("folder"));
    // With the third argument true only rows whose size occurs more than once are opened: "twenty"
    // is alone at 20 bytes and stays unhashed.
    Hashes.CalcHashes(false, EHT_MD5, true);
    for (int i = 0; i < 4; ++i) {
        const auto& f = files[i];
        EXPECT_EQ(List.RowData(i)->Hash, f.Hashed ? Digest(f.Content, EHT_MD5) : SNotAvailable) << f.Name;
    }
    // Row 4 is the folder, which is not hashed even though it shares size 0 with "empty".
    EXPECT_EQ(List.RowData(4)->Hash, SNotAvailable);

    // Without a folder of size 0 the empty file's size is unique.
    List.Clear();
    Run.HashValues().Clear();
    // Without content AddFile reuses the file already on disk from the first case.
    TTreeData* empty = AddFile(QStringLiteral("empty"));
    AddFile(QStringLiteral("ten1"));
    Hashes.CalcHashes(false, EHT_MD5, true);
    // Size 0 and size 10 each occur once here, so neither file is opened.
    EXPECT_EQ(empty->Hash, SNotAvailable);
}

TEST_F(HashPassTest, EmptyFilesAreGroupedWithoutBeingRead) {
    std::vector<TTreeData*> rows;
    for (int i = 0; i < 300; ++i)
        rows.push_back(AddFile(QStringLiteral("d%1/e%2").arg(i % 4).arg(i), QByteArray()));
    const QString nothing = Digest(QByteArray(), EHT_SHA2);
    for (const int threads : {1, 4})
        for (const bool uniquesGo : {false, true}) {
            SCOPED_TRACE(testing::Message() << threads << " threads" << (uniquesGo ? ", uniques go" : ""));
            Hashes.SetHashThreads(threads);
            Run.HashValues().Clear();
            // Descriptors and read calls are sampled just before the pass so only its own use is
            // measured.
            const int descriptors = OpenDescriptors();
            const std::int64_t before = ReadCalls();
            ASSERT_GE(before, 0);
            Hashes.CalcHashes(false, EHT_SHA2, true, uniquesGo);
            // A few reads of the test's own are allowed, none per file.
            EXPECT_LT(ReadCalls() - before, 10);
            // Every descriptor the pass opened is closed again.
            EXPECT_EQ(OpenDescriptors(), descriptors);
            EXPECT_EQ(Count(nothing), 300);
            for (TTreeData* data : rows)
                ASSERT_EQ(data->Hash, nothing);
            // The first row is not proven unique; whether it ends up Yes or still open depends on
            // the list settling it.
            EXPECT_NE(rows[0]->CachedIsDupe, EDupe_No);
            EXPECT_EQ(rows[299]->CachedIsDupe, EDupe_Yes);
        }
}

TEST_F(HashPassTest, SmallFilesOfRepeatedSizesAreReadOnce) {
    // Files no larger than the blocks looked at on each end: the look reads
    // them whole and its digest is their hash, whatever the size of their set.
    const QByteArray contents[] = {Pattern(3000, 'a'), Pattern(3000, 'b'), Pattern(8192, 'c'),
                                   Pattern(8192, 'd'), Pattern(1, 'e')};
    // The content of each row: sets of all sizes, and files alone in their contents.
    const int kinds[] = {0, 1, 0, 2, 0, 3, 2, 4, 0, 2, 0, 4, 0, 0, 0, 0,
                         2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 4};
    // How many rows have each content in kinds: 21, 2, 4, 1 and 3. Kind 3 is alone, but its size
    // 8192 is shared with kind 2, so it is still looked at.
    const int counts[] = {21, 2, 4, 1, 3};
    std::vector<TTreeData*> rows;
    for (std::size_t i = 0; i < std::size(kinds); ++i)
        rows.push_back(AddFile(QStringLiteral("d%1/f%2").arg(i % 3).arg(i), contents[kinds[i]]));
    for (const int threads : {1, 4})
        for (const THashTypes type : {EHT_MD5, EHT_SHA2}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, type " << type);
            Hashes.SetHashThreads(threads);
            Run.HashValues().Clear();
            // Hashes and marks are reset so each round starts as if the rows were fresh.
            for (TTreeData* data : rows) {
                data->Hash.clear();
                data->CachedIsDupe = EDupe_DontKnow;
            }
            const std::int64_t before = ReadCalls();
            ASSERT_GE(before, 0);
            Hashes.CalcHashes(false, type, true, true);
            // A few reads of the test's own are allowed besides one per file.
            EXPECT_LT(ReadCalls() - before, std::int64_t(std::size(kinds)) + 10);
            for (std::size_t i = 0; i < std::size(kinds); ++i) {
                const int kind = kinds[i];
                SCOPED_TRACE(rows[i]->Filename.toStdString());
                // Only kind 3 has a count of 1.
                if (counts[kind] == 1) {
                    // Proven unique by the look: no hash, and the caller removes it.
                    EXPECT_EQ(rows[i]->Hash, QString());
                    EXPECT_EQ(rows[i]->CachedIsDupe, EDupe_No);
                    continue;
                }
                ASSERT_EQ(rows[i]->Hash, Digest(contents[kind], type));
                EXPECT_EQ(Count(rows[i]->Hash), counts[kind]);
            }
            // Row 2 is one of the 21 rows of kind 0.
            EXPECT_EQ(rows[2]->CachedIsDupe, EDupe_Yes);
            // A file proven unique is not a read failure, so no notice is given.
            EXPECT_EQ(Messages.Notices, QStringList());
        }
}

TEST_F(HashPassTest, SpecialFilesAreNeverOpened) {
    // Opening a FIFO for reading would block this test for ever. The walk
    // marks such entries as system ones; the last FIFO took the place of a
    // regular file after the walk.
    TTreeData* fifo = AddRow(MakeFifo(QStringLiteral("fifo")), 0, FILE_ATTRIBUTE_SYSTEM);
    TTreeData* socket = AddRow(MakeSocket(QStringLiteral("sock")), 0, FILE_ATTRIBUTE_SYSTEM);
    TTreeData* device = AddRow(QStringLiteral("/dev/null"), 0, FILE_ATTRIBUTE_SYSTEM);
    // A symlink to the FIFO without the system attribute: the pass has to find out for itself what
    // it points to.
    TTreeData* link =
        AddRow(Tree.CreateSymlink(QStringLiteral("link"), Tree.Path(QStringLiteral("fifo"))), 0);
    // A FIFO without the system attribute, like a regular file replaced after the walk.
    TTreeData* since = AddRow(MakeFifo(QStringLiteral("since")), 0);
    AddFolder(QStringLiteral("folder")); // another row of size 0
    for (const int threads : {1, 4})
        for (const bool onlyDupes : {false, true}) {
            Hashes.SetHashThreads(threads);
            // onlyDupes sets both the duplicates-only and the uniques-go arguments, so the FIFO
            // rows are checked in every mode.
            Hashes.CalcHashes(false, EHT_SHA2, onlyDupes, onlyDupes);
            for (const TTreeData* data : {fifo, socket, device, link, since}) {
                EXPECT_EQ(data->Hash, SNotAvailable) << data->Filename.toStdString();
                EXPECT_EQ(data->CachedIsDupe, EDupe_No);
            }
        }
    // HashFile returns an empty text for a FIFO instead of blocking on it.
    EXPECT_EQ(Hashes.HashFile(EHT_MD5, fifo->Filename), QString());
    // No contents to read is no failure to tell.
    EXPECT_EQ(Messages.Notices, QStringList());
}

// A file that cannot be read gets "n/a", is never a duplicate, and is told
// once per pass with the system's reason, whichever way the pass reads.
TEST_F(HashPassTest, FilesThatCannotBeReadAreToldOnce) {
    const QByteArray same = "same";
    // a and b share the four-byte content "same".
    TTreeData* a = AddFile(QStringLiteral("a"), same);
    // Gone since the walk, and a folder now where the walk found a file;
    // both of a size the readable pair shares.
    const struct {
        QString Name;
        const char* Reason;
    } unreadable[] = {
        {Tree.Path(QStringLiteral("gone")), "No such file or directory"},
        {Tree.CreateDir(QStringLiteral("now a folder")), "Is a directory"},
    };
    std::vector<TTreeData*> bad;
    for (const auto& u : unreadable)
        bad.push_back(AddRow(u.Name, same.size()));
    TTreeData* b = AddFile(QStringLiteral("b"), same);
    // Of a size no other row has: never opened in duplicates-only mode.
    TTreeData* lone = AddRow(Tree.Path(QStringLiteral("lone")), 99);
    for (const int threads : {1, 4})
        for (const bool onlyDupes : {false, true}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, only duplicates " << onlyDupes);
            Messages.Notices.clear();
            Run.HashValues().Clear();
            Hashes.SetHashThreads(threads);
            // Notices and counts were cleared above, so each mode's notices can be matched
            // exactly.
            Hashes.CalcHashes(false, EHT_MD5, onlyDupes, onlyDupes);
            QStringList expected;
            for (std::size_t i = 0; i < bad.size(); ++i) {
                EXPECT_EQ(bad[i]->Hash, SNotAvailable);
                EXPECT_EQ(bad[i]->CachedIsDupe, EDupe_No);
                expected << QStringLiteral("The file \"%1\" could not be read: %2")
                                .arg(unreadable[i].Name, QLatin1String(unreadable[i].Reason));
            }
            // In full mode the lone row is opened as well and fails with its own reason.
            if (!onlyDupes)
                expected << QStringLiteral("The file \"%1\" could not be read: No such file or directory")
                                .arg(lone->Filename);
            // Notices come in row order, also with four threads.
            EXPECT_EQ(Messages.Notices, expected);
            EXPECT_EQ(a->Hash, Digest(same, EHT_MD5));
            EXPECT_EQ(b->CachedIsDupe, EDupe_Yes);
            // The unreadable rows do not join the pair's count.
            EXPECT_EQ(Count(a->Hash), 2);
        }
}

TEST_F(HashPassTest, HardLinksAreReadOnceAndAreDuplicates) {
    // 3 MiB, so one full read takes three chunks.
    const QByteArray content = Pattern(3 << 20, 'h');
    const QString first = Tree.CreateFile(QStringLiteral("first"), content);
    // "second" is a hard link to "first", one inode under two names.
    ASSERT_EQ(::link(EncodeFileName(first).constData(),
                     EncodeFileName(Tree.Path(QStringLiteral("second"))).constData()),
              0);
    // The copies have the same content on separate inodes, to compare against the linked pair.
    Tree.CreateFile(QStringLiteral("copy1"), content);
    Tree.CreateFile(QStringLiteral("copy2"), content);
    for (const char* name : {"first", "second"})
        AddFile(QLatin1String(name));
    // The first pass hashes the linked pair only.
    Hashes.CalcHashes(false, EHT_SHA2, false);
    // Sink.Pumps is taken to start at zero for this first pass.
    const int linkPumps = Sink.Pumps;

    List.Clear();
    Run.HashValues().Clear();
    for (const char* name : {"copy1", "copy2"})
        AddFile(QLatin1String(name));
    // Reset so the second figure counts only the copies' pass.
    Sink.Pumps = 0;
    Hashes.CalcHashes(false, EHT_SHA2, false);
    // Three chunks per file read, one abort test for the second name, one pump per row.
    EXPECT_EQ(linkPumps, 3 + 1 + 1 + 1);
    EXPECT_EQ(Sink.Pumps, 3 + 1 + 3 + 1);
    // The two copies have equal content, so they count as a pair.
    EXPECT_EQ(Count(Digest(content, EHT_SHA2)), 2);
}

TEST_F(HashPassTest, HardLinksReadAheadAreDuplicates) {
    Hashes.SetHashThreads(4);
    // Six more hard links to one 3 MiB file, seven names in all.
    const QString first = Tree.CreateFile(QStringLiteral("first"), Pattern(3 << 20, 'h'));
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(::link(EncodeFileName(first).constData(),
                         EncodeFileName(Tree.Path(QStringLiteral("link%1").arg(i))).constData()),
                  0);
    AddFile(QStringLiteral("other"), "o");
    // Links are added in reverse order, with "first" last, so rows reach the same inode in an
    // order unlike the link order.
    for (int i = 5; i >= 0; --i)
        AddFile(QStringLiteral("link%1").arg(i));
    AddFile(QStringLiteral("first"));
    Hashes.CalcHashes(false, EHT_MD5, false);
    const QString hash = Digest(Pattern(3 << 20, 'h'), EHT_MD5);
    // Every name of the inode counts, even with four threads reading ahead.
    EXPECT_EQ(Count(hash), 7);
    // Row 0 is "other"; rows 1 to 7 are the six links and then "first".
    EXPECT_EQ(List.RowData(0)->Hash, Digest("o", EHT_MD5));
    for (int i = 1; i < 8; ++i) {
        EXPECT_EQ(List.RowData(i)->Hash, hash) << i;
        EXPECT_EQ(List.RowData(i)->CachedIsDupe, EDupe_Yes);
    }
}

TEST_F(HashPassTest, AbortDuringAFileLeavesItsHashEmptyAndTheFileClosed) {
    const QByteArray big = Pattern(4 << 20, 'b');
    // A 4 MiB file between two small ones of equal content.
    TTreeData* before = AddFile(QStringLiteral("before"), "x");
    TTreeData* large = AddFile(QStringLiteral("large"), big);
    TTreeData* after = AddFile(QStringLiteral("after"), "x");
    // Old values on the later rows show what the abort clears and what it leaves.
    large->Hash = QStringLiteral("OLD");
    large->CachedIsDupe = EDupe_Yes;
    after->Hash = QStringLiteral("OLDER");
    after->CachedIsDupe = EDupe_DontKnow;
    int largeChunks = 0;
    Sink.AbortAtPump = [&] {
        // The second chunk of the large file.
        return Sink.ProgressPosition() >= 1 && ++largeChunks == 3;
    };
    // The pass runs inside RunAbortablePass so the abort requested at the pump takes effect.
    ASSERT_TRUE(Run.RunAbortablePass([&] {
        Hashes.CalcHashes(false, EHT_MD5, false);
        EXPECT_TRUE(Run.IsAborted());
    }));
    EXPECT_EQ(before->Hash, Digest("x", EHT_MD5));
    // The interrupted file loses its hash but keeps its old duplicate mark.
    EXPECT_EQ(large->Hash, QString());
    EXPECT_EQ(large->CachedIsDupe, EDupe_Yes);
    // The row after the abort is never visited and keeps its old value.
    EXPECT_EQ(after->Hash, QStringLiteral("OLDER"));
    // The file being read when the abort came is closed again.
    EXPECT_EQ(OpenDescriptorsOn(large->Filename), 0);
    EXPECT_EQ(Run.HashValues().Count(), 1); // only the rows visited
}

TEST_F(HashPassTest, AbortWhileReadingAheadLeavesWhatReadingInOrderLeaves) {
    Hashes.SetHashThreads(4);
    std::vector<TTreeData*> rows;
    for (int i = 0; i < 12; ++i) {
        // Twelve 2 MiB files with three contents repeating a, b, c.
        rows.push_back(AddFile(QStringLiteral("f%1").arg(i), Pattern(2 << 20, char('a' + i % 3))));
        rows.back()->Hash = QStringLiteral("OLD");
        rows.back()->CachedIsDupe = EDupe_Yes;
    }
    // The user aborts at the second pump after the third row got its hash,
    // which falls in the fourth row's turn.
    int after = 0;
    // The counter starts only once row 2's hash has changed.
    Sink.AbortAtPump = [&] { return rows[2]->Hash != QStringLiteral("OLD") && ++after == 2; };
    Hashes.CalcHashes(false, EHT_SHA2, false);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rows[std::size_t(i)]->Hash, Digest(Pattern(2 << 20, char('a' + i % 3)), EHT_SHA2));
    // Row 3, the one being read at the abort, loses its hash but keeps its mark.
    EXPECT_EQ(rows[3]->Hash, QString());
    EXPECT_EQ(rows[3]->CachedIsDupe, EDupe_Yes);
    // Rows after row 3 keep their old value even if workers had already read them ahead.
    for (std::size_t i = 4; i < rows.size(); ++i)
        EXPECT_EQ(rows[i]->Hash, QStringLiteral("OLD")) << i;
    // Only the three rows completed, each with a distinct content.
    EXPECT_EQ(Run.HashValues().Count(), 3);
    // No descriptor is left on any file, including files read ahead.
    for (const TTreeData* data : rows)
        EXPECT_EQ(OpenDescriptorsOn(data->Filename), 0);
}

TEST_F(HashPassTest, ManyFilesOfOneSizeAndEndsAreToldApartByTheirBytes) {
    // More twins than are read side by side at once, among files that differ
    // from them only in the middle, and other names of them.
    constexpr qsizetype size = 300 << 10;
    // Three 300 KiB variants that match on both ends: one differs at byte 153600, the middle, and
    // one at byte 107200, 200000 bytes from the end.
    QByteArray variants[3] = {Pattern(size, 'm'), Pattern(size, 'm'), Pattern(size, 'm')};
    variants[1][size / 2] = 'x';
    variants[2][size - 200000] = 'y';
    // Four rows of variant 1 and three of variant 2 among 33 of variant 0.
    const int kinds[] = {1, 0, 0, 2, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0,
                         0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (const int threads : {1, 4}) {
        List.Clear();
        Run.HashValues().Clear();
        Hashes.SetHashThreads(threads);
        std::vector<std::pair<TTreeData*, int>> rows;
        for (std::size_t i = 0; i < std::size(kinds); ++i) {
            // Names are padded to two digits and kept apart per thread count under t1 and t4.
            const QString name = QStringLiteral("t%1/f%2").arg(threads).arg(i, 2, 10, QLatin1Char('0'));
            rows.emplace_back(AddFile(name, variants[kinds[i]]), kinds[i]);
            // Rows 4, 13, 22 and 31 also get a hard link, added right after them.
            if (i % 9 == 4) {
                const QString link = name + QStringLiteral(".link");
                ASSERT_EQ(::link(EncodeFileName(Tree.Path(name)).constData(),
                                 EncodeFileName(Tree.Path(link)).constData()),
                          0);
                rows.emplace_back(AddFile(link), kinds[i]);
            }
        }
        Hashes.CalcHashes(false, EHT_SHA2, true, true);
        int counts[3] = {};
        // Every row has at least one twin, so each must be marked a duplicate.
        for (const auto& [data, kind] : rows) {
            SCOPED_TRACE(data->Filename.toStdString() + ", threads " + std::to_string(threads));
            EXPECT_EQ(data->Hash, Digest(variants[kind], EHT_SHA2));
            EXPECT_EQ(data->CachedIsDupe, EDupe_Yes);
            ++counts[kind];
        }
        for (const QByteArray& variant : variants)
            EXPECT_EQ(Count(Digest(variant, EHT_SHA2)), counts[&variant - variants]);
    }
}

TEST_F(HashPassTest, MoreEqualFilesThanDescriptorsGiveTheSetsOfComparingThemAll) {
    // Contents of one size that share their ends, and empty files: each
    // group far larger than the files a pass may hold open.
    constexpr qsizetype size = 20 << 10;
    // Three 20 KiB variants that share their ends: one differs at the middle and one at a third of
    // the size.
    std::vector<QByteArray> variants(3, Pattern(size, 'e'));
    variants[1][size / 2] = 'x';
    variants[2][size / 3] = 'y';
    variants.push_back(QByteArray());
    variants.push_back(Pattern(size, 'u')); // one file only
    std::vector<std::pair<TTreeData*, std::size_t>> rows;
    for (int i = 0; i < 400; ++i) {
        // Row 17 is the only "u" file; other rows are variant 1 when i is a multiple of 7,
        // otherwise 2 for multiples of 11 and 3 for multiples of 5, otherwise 0. For example, 35
        // gives 1, 55 gives 2 and 10 gives 3.
        const std::size_t kind = i == 17 ? 4 : std::size_t(i % 7 == 0 ? 1 : i % 11 == 0 ? 2 : i % 5 == 0 ? 3 : 0);
        rows.emplace_back(AddFile(QStringLiteral("d%1/f%2").arg(i % 3).arg(i, 3, 10, QLatin1Char('0')),
                                  variants[kind]),
                          kind);
    }
    // The sets by comparing every file with every other.
    std::vector<std::vector<std::size_t>> twins(rows.size());
    // Every file is compared with every other; each list comes out in ascending index order.
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < rows.size(); ++j)
            if (i != j && variants[rows[i].second] == variants[rows[j].second])
                twins[i].push_back(j);

    for (const int threads : {1, 4})
        for (const bool uniquesGo : {true, false}) {
            SCOPED_TRACE(std::to_string(threads) + " threads" + (uniquesGo ? ", uniques go" : ""));
            Hashes.SetHashThreads(threads);
            Run.HashValues().Clear();
            // Hashes and marks are reset so each round starts fresh.
            for (auto& [data, kind] : rows) {
                data->Hash.clear();
                data->CachedIsDupe = EDupe_DontKnow;
            }
            const int before = OpenDescriptors();
            {
                // Only 80 descriptors are allowed beyond those already open, far fewer than any
                // group's size.
                const TDescriptorLimit limit(rlim_t(before + 80));
                ASSERT_TRUE(limit.Lowered);
                Hashes.CalcHashes(false, EHT_MD5, true, uniquesGo);
            }
            // The pass releases all it opened once it returns.
            EXPECT_EQ(OpenDescriptors(), before);
            std::map<QString, std::vector<std::size_t>> byHash;
            // Rows with no hash or SNotAvailable are left out of the groups.
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (!rows[i].first->Hash.isEmpty() && rows[i].first->Hash != SNotAvailable)
                    byHash[rows[i].first->Hash].push_back(i);
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const TTreeData* data = rows[i].first;
                SCOPED_TRACE(data->Filename.toStdString());
                // Only row 17 has no twin: it must not be marked a duplicate and may count at most
                // once.
                if (twins[i].empty()) {
                    EXPECT_NE(data->CachedIsDupe, EDupe_Yes);
                    EXPECT_LE(Count(data->Hash), 1);
                    continue;
                }
                ASSERT_EQ(data->Hash, Digest(variants[rows[i].second], EHT_MD5));
                // Rows are added in ascending order, so after removing the row itself the group
                // compares directly with its list of twins.
                std::vector<std::size_t> same = byHash[data->Hash];
                std::erase(same, i);
                EXPECT_EQ(same, twins[i]);
                EXPECT_EQ(Count(data->Hash), std::int64_t(twins[i].size() + 1));
            }
            EXPECT_EQ(Messages.Notices, QStringList());
        }
}

TEST_F(HashPassTest, AnExceptionInThePumpLeavesThePassWithItsThreadsEnded) {
    Hashes.SetHashThreads(4);
    // Enough files of one size that their ends are looked at on threads too.
    std::vector<TTreeData*> rows;
    // 200 files of 64 KiB with 50 contents, so each content occurs four times.
    for (int i = 0; i < 200; ++i)
        rows.push_back(AddFile(QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0')),
                               Pattern(64 << 10, char(i % 50))));
    for (const bool uniquesGo : {true, false}) {
        SCOPED_TRACE(uniquesGo ? "looking at the ends" : "reading ahead");
        // Every pump throws, so the pass fails at its first pump with its threads running.
        Sink.OnPump = [] { throw std::runtime_error("pump"); };
        EXPECT_THROW(Hashes.CalcHashes(false, EHT_SHA2, true, uniquesGo), std::runtime_error);
        // Even after the throw no descriptor remains open.
        for (const TTreeData* data : rows)
            ASSERT_EQ(OpenDescriptorsOn(data->Filename), 0);
        // The next pass works as ever.
        Sink.OnPump = nullptr;
        Run.HashValues().Clear();
        // A second pass after the failure must behave normally.
        Hashes.CalcHashes(false, EHT_SHA2, true, uniquesGo);
        // Row 7 has content seed 7, as does row 57, so row 57 is a duplicate.
        EXPECT_EQ(rows[7]->Hash, Digest(Pattern(64 << 10, char(7)), EHT_SHA2));
        EXPECT_EQ(rows[57]->CachedIsDupe, EDupe_Yes);
    }
}

TEST_F(HashPassTest, FilesThatChangeOrVanishWhileHashed) {
    // 3 MiB, so the file is read in three chunks.
    const QByteArray content = Pattern(3 << 20, 'c');
    const struct {
        const char* Name;
        std::function<void(const QString&)> Change; // after the first chunk
        QByteArray Expected;                        // what the hash covers; empty: none
    } cases[] = {
        {"shrinks", [](const QString& n) { ::truncate(EncodeFileName(n).constData(), 1 << 20); },
         QByteArray()},
        {"grows",
         [](const QString& n) {
             const int fd = ::open(EncodeFileName(n).constData(), O_WRONLY | O_APPEND);
             ASSERT_EQ(::write(fd, "more", 4), 4);
             ::close(fd);
         },
         content},
        {"vanishes", [](const QString& n) { ::unlink(EncodeFileName(n).constData()); }, content},
    };
    for (const auto& c : cases) {
        List.Clear();
        Run.HashValues().Clear();
        TTreeData* data = AddFile(QLatin1String(c.Name), content);
        int pumps = 0;
        // The first pump comes before the first chunk, so the second comes after it.
        Sink.OnPump = [&] {
            if (++pumps == 2)
                c.Change(data->Filename);
        };
        Hashes.CalcHashes(false, EHT_MD5, false);
        // A file that shrank gets SNotAvailable. One that grew is hashed over its first 3 MiB
        // only, and one unlinked while open is still read in full.
        EXPECT_EQ(data->Hash, c.Expected.isEmpty() ? SNotAvailable : Digest(c.Expected, EHT_MD5)) << c.Name;
    }
}

TEST_F(HashPassTest, FilesThatChangeOrVanishDuringADuplicatesPassAreNoDuplicates) {
    const struct {
        const char* Name;
        std::function<void(const QString&)> Change;
    } changes[] = {
        {"shrinks", [](const QString& n) { ::truncate(EncodeFileName(n).constData(), 1 << 20); }},
        {"grows",
         [](const QString& n) {
             const int fd = ::open(EncodeFileName(n).constData(), O_WRONLY | O_APPEND);
             ASSERT_EQ(::write(fd, "more", 4), 4);
             ::close(fd);
         }},
        {"vanishes", [](const QString& n) { ::unlink(EncodeFileName(n).constData()); }},
    };
    // Files read in many chunks, and files that the look at their ends reads whole.
    for (const QByteArray& content : {Pattern(3 << 20, 'v'), Pattern(3000, 'w')})
        for (const auto& c : changes)
            for (const bool uniquesGo : {false, true})
                // The change comes before the pass (0) or at a turn of the pump
                // before the changing file, the first row, was read to its end.
                for (int at = 0; at <= (content.size() < HashChunkSize ? 0 : uniquesGo ? 6 : 3); ++at)
                    for (const int threads : {1, 4}) {
                        // Multi-threaded runs use only at 0, the change made before the pass
                        // starts.
                        if (threads > 1 && at > 0)
                            continue; // the workers' timing is not the pump's
                        SCOPED_TRACE(testing::Message() << c.Name << " at pump " << at << ", threads "
                                                        << threads << (uniquesGo ? ", uniques go" : "")
                                                        << ", " << content.size() << " bytes");
                        List.Clear();
                        Run.HashValues().Clear();
                        Messages.Notices.clear();
                        Hashes.SetHashThreads(threads);
                        // Three equal files; "changing" becomes the first row.
                        for (const char* name : {"changing", "a", "b"})
                            Tree.CreateFile(QLatin1String(name), content);
                        TTreeData* changing = AddFile(QStringLiteral("changing"));
                        TTreeData* a = AddFile(QStringLiteral("a"));
                        TTreeData* b = AddFile(QStringLiteral("b"));
                        int pumps = 0;
                        Sink.OnPump = [&] {
                            if (++pumps == at)
                                c.Change(changing->Filename);
                        };
                        // At 0 the change is made before the pass starts.
                        if (at == 0)
                            c.Change(changing->Filename);
                        Hashes.CalcHashes(false, EHT_MD5, true, uniquesGo);
                        Sink.OnPump = nullptr;
                        // In a duplicates pass any change makes the file SNotAvailable and never a
                        // duplicate.
                        EXPECT_EQ(changing->Hash, SNotAvailable);
                        EXPECT_EQ(changing->CachedIsDupe, EDupe_No);
                        // The two unchanged files still make a pair.
                        EXPECT_EQ(Count(Digest(content, EHT_MD5)), 2);
                        EXPECT_EQ(a->Hash, Digest(content, EHT_MD5));
                        EXPECT_EQ(b->CachedIsDupe, EDupe_Yes);
                        // The change gives exactly one notice, naming the file.
                        ASSERT_EQ(Messages.Notices.size(), 1);
                        EXPECT_TRUE(Messages.Notices[0].startsWith(
                            QStringLiteral("The file \"%1\" could not be read: ").arg(changing->Filename)));
                    }
}

TEST_F(HashPassTest, ThroughputIsTheMeanOfSamplesAfterTheFirstSecond) {
    // 4 MiB per file, so four chunk pumps each plus one per row.
    const QByteArray content = Pattern(4 << 20, 't');
    AddFile(QStringLiteral("a"), content);
    AddFile(QStringLiteral("b"), content);
    // Every pump (per chunk and per row) moves the clock on by half a second.
    int pumps = 0;
    // Each pump moves the clock on by 500 ms, counting from zero.
    Sink.OnPump = [&] { ClockMs = std::int64_t(pumps++) * 500; };
    Hashes.CalcHashes(false, EHT_MD5, false);
    QStringList rates;
    for (const QString& s : Sink.Statuses)
        if (s.contains(QStringLiteral("per second")))
            rates << s;
    // At least one rate status must have been shown.
    ASSERT_FALSE(rates.isEmpty());
    // Each sample is the units done over whole seconds, the text their mean:
    // samples 2, 3, then (the bar lagging a unit per file) 1, 1, 1, 1.
    QStringList expected;
    // Consecutive duplicates may be merged by the sink, so only the changes in the mean are listed
    // here.
    for (const int mean : {2, 2, 2, 1, 1, 1})
        expected << QStringLiteral("Calculating hash values...%1 MB per second").arg(mean);
    EXPECT_EQ(rates, expected);
    // Nothing before the first whole second.
    const qsizetype first = Sink.Statuses.indexOf(rates.first());
    // No rate status comes before the first one listed.
    EXPECT_EQ(Sink.Statuses.mid(0, first).filter(QStringLiteral("per second")), QStringList());
    // The plain status text is shown before any rate.
    EXPECT_TRUE(Sink.Statuses.contains(QStringLiteral("Calculating hash values...")));
}

TEST_F(HashPassTest, SelectedRowsAreCountedAmongThemselves) {
    TTreeData* a = AddFile(QStringLiteral("a"), "same");
    TTreeData* b = AddFile(QStringLiteral("b"), "same");
    TTreeData* c = AddFile(QStringLiteral("c"), "alone");
    // A full pass first marks a and b as duplicates.
    Hashes.CalcHashes(false, EHT_MD5, false);
    ASSERT_EQ(b->CachedIsDupe, EDupe_Yes);

    // The selection names rows 2 and 1, c and b, not in row order.
    Selected = {2, 1};
    EXPECT_TRUE(Hashes.HashSelectedRows(EHT_MD5));
    // Only the selection counts: b has no twin among the selected rows.
    EXPECT_EQ(Count(b->Hash), 1);
    // The counts are rebuilt from the two selected rows only.
    EXPECT_EQ(Run.HashValues().Count(), 2);
    // b is demoted to No, and its shading follows on row 1.
    EXPECT_EQ(b->CachedIsDupe, EDupe_No);
    EXPECT_EQ(List.RowShade(1), TRowShade::Normal);
    EXPECT_EQ(a->CachedIsDupe, EDupe_Yes); // rows outside keep their marks
    EXPECT_EQ(c->Hash, Digest("alone", EHT_MD5));
    // A selection pass shows no Abort button and leaves the status empty when done.
    EXPECT_FALSE(Sink.AbortShown());
    EXPECT_EQ(Sink.StatusText(), QString());

    // Another job shows the Abort button: nothing happens.
    Sink.SetBusyState(TBusyState::Abortable);
    c->Hash.clear();
    EXPECT_FALSE(Hashes.HashSelectedRows(EHT_SHA2));
    EXPECT_EQ(c->Hash, QString());
}

TEST_F(HashPassTest, ClipboardTextOfTheSelectedRows) {
    AddFile(QStringLiteral("a"), "1")->Hash = QStringLiteral("AAA");
    AddFolder(QStringLiteral("f"))->Hash = SNotAvailable;
    AddFile(QStringLiteral("b"), "2");
    AddFile(QStringLiteral("c"), "3")->Hash = QStringLiteral("CCC");
    // The selection order does not matter: lines come out in row order.
    Selected = {3, 1, 2, 0};
    // Each line is the hash, a space, the full path and CRLF; rows with SNotAvailable or no hash
    // are skipped.
    EXPECT_EQ(Hashes.SelectedHashValuesText(),
              QStringLiteral("AAA %1\r\nCCC %2\r\n")
                  .arg(Tree.Path(QStringLiteral("a")), Tree.Path(QStringLiteral("c"))));
    // A selection of only the folder gives no text, and so does an empty one.
    Selected = {1};
    EXPECT_EQ(Hashes.SelectedHashValuesText(), QString());
    Selected = {};
    EXPECT_EQ(Hashes.SelectedHashValuesText(), QString());
}

} // namespace
