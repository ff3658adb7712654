// NTFS file records from hostile bytes. Properties: a record's reading never
// depends on bytes beyond its bytes in use (other than the sector tails the
// fix-ups check), and the tree built from any set of records is a tree: every
// record is reached once, every folder entered once, every name non-empty;
// the compact snapshot and its historic records agree, every entry shows a
// name and time that a record holds, and the tree the library builds while it
// reads equals the one built the plain way from all records at once.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "NtfsReferenceTree.h"
#include "VolumeTreeCheck.h"
#include "volume/NtfsRecords.h"
#include "volume/SnapshotTree.h"

using namespace trawlex::volume;

namespace {

constexpr std::size_t RecordSize = 1024;

bool Same(const TNtfsRecord& a, const TNtfsRecord& b) {
    if (a.Sequence != b.Sequence || a.InUse != b.InUse || a.IsDir != b.IsDir || a.Base != b.Base ||
        a.HasTimes != b.HasTimes || a.Creation != b.Creation || a.Write != b.Write || a.Access != b.Access ||
        a.Attributes != b.Attributes || a.Names.size() != b.Names.size() ||
        a.Streams.size() != b.Streams.size() || a.InterixLink != b.InterixLink || a.LinkTarget != b.LinkTarget)
        return false;
    for (std::size_t i = 0; i < a.Names.size(); ++i)
        if (a.Names[i].Name != b.Names[i].Name || a.Names[i].Parent != b.Names[i].Parent ||
            a.Names[i].Namespace != b.Names[i].Namespace)
            return false;
    for (std::size_t i = 0; i < a.Streams.size(); ++i)
        if (a.Streams[i].Name != b.Streams[i].Name || a.Streams[i].Size != b.Streams[i].Size ||
            a.Streams[i].ValidSize != b.Streams[i].ValidSize)
            return false;
    return true;
}

std::uint32_t BytesInUse(const std::uint8_t* aRecord) {
    std::uint32_t v;
    std::memcpy(&v, aRecord + 0x18, 4);
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* aData, std::size_t aSize) {
    const std::size_t count = (aSize + RecordSize - 1) / RecordSize;
    if (count == 0 || count > 64)
        return 0;
    std::vector<std::uint8_t> bytes(count * RecordSize, 0);
    std::memcpy(bytes.data(), aData, aSize);
    std::vector<TNtfsRecord> records(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::vector<std::uint8_t> first(bytes.begin() + i * RecordSize, bytes.begin() + (i + 1) * RecordSize);
        std::vector<std::uint8_t> second = first;
        const TNtfsParse result = ParseMftRecord(first.data(), RecordSize, i, records[i]);
        if (result != TNtfsParse::Ok) {
            records[i] = TNtfsRecord{};
            records[i].Number = i;
            continue;
        }
        // Stale bytes past the end of the record must change nothing.
        const std::uint32_t inUse = BytesInUse(first.data());
        for (std::size_t b = inUse; b < RecordSize; ++b)
            if (b % 512 < 510)
                second[b] ^= 0xA5;
        TNtfsRecord again;
        if (ParseMftRecord(second.data(), RecordSize, i, again) != TNtfsParse::Ok || !Same(records[i], again))
            abort();
    }
    // The last byte also picks the flags.
    const std::uint8_t choice = aData[aSize - 1];
    const std::uint32_t flags = TVX_UPDATE_LIST | ((choice & 1) ? 0 : TVX_UPDATE_EMPTY_FILES) |
                                ((choice & 2) ? 0 : TVX_UPDATE_FOLDERS);
    TArena arena;
    TEntryBuilder builder(arena);
    TProgress progress(nullptr, nullptr);
    TNtfsTreeBuilder tree(builder, flags);
    for (const TNtfsRecord& r : records)
        tree.Add(TNtfsRecord(r));
    // Read again from the original bytes, as the volume reads $MFT again.
    PTVX_ENTRY root = tree.Finish(progress, [&](std::uint64_t aNumber, TNtfsRecord& aRecord) {
        std::vector<std::uint8_t> again(bytes.begin() + aNumber * RecordSize,
                                        bytes.begin() + (aNumber + 1) * RecordSize);
        if (ParseMftRecord(again.data(), RecordSize, aNumber, aRecord) != TNtfsParse::Ok)
            aRecord = TNtfsRecord{};
        return true;
    });
    TArena referenceArena;
    TEntryBuilder referenceBuilder(referenceArena);
    PTVX_ENTRY reference = trawlex::fuzz::ReferenceNtfsTree(records, referenceBuilder, flags);
    if (!root != !reference)
        abort();
    if (!root)
        return 0;
    trawlex::fuzz::CheckEntries(*root, 2 * count + 2);
    if (trawlex::fuzz::RowsOf(*root) != trawlex::fuzz::RowsOf(*reference))
        abort();
    // The historic records of the same snapshot say the same, named streams included.
    TSnapshotBuilder recordBuilder(arena);
    PFILE_RECORD historic = HistoricTree(root, recordBuilder, builder.Streams());
    trawlex::fuzz::CheckSnapshot(historic, 2 * count + 2);
    if (trawlex::fuzz::RowsOf(historic) != trawlex::fuzz::RowsOf(*root))
        abort();
    TSnapshotBuilder referenceRecords(referenceArena);
    if (trawlex::fuzz::RowsOf(HistoricTree(reference, referenceRecords, referenceBuilder.Streams())) !=
        trawlex::fuzz::RowsOf(historic))
        abort();
    // A plain reading of the records: every entry shows a name some record
    // has, with that record's time of last change, or for an extension
    // record, the time of the record it extends.
    std::set<std::pair<std::u16string, std::uint64_t>> names;
    for (const TNtfsRecord& r : records) {
        const std::uint64_t base = NtfsRecordNumber(r.Base);
        const std::uint64_t write = r.Base && base < count ? records[base].Write : r.Write;
        for (const TNtfsName& n : r.Names)
            names.insert({n.Name, write});
    }
    trawlex::fuzz::ForEachEntry(*root, [&](TVX_ENTRY& e, const std::u16string&, bool) {
        if (e.Flags & TVX_ENTRY_VIRTUAL)
            return;
        const std::u16string name(e.Name, e.NameLength);
        const std::u16string dos(e.DOSNameLength ? e.Name + e.NameLength + 1 : e.Name, e.DOSNameLength);
        if ((!name.empty() && !names.count({name, e.TimeLastWrite})) ||
            (!dos.empty() && !names.count({dos, e.TimeLastWrite})))
            abort();
    });
    return 0;
}
