// The NTFS reader: images made by mkntfs and filled through libntfs-3g, and
// hand-made file records for what no tool writes (torn, damaged, circular).

#include <cstring>
#include <set>

#include <gtest/gtest.h>

#include <QFile>

#include "VolumeTestSupport.h"
#include "common/TempTree.h"
#include "volume/NtfsRecords.h"

namespace trawlex::test {
namespace {

using volume::TNtfsParse;
using volume::TNtfsRecord;

// Tests the NTFS reader at two levels. At the first level, one image per suite is built by
// MakeNtfsImage from a list of commands, snapshotted through the library table, and checked name
// by name; each test skips if the image could not be made. At the second level, TRecordWriter lays
// out 1024-byte file records by hand and ParseMftRecord decodes them. Parse and Build then feed
// the decoded records to TNtfsTreeBuilder, and Listing turns the flattened snapshot into "name
// size [DOS]" lines to compare. Deleted entries are expected under the Deleted prefix, and Ref
// packs a record number with its sequence the way parent and base references carry them.
const QString Deleted = QStringLiteral("{All Deleted Files}/");

// Holds what the whole suite shares: the temporary tree that owns the image file, the image path,
// the tool log, and whether the build succeeded.
struct TNtfsFixture {
    TTempTree Tree;
    QString Image;
    QString Log;
    bool Ready = false;
};
// Created in SetUpTestSuite and deleted in TearDownTestSuite, so it is valid only while this
// suite's tests run.
TNtfsFixture* GNtfs = nullptr;

class NtfsSnapshot : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        GNtfs = new TNtfsFixture;
        GNtfs->Image = GNtfs->Tree.Path(QStringLiteral("ntfs.img"));
        // Ready is recorded instead of asserted, so that a missing mkntfs or libntfs-3g skips each
        // test rather than failing the suite. The oldfolder deletions run innermost first, so each
        // folder is already empty when it is deleted.
        GNtfs->Ready = MakeNtfsImage(GNtfs->Image, 24,
                                     {
                                         // A freed record is taken by the next file: the old one is gone.
                                         QStringLiteral("file reuse1.txt 1"),
                                         QStringLiteral("delete reuse1.txt"),
                                         QStringLiteral("file reuse2.txt 2"),
                                         QStringLiteral("mkdir docs"),
                                         QStringLiteral("file docs/report.txt 1234"),
                                         QStringLiteral("link docs/report.txt docs/report-copy.txt"),
                                         QStringLiteral("link docs/report.txt hardlinked.txt"),
                                         QStringLiteral("file LongFileName.txt 5000"),
                                         QStringLiteral("dos LongFileName.txt LONGFI~1.TXT"),
                                         QStringLiteral("file streams.bin 10"),
                                         QStringLiteral("stream streams.bin alpha 7"),
                                         QStringLiteral("stream streams.bin beta 70000"),
                                         QStringLiteral("file empty.txt 0"),
                                         QStringLiteral("file unicode\u00fc\u20ac.txt 3"),
                                         QStringLiteral("file docs/livegone.txt 3"),
                                         QStringLiteral("mkdir oldfolder"),
                                         QStringLiteral("file oldfolder/inner.txt 10"),
                                         QStringLiteral("mkdir oldfolder/sub"),
                                         QStringLiteral("file oldfolder/sub/deep.txt 5"),
                                         QStringLiteral("delete oldfolder/sub/deep.txt"),
                                         QStringLiteral("delete oldfolder/sub"),
                                         QStringLiteral("delete oldfolder/inner.txt"),
                                         QStringLiteral("delete oldfolder"),
                                         QStringLiteral("delete docs/livegone.txt"),
                                     },
                                     &GNtfs->Log);
    }
    static void TearDownTestSuite() {
        delete GNtfs;
        GNtfs = nullptr;
    }
    void SetUp() override {
        // The log from the failed build is shown with the skip message, so the cause can be seen.
        if (!GNtfs->Ready)
            GTEST_SKIP() << "no NTFS image could be made: " << GNtfs->Log.toStdString();
    }
    // A fresh library for each test; its Table() is passed to SnapshotOf, and its ErrorID is read
    // after a failure.
    TTvxLibrary Library;
};

TEST_F(NtfsSnapshot, RecordsNamesStreamsAndDeletions) {
    TSnapMap snap;
    QString error;
    // reuse1.txt is not in the expected list, and the second loop fails on any name that is not
    // expected, so this test also proves that the reused record hides the earlier file.
    ASSERT_TRUE(SnapshotOf(Library.Table(), GNtfs->Image, snap, &error)) << error.toStdString();
    struct TExpect {
        QString Name;
        std::uint64_t Size;
        bool Deleted;
    } expected[] = {
        {QStringLiteral("reuse2.txt"), 2, false},
        {QStringLiteral("docs/"), 0, false},
        {QStringLiteral("docs/report.txt"), 1234, false},
        {QStringLiteral("docs/report-copy.txt"), 1234, false},
        {QStringLiteral("hardlinked.txt"), 1234, false},
        {QStringLiteral("LongFileName.txt"), 5000, false},
        {QStringLiteral("streams.bin"), 10, false},
        {QStringLiteral("empty.txt"), 0, false},
        {QStringLiteral("unicode\u00fc\u20ac.txt"), 3, false},
        {Deleted, 0, false},
        {Deleted + QStringLiteral("livegone.txt"), 3, true},
        {Deleted + QStringLiteral("oldfolder/"), 0, true},
        {Deleted + QStringLiteral("oldfolder/inner.txt"), 10, true},
        {Deleted + QStringLiteral("oldfolder/sub/"), 0, true},
        {Deleted + QStringLiteral("oldfolder/sub/deep.txt"), 5, true},
    };
    // Collects every expected name, so that the loop over the snapshot can report extras.
    std::set<QString> names;
    for (const TExpect& e : expected) {
        SCOPED_TRACE(e.Name.toStdString());
        names.insert(e.Name);
        const auto it = snap.find(e.Name);
        if (it == snap.end()) {
            ADD_FAILURE() << "missing";
            continue;
        }
        // Folders have no meaningful size here, so only their presence and deleted flag are
        // checked.
        if (!e.Name.endsWith(u'/')) {
            EXPECT_EQ(it->second.Size, e.Size);
        }
        EXPECT_EQ((it->second.Flags & TVX_RECORD_DELETED) != 0, e.Deleted);
    }
    for (const auto& [name, entry] : snap)
        EXPECT_TRUE(names.count(name)) << "unexpected " << name.toStdString() << " flags " << entry.Flags;

    EXPECT_EQ(snap[QStringLiteral("LongFileName.txt")].DosName, QStringLiteral("LONGFI~1.TXT"));
    EXPECT_TRUE(snap[QStringLiteral("docs/report.txt")].DosName.isEmpty());
    const TSnapEntry& streams = snap[QStringLiteral("streams.bin")];
    // Three streams: the unnamed one plus alpha and beta. StreamNames lists only the named ones,
    // as "name:size".
    EXPECT_EQ(streams.Streams, 3);
    EXPECT_EQ(streams.StreamNames, (QStringList{QStringLiteral("alpha:7"), QStringLiteral("beta:70000")}));
    EXPECT_NE(snap[QStringLiteral("docs/report.txt")].Write, 0u);
    EXPECT_EQ(snap[QStringLiteral("docs/")].Attr & 0x10, 0u) << "the folder bit is the program's to add";
}

TEST_F(NtfsSnapshot, FlagsAndStopAsForExt) {
    TSnapMap snap;
    // With only TVX_UPDATE_LIST set, the zero-length file must be left out, and folders must come
    // back marked TVX_RECORD_NOT_LISTED.
    ASSERT_TRUE(SnapshotOf(Library.Table(), GNtfs->Image, snap, nullptr, TVX_UPDATE_LIST));
    EXPECT_FALSE(snap.count(QStringLiteral("empty.txt")));
    EXPECT_EQ(snap[QStringLiteral("docs/")].Flags & TVX_RECORD_NOT_LISTED, TVX_RECORD_NOT_LISTED);
    TSnapMap none;
    // The callback answers -1 to TVX_CMD_STOP_QUERY and 0 to every other command, so the walk must
    // stop, the snapshot must fail, and ErrorID must become TVX_ERROR_STOPPED.
    EXPECT_FALSE(SnapshotOf(Library.Table(), GNtfs->Image, none, nullptr, TVX_UPDATE_LIST,
                            [](int aCmd, auto, int) { return aCmd == TVX_CMD_STOP_QUERY ? -1 : 0; }));
    EXPECT_EQ(Library.Table()->ErrorID, std::uint32_t(TVX_ERROR_STOPPED));
}

TEST_F(NtfsSnapshot, AFragmentedMasterFileTableIsFollowed) {
    // A nearly full volume: the table grows into whatever gaps are left.
    TTempTree tree;
    const QString image = tree.Path(QStringLiteral("fragmented.img"));
    QStringList commands;
    // Five files of 1000000 bytes fill most of a smaller image, so the table has to grow into the
    // gaps when the 600 one-byte files are added.
    for (int i = 1; i <= 5; ++i)
        commands << QStringLiteral("file big%1 1000000").arg(i);
    for (int i = 1; i <= 600; ++i)
        commands << QStringLiteral("file f%1 1").arg(i);
    QString log;
    ASSERT_TRUE(MakeNtfsImage(image, 8, commands, &log)) << log.toStdString();
    const QString ntfsinfo = FindTool(QStringLiteral("ntfsinfo"));
    // The layout check is optional: without ntfsinfo, only the snapshot below is tested.
    if (!ntfsinfo.isEmpty()) {
        QString info;
        // Record 0 is the master file table itself. Its verbose dump lists the runs of its $DATA
        // attribute, one per line.
        RunTool(ntfsinfo, {QStringLiteral("-i"), QStringLiteral("0"), QStringLiteral("-v"), image}, &info);
        const qsizetype data = info.indexOf(QStringLiteral("Dumping attribute $DATA"));
        const qsizetype runs = info.indexOf(QStringLiteral("Runlist:"), data);
        // If no later attribute dump follows, next is -1 and the negative length makes mid take
        // the rest of the text.
        const qsizetype next = info.indexOf(QStringLiteral("Dumping attribute"), runs);
        ASSERT_GE(runs, 0);
        EXPECT_GT(info.mid(runs, next - runs).count(u'\n'), 2) << "the table should lie in several pieces";
    }
    TSnapMap snap;
    QString error;
    ASSERT_TRUE(SnapshotOf(Library.Table(), image, snap, &error)) << error.toStdString();
    // The big files start with 'b', so only the 600 small files can match 'f' together with size
    // 1.
    int small = 0;
    for (const auto& [name, entry] : snap)
        if (name.startsWith(u'f') && entry.Size == 1)
            ++small;
    EXPECT_EQ(small, 600);
    EXPECT_EQ(snap[QStringLiteral("big5")].Size, 1000000u);
}

TEST_F(NtfsSnapshot, DamagedImagesFailOrGiveATree) {
    QFile whole(GNtfs->Image);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    TTempTree tree;
    // The boot sector alone; the boot sector and garbage where $MFT should be.
    QByteArray garbage = bytes;
    // The boot sector and the first 16 KiB are kept, and every seventh byte after that is
    // overwritten. For example, i=16384 gives 16384*31 = 0x7C000, whose low byte is 0x00, and
    // i=16391 gives 0x7C0D9, whose low byte is 0xD9.
    for (qsizetype i = 16 * 1024; i < garbage.size(); i += 7)
        garbage[i] = char(i * 31);
    const QString cases[] = {
        tree.CreateFile(QStringLiteral("boot-only.img"), bytes.left(512)),
        tree.CreateFile(QStringLiteral("half.img"), bytes.left(bytes.size() / 2)),
        tree.CreateFile(QStringLiteral("garbage.img"), garbage),
    };
    for (const QString& path : cases) {
        SCOPED_TRACE(path.toStdString());
        TSnapMap snap;
        QString error;
        // Success is allowed: the only requirement is that a failure sets ErrorID.
        if (!SnapshotOf(Library.Table(), path, snap, &error)) {
            EXPECT_NE(Library.Table()->ErrorID, 0u) << error.toStdString();
        }
    }
}

// A file record as NTFS writes it: header, attributes, end marker, fix-ups.
class TRecordWriter {
public:
    // aBase is the base record reference: 0 makes a base record, and any other value makes this an
    // extension of that record. The fixed header puts the update sequence array at 0x30 with three
    // entries, the sequence at 0x10, the first attribute at 0x38, the flags at 0x16, the allocated
    // size at 0x1C and the base reference at 0x20.
    explicit TRecordWriter(std::uint16_t aFlags, std::uint16_t aSequence = 1, std::uint64_t aBase = 0)
        : FData(1024, 0) {
        std::memcpy(FData.data(), "FILE", 4);
        Put16(4, 0x30); // update sequence array
        Put16(6, 3);    // 2 sectors + 1
        Put16(0x10, aSequence);
        Put16(0x14, 0x38); // first attribute
        Put16(0x16, aFlags);
        Put32(0x1C, 1024);
        Put64(0x20, aBase);
        FEnd = 0x38;
    }
    TRecordWriter& StandardInformation(std::uint64_t aTime, std::uint32_t aAttributes) {
        // Four 8-byte timestamps at offsets 0, 8, 16 and 24 all get aTime, and the attribute bits
        // go at 0x20 in a value of 0x48 bytes.
        std::vector<std::uint8_t> v(0x48, 0);
        for (int i = 0; i < 4; ++i)
            std::memcpy(v.data() + 8 * i, &aTime, 8);
        std::memcpy(v.data() + 0x20, &aAttributes, 4);
        return Resident(0x10, v);
    }
    TRecordWriter& FileName(std::uint64_t aParent, std::uint8_t aNamespace, const std::u16string& aName) {
        // The layout is the parent reference at 0, the length in UTF-16 units at 0x40 (a single
        // byte), the namespace at 0x41, and the name from 0x42. The tests pass namespace 2 for DOS
        // names and 1 or 3 otherwise.
        std::vector<std::uint8_t> v(0x42 + 2 * aName.size(), 0);
        std::memcpy(v.data(), &aParent, 8);
        v[0x40] = std::uint8_t(aName.size());
        v[0x41] = aNamespace;
        std::memcpy(v.data() + 0x42, aName.data(), 2 * aName.size());
        return Resident(0x30, v);
    }
    // A resident, unnamed $DATA attribute whose value length becomes the file size, for example
    // Data(9) gives size 9.
    TRecordWriter& Data(std::size_t aSize) { return Resident(0x80, std::vector<std::uint8_t>(aSize, 'd')); }
    TRecordWriter& Data(const std::vector<std::uint8_t>& aBytes) { return Resident(0x80, aBytes); }
    // A raw attribute header with the given length field.
    TRecordWriter& RawAttribute(std::uint32_t aType, std::uint32_t aLength) {
        // Only the type and length are written. FEnd moves on by 16 whatever aLength says, so the
        // length field can disagree with the real layout, which is what the damaged cases need.
        Put32(FEnd, aType);
        Put32(FEnd + 4, aLength);
        FEnd += 16;
        return *this;
    }
    std::vector<std::uint8_t> Bytes(bool aTorn = false) {
        // Works on a copy, so the same writer can produce several images.
        std::vector<std::uint8_t> out = FData;
        const std::size_t end = FEnd;
        std::uint32_t marker = 0xFFFFFFFFu;
        std::memcpy(out.data() + end, &marker, 4);
        // Bytes in use run to the end marker plus 8. An empty record has its marker at 0x38, so
        // 0x40 is stored.
        const std::uint32_t inUse = std::uint32_t(end + 8);
        std::memcpy(out.data() + 0x18, &inUse, 4);
        const std::uint16_t usn = 0x0007;
        std::memcpy(out.data() + 0x30, &usn, 2);
        // Update sequence: the last two bytes of each 512-byte sector are saved to 0x32 and 0x34,
        // and replaced by the number 7 stored at 0x30. A reader must check the 7s and restore the
        // saved bytes.
        for (int i = 1; i <= 2; ++i) {
            std::memcpy(out.data() + 0x30 + 2 * i, out.data() + 512 * i - 2, 2);
            std::memcpy(out.data() + 512 * i - 2, &usn, 2);
        }
        if (aTorn)
            out[1022] ^= 0xFF;
        return out;
    }

private:
    TRecordWriter& Resident(std::uint32_t aType, const std::vector<std::uint8_t>& aValue) {
        // Rounds the 24-byte header plus the value up to a multiple of 8; a 9-byte value gives
        // 24+9=33, which becomes 40. The name length and resident flag stay zero, so the attribute
        // is resident and unnamed.
        const std::uint32_t length = std::uint32_t((24 + aValue.size() + 7) & ~std::size_t(7));
        Put32(FEnd, aType);
        Put32(FEnd + 4, length);
        Put32(FEnd + 16, std::uint32_t(aValue.size()));
        Put16(FEnd + 20, 24);
        if (!aValue.empty())
            std::memcpy(FData.data() + FEnd + 24, aValue.data(), aValue.size());
        FEnd += length;
        return *this;
    }
    void Put16(std::size_t aAt, std::uint16_t aValue) { std::memcpy(FData.data() + aAt, &aValue, 2); }
    void Put32(std::size_t aAt, std::uint32_t aValue) { std::memcpy(FData.data() + aAt, &aValue, 4); }
    void Put64(std::size_t aAt, std::uint64_t aValue) { std::memcpy(FData.data() + aAt, &aValue, 8); }
    // FData is the whole 1024-byte record; FEnd is the offset where the next attribute or the end
    // marker goes.
    std::vector<std::uint8_t> FData;
    std::size_t FEnd;
};

constexpr std::uint16_t InUse = 1;
constexpr std::uint16_t Dir = 2;
// The sequence goes in the top 16 bits and the number in the low 48, so Ref(21, 7) differs from
// Ref(21) only in its sequence.
constexpr std::uint64_t Ref(std::uint64_t aNumber, std::uint16_t aSequence = 1) {
    return aNumber | (std::uint64_t(aSequence) << 48);
}

TEST(NtfsRecords, ParseTable) {
    struct TCase {
        const char* What;
        std::vector<std::uint8_t> Bytes;
        TNtfsParse Expected;
    } cases[] = {
        {"good",
         TRecordWriter(InUse).StandardInformation(5, 0x20).FileName(Ref(5), 1, u"a.txt").Data(9).Bytes(),
         TNtfsParse::Ok},
        {"torn", TRecordWriter(InUse).FileName(Ref(5), 1, u"a.txt").Bytes(true), TNtfsParse::Torn},
        {"zero attribute length", TRecordWriter(InUse).RawAttribute(0x30, 0).Bytes(), TNtfsParse::Damaged},
        {"attribute past the end", TRecordWriter(InUse).RawAttribute(0x80, 4096).Bytes(),
         TNtfsParse::Damaged},
        {"never used", std::vector<std::uint8_t>(1024, 0), TNtfsParse::Empty},
    };
    for (TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TNtfsRecord r;
        EXPECT_EQ(volume::ParseMftRecord(c.Bytes.data(), c.Bytes.size(), 40, r), c.Expected);
    }
    // Sequence 3, time 77 and attributes 0x22 are chosen so that each field read back can be told
    // apart from the defaults.
    auto good =
        TRecordWriter(InUse | Dir, 3).StandardInformation(77, 0x22).FileName(Ref(5), 3, u"Dir").Bytes();
    TNtfsRecord r;
    ASSERT_EQ(volume::ParseMftRecord(good.data(), good.size(), 40, r), TNtfsParse::Ok);
    EXPECT_TRUE(r.InUse);
    EXPECT_TRUE(r.IsDir);
    EXPECT_EQ(r.Sequence, 3);
    EXPECT_EQ(r.Write, 77u);
    EXPECT_EQ(r.Attributes, 0x22u);
    ASSERT_EQ(r.Names.size(), 1u);
    EXPECT_EQ(r.Names[0].Name, u"Dir");
    EXPECT_EQ(r.Names[0].Parent, Ref(5));

    // A name longer than its attribute, a wrong fix-up count, a header past the bytes in use.
    auto longName = TRecordWriter(InUse).FileName(Ref(5), 1, u"abc").Bytes();
    // 0x38 + 24 + 0x40 is the name-length byte of the first attribute's value; 200 characters
    // would need 400 bytes that the attribute does not have.
    longName[0x38 + 24 + 0x40] = 200;
    auto badCount = TRecordWriter(InUse).Bytes();
    // Nine entries would mean eight sectors in a record that has two.
    badCount[6] = 9;
    auto badInUse = TRecordWriter(InUse).Bytes();
    // 0x1A is the third byte of the 32-bit bytes-in-use field, so 0x40 becomes 0x100040, far
    // beyond the record.
    badInUse[0x1A] = 0x10;
    for (auto* bytes : {&longName, &badCount, &badInUse})
        EXPECT_EQ(volume::ParseMftRecord(bytes->data(), bytes->size(), 40, r), TNtfsParse::Damaged);
}

TEST(NtfsRecords, AttributesAsAMountShowsThem) {
    struct TCase {
        const char* Name;
        std::uint32_t Own;
        bool Link;
        const char16_t* FileName;
        std::uint32_t Expected;
    };
    const TCase cases[] = {
        {"archive, normal, temporary and offline are never seen", 0x20 | 0x80 | 0x100 | 0x1000, false, u"a.txt", 0},
        {"read-only stays", 0x21, false, u"a.txt", 0x1},
        {"NTFS's hidden and system are not the mount's", 0x2 | 0x4, false, u"boot.ini", 0},
        {"a name beginning with a dot is hidden", 0x20, false, u".profile", 0x2},
        {"compressed occupies fewer blocks: sparse", 0x800, false, u"c.bin", 0x200},
        {"sparse stays", 0x200, false, u"s.bin", 0x200},
        {"encrypted and not indexed are not shown", 0x4000 | 0x2000, false, u"e.bin", 0},
        {"a reparse point stays one", 0x400 | 0x20, false, u"junction", 0x400},
        {"an ntfs-3g link is a link", 0x4 | 0x20, true, u"lnk", 0x400},
        {"a hidden ntfs-3g link", 0x4 | 0x20, true, u".lnk", 0x402},
        {"link bytes without the system bit are a file", 0x20, true, u"data", 0},
    };
    for (const TCase& c : cases) {
        TNtfsRecord r;
        r.Attributes = c.Own;
        r.InterixLink = c.Link;
        // The result depends on both the record's own bits and the name: a leading dot adds 0x2.
        EXPECT_EQ(volume::NtfsLinuxAttributes(r, c.FileName), c.Expected) << c.Name;
    }
}

TEST(NtfsRecords, AnNtfs3gLinkIsReadFromItsData) {
    // "IntxLNK\1" and the target "a.txt" in UTF-16, resident in the unnamed stream.
    std::vector<std::uint8_t> data{'I', 'n', 't', 'x', 'L', 'N', 'K', 1};
    for (char16_t c : std::u16string(u"a.txt")) {
        data.push_back(std::uint8_t(c));
        data.push_back(std::uint8_t(c >> 8));
    }
    // 0x24 sets the archive and system bits; the link cases in the table above become links only
    // when the system bit is set.
    auto bytes = TRecordWriter(InUse).StandardInformation(1, 0x24).FileName(Ref(5), 1, u"lnk").Data(data).Bytes();
    TNtfsRecord r;
    ASSERT_EQ(volume::ParseMftRecord(bytes.data(), bytes.size(), 40, r), TNtfsParse::Ok);
    EXPECT_TRUE(r.InterixLink);
    EXPECT_EQ(r.LinkTarget, u"a.txt");
    // Two data bytes cannot hold the magic, so the flag must be cleared even though r still holds
    // the previous link.
    auto plain = TRecordWriter(InUse).StandardInformation(1, 0x24).FileName(Ref(5), 1, u"f").Data({'I', 'n'}).Bytes();
    ASSERT_EQ(volume::ParseMftRecord(plain.data(), plain.size(), 41, r), TNtfsParse::Ok);
    EXPECT_FALSE(r.InterixLink);
}

// Records 0..N parsed from writers; unset numbers stay empty.
std::vector<TNtfsRecord> Parse(std::map<std::uint64_t, std::vector<std::uint8_t>> aBytes,
                               std::uint64_t aCount) {
    // Every slot gets its number. Slots with no bytes stay default records, which stand for free
    // records; numbers at or above aCount are ignored.
    std::vector<TNtfsRecord> records(aCount);
    for (std::uint64_t i = 0; i < aCount; ++i) {
        records[i].Number = i;
        auto it = aBytes.find(i);
        if (it != aBytes.end()) {
            EXPECT_EQ(volume::ParseMftRecord(it->second.data(), it->second.size(), i, records[i]),
                      TNtfsParse::Ok);
        }
    }
    return records;
}

// Builds as the volume does, record after record; aReread answers for the
// records read again (by default from aRecords).
TSnapMap Build(const std::vector<TNtfsRecord>& aRecords, bool* aOk = nullptr,
               volume::TNtfsTreeBuilder::TReread aReread = {}) {
    volume::TArena arena;
    volume::TEntryBuilder builder(arena);
    volume::TProgress progress(nullptr, nullptr);
    // Empty files and folders are requested, so zero-size entries and folders appear in the
    // listings.
    volume::TNtfsTreeBuilder tree(builder, TVX_UPDATE_LIST | TVX_UPDATE_EMPTY_FILES | TVX_UPDATE_FOLDERS);
    for (const TNtfsRecord& r : aRecords)
        tree.Add(TNtfsRecord(r));
    if (!aReread)
        aReread = [&](std::uint64_t aNumber, TNtfsRecord& aRecord) {
            aRecord = aRecords[aNumber];
            return true;
        };
    // A null root means the tree could not be built; callers read that through aOk.
    PTVX_ENTRY root = tree.Finish(progress, aReread);
    if (aOk)
        *aOk = root != nullptr;
    TSnapMap snap;
    if (root) {
        // Through the historic records, which keep the named streams.
        volume::TSnapshotBuilder records(arena);
        FlattenSnapshot(volume::HistoricTree(root, records, builder.Streams()), snap);
    }
    return snap;
}

// Names of a snapshot with their sizes and DOS names: "name size [DOS]".
QStringList Listing(const TSnapMap& aSnap) {
    QStringList lines;
    for (const auto& [name, entry] : aSnap)
        lines << QStringLiteral("%1 %2%3")
                     .arg(name)
                     .arg(entry.Size)
                     .arg(entry.DosName.isEmpty() ? QString() : QStringLiteral(" ") + entry.DosName);
    return lines;
}

TEST(NtfsRecords, ExtensionRecordsAddToABaseOfTheSameLifeWhereverTheyLie) {
    // Record 5 is the root, named "." with itself as parent; every case below needs it for Build
    // to succeed.
    const auto root = TRecordWriter(InUse | Dir).FileName(Ref(5), 3, u".").Bytes();
    struct TCase {
        const char* What;
        std::map<std::uint64_t, std::vector<std::uint8_t>> Bytes;
        QStringList Expected;
    } cases[] = {
        {"a second name before its base",
         {{5, root},
          {20, TRecordWriter(InUse, 1, Ref(21)).FileName(Ref(5), 1, u"second.txt").Bytes()},
          {21, TRecordWriter(InUse).FileName(Ref(5), 1, u"first.txt").Data(5).Bytes()}},
         {"first.txt 5", "second.txt 5"}},
        {"the DOS name after its base",
         {{5, root},
          {21, TRecordWriter(InUse).FileName(Ref(5), 1, u"LongName.txt").Data(2).Bytes()},
          {22, TRecordWriter(InUse, 1, Ref(21)).FileName(Ref(5), 2, u"LONGNA~1.TXT").Bytes()}},
         {"LongName.txt 2 LONGNA~1.TXT"}},
        {"the stream that gives the size",
         {{5, root},
          {21, TRecordWriter(InUse).FileName(Ref(5), 1, u"big.bin").Bytes()},
          {22, TRecordWriter(InUse, 1, Ref(21)).Data(300).Bytes()}},
         {"big.bin 300"}},
        {"the only name of a folder, with a file inside",
         {{5, root},
          {21, TRecordWriter(InUse | Dir).Bytes()},
          {22, TRecordWriter(InUse, 1, Ref(21)).FileName(Ref(5), 1, u"dir").Bytes()},
          {23, TRecordWriter(InUse).FileName(Ref(21), 1, u"inside.txt").Data(1).Bytes()}},
         {"dir/ 0", "dir/inside.txt 1"}},
        {"another sequence: not the base's",
         {{5, root},
          {21, TRecordWriter(InUse).FileName(Ref(5), 1, u"first.txt").Data(5).Bytes()},
          {22, TRecordWriter(InUse, 1, Ref(21, 7)).FileName(Ref(5), 1, u"stale.txt").Bytes()}},
         {"first.txt 5"}},
        {"a deleted extension of a live base",
         {{5, root},
          {21, TRecordWriter(InUse).FileName(Ref(5), 1, u"first.txt").Data(5).Bytes()},
          {22, TRecordWriter(0, 1, Ref(21)).FileName(Ref(5), 1, u"gone.txt").Bytes()}},
         {"first.txt 5"}},
        {"an extension of an extension",
         {{5, root},
          {21, TRecordWriter(InUse).FileName(Ref(5), 1, u"first.txt").Data(5).Bytes()},
          {22, TRecordWriter(InUse, 1, Ref(21)).Bytes()},
          {23, TRecordWriter(InUse, 1, Ref(22)).FileName(Ref(5), 1, u"chained.txt").Bytes()}},
         {"first.txt 5"}},
    };
    for (TCase& c : cases) {
        SCOPED_TRACE(c.What);
        bool ok = false;
        // Thirty slots cover every record number used in the cases.
        const TSnapMap snap = Build(Parse(c.Bytes, 30), &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(Listing(snap), c.Expected);
    }
}

TEST(NtfsRecords, ABaseThatCannotBeReadAgainFailsTheSnapshotAndOneThatChangedKeepsItsFirstNames) {
    std::map<std::uint64_t, std::vector<std::uint8_t>> bytes;
    bytes[5] = TRecordWriter(InUse | Dir).FileName(Ref(5), 3, u".").Bytes();
    bytes[21] = TRecordWriter(InUse).FileName(Ref(5), 1, u"first.txt").Data(5).Bytes();
    bytes[22] = TRecordWriter(InUse, 1, Ref(21)).FileName(Ref(5), 1, u"second.txt").Bytes();
    const std::vector<TNtfsRecord> records = Parse(bytes, 30);
    bool ok = true;
    // A reread that always fails makes Finish return no root.
    Build(records, &ok, [](std::uint64_t, TNtfsRecord&) { return false; });
    EXPECT_FALSE(ok);
    // Freed and taken by another file between the two readings.
    const TSnapMap snap = Build(records, &ok, [&](std::uint64_t aNumber, TNtfsRecord& aRecord) {
        aRecord = records[aNumber];
        aRecord.Sequence = 2;
        return true;
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(Listing(snap), QStringList{"first.txt 5"});
}

TEST(NtfsRecords, ALiveFolderTakesItsFirstNameWhoseFolderIsFound) {
    std::map<std::uint64_t, std::vector<std::uint8_t>> bytes;
    bytes[5] = TRecordWriter(InUse | Dir).FileName(Ref(5), 3, u".").Bytes();
    // The first name's folder is a free record, the third is the folder's second place.
    bytes[20] = TRecordWriter(InUse).FileName(Ref(21), 1, u"x.txt").Data(1).Bytes();
    // The first parent, 29, is an empty slot, so "lost" is passed over. "found" is the first name
    // whose folder exists; "again" points at the same folder and must not make a second copy.
    bytes[21] = TRecordWriter(InUse | Dir)
                    .FileName(Ref(29), 1, u"lost")
                    .FileName(Ref(5), 1, u"found")
                    .FileName(Ref(5), 1, u"again")
                    .Bytes();
    bytes[22] = TRecordWriter(InUse | Dir).FileName(Ref(21), 1, u"sub").Bytes();
    bytes[23] = TRecordWriter(InUse).FileName(Ref(22), 1, u"deep.txt").Data(4).Bytes();
    bool ok = false;
    const TSnapMap snap = Build(Parse(bytes, 30), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(Listing(snap), (QStringList{"found/ 0", "found/sub/ 0", "found/sub/deep.txt 4", "found/x.txt 1"}));
}

TEST(NtfsRecords, CirclesAndOrphansNeverHang) {
    std::map<std::uint64_t, std::vector<std::uint8_t>> bytes;
    bytes[5] = TRecordWriter(InUse | Dir).FileName(Ref(5), 3, u".").Bytes();
    // Deleted folders naming each other as parent (sequence counted up on deletion).
    bytes[20] = TRecordWriter(Dir, 2).FileName(Ref(21, 1), 1, u"A").Bytes();
    bytes[21] = TRecordWriter(Dir, 2).FileName(Ref(20, 1), 1, u"B").Bytes();
    bytes[22] = TRecordWriter(0, 2).FileName(Ref(21, 1), 1, u"inB.txt").Data(3).Bytes();
    // A live folder that is its own parent, and a live file inside it.
    bytes[23] = TRecordWriter(InUse | Dir).FileName(Ref(23), 1, u"self").Bytes();
    bytes[24] = TRecordWriter(InUse).FileName(Ref(23), 1, u"lost.txt").Bytes();
    // Two live folders naming each other.
    bytes[25] = TRecordWriter(InUse | Dir).FileName(Ref(26), 1, u"P").Bytes();
    bytes[26] = TRecordWriter(InUse | Dir).FileName(Ref(25), 1, u"Q").Bytes();
    // A live file with a DOS-only name, and one whose extension record holds a stream.
    bytes[27] = TRecordWriter(InUse).FileName(Ref(5), 2, u"SHORT~1.TXT").Data(4).Bytes();
    // The extension adds a second, empty unnamed stream, which is why Streams must be 2 while the
    // size stays 1.
    bytes[28] = TRecordWriter(InUse).FileName(Ref(5), 1, u"split.bin").Data(1).Bytes();
    bytes[29] = TRecordWriter(InUse, 1, Ref(28)).Data(0).Bytes();
    bool ok = false;
    // Forty slots leave the records above 29 free.
    const TSnapMap snap = Build(Parse(bytes, 40), &ok);
    ASSERT_TRUE(ok);
    QStringList names;
    for (const auto& [name, entry] : snap)
        names << name;
    names.sort();
    // The circle is cut once: one folder at the top, the other inside it.
    const bool aTop = names.contains(Deleted + QStringLiteral("A/"));
    const QString top = aTop ? QStringLiteral("A/") : QStringLiteral("B/");
    const QString inner = aTop ? QStringLiteral("A/B/") : QStringLiteral("B/A/");
    // bPath is the path of folder B in either arrangement, so inB.txt is expected inside it.
    const QString bPath = aTop ? Deleted + inner : Deleted + top;
    QStringList expected{Deleted,
                         Deleted + top,
                         Deleted + inner,
                         bPath + QStringLiteral("inB.txt"),
                         QStringLiteral("SHORT~1.TXT"),
                         QStringLiteral("split.bin")};
    expected.sort();
    EXPECT_EQ(names, expected);
    EXPECT_EQ(snap.at(QStringLiteral("split.bin")).Streams, 2);
    // With only a DOS name, that name serves both as the entry's name and as its DosName.
    EXPECT_EQ(snap.at(QStringLiteral("SHORT~1.TXT")).DosName, QStringLiteral("SHORT~1.TXT"));
}

TEST(NtfsRecords, WithoutARootThereIsNoTree) {
    std::map<std::uint64_t, std::vector<std::uint8_t>> bytes;
    bytes[20] = TRecordWriter(InUse).FileName(Ref(5), 1, u"a").Bytes();
    bool ok = true;
    // With 30 slots, record 5 is an empty, free record, so there is no root.
    Build(Parse(bytes, 30), &ok);
    EXPECT_FALSE(ok);
    // With only 3 slots, record 20 is never parsed and no slot 5 exists, so this must fail too.
    Build(Parse(bytes, 3), &ok);
    EXPECT_FALSE(ok);
}

} // namespace
} // namespace trawlex::test
