#pragma once
// NTFS file records as they lie in $MFT: the update-sequence fix-ups, the
// attributes a snapshot needs ($STANDARD_INFORMATION, $FILE_NAME, $DATA), and
// the record tree built from all records, deleted ones included. Plain code
// over bytes, so it can be fed damaged or hostile input.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "volume/SnapshotTree.h"

namespace trawlex::volume {

enum class TNtfsNamespace : std::uint8_t { Posix = 0, Win32 = 1, Dos = 2, Win32AndDos = 3 };

struct TNtfsName {
    std::uint64_t Parent = 0; // record number (48 bits) and sequence number (16 bits)
    TNtfsNamespace Namespace = TNtfsNamespace::Posix;
    std::u16string Name;
};

struct TNtfsStream {
    std::u16string Name; // empty for the unnamed stream
    std::uint64_t Size = 0;
    std::uint64_t ValidSize = 0;
};

struct TNtfsRecord {
    std::uint64_t Number = 0;
    std::uint16_t Sequence = 0;
    bool InUse = false;
    bool IsDir = false;
    std::uint64_t Base = 0; // the base record's reference; 0 for a base record
    bool HasTimes = false;
    std::uint64_t Creation = 0;
    std::uint64_t Write = 0;
    std::uint64_t Access = 0;
    std::uint32_t Attributes = 0;
    std::vector<TNtfsName> Names;
    std::vector<TNtfsStream> Streams;
    // ntfs-3g's symbolic links are system files holding "IntxLNK\1" and the
    // target in UTF-16; a mount shows them as links. The target, when this is one.
    bool InterixLink = false;
    std::u16string LinkTarget;
};

// The attributes the folder walk gives the same file on a Linux mount of the
// volume, from NTFS's own: read-only and reparse point kept, sparse for a
// sparse or compressed file (it occupies fewer blocks than its size), hidden
// for a name that begins with "."; archive, system, hidden, compressed and the
// like are NTFS's alone and never seen through a mount. An ntfs-3g link is a
// reparse point.
std::uint32_t NtfsLinuxAttributes(const TNtfsRecord& aRecord, std::u16string_view aName);


enum class TNtfsParse {
    Ok,
    Empty,   // never used: no "FILE" signature
    Torn,    // a sector was not written with the others (fix-up mismatch)
    Damaged, // header or attributes out of bounds
};

// Applies the fix-ups to aData (aSize bytes, a multiple of 512) in place and
// reads the record. Nothing beyond the record's bytes in use is read.
TNtfsParse ParseMftRecord(std::uint8_t* aData, std::size_t aSize, std::uint64_t aNumber, TNtfsRecord& aOut);

constexpr std::uint64_t NtfsRecordNumber(std::uint64_t aReference) {
    return aReference & 0xFFFFFFFFFFFFull;
}
constexpr std::uint16_t NtfsSequence(std::uint64_t aReference) {
    return std::uint16_t(aReference >> 48);
}

constexpr std::uint64_t NtfsRootRecord = 5;
// Records and names are counted in 32 bits (folders are keyed by record number).
constexpr std::uint64_t NtfsMaxRecords = UINT32_MAX - 4;

// One place of a record in a folder: its long name and, for a Win32 name,
// the DOS name beside it. Names that cannot be a path component are left out;
// a DOS name joins the first long name in the same folder that has none.
struct TNtfsPlace {
    std::uint64_t Parent;
    std::u16string Long;
    std::u16string Dos;
};
std::vector<TNtfsPlace> NtfsPlaces(const TNtfsRecord& aRecord);

// What an entry holds of a record: attributes (of the record's first name;
// each place sets its own), times, size and stream count.
void FillNtfsEntry(TVX_ENTRY& aEntry, const TNtfsRecord& aSource);
// The record's streams when the entry's Size and Streams alone do not tell
// them (kept for the historic records); empty otherwise.
std::vector<TStreamDetail> NtfsStreamDetails(const TNtfsRecord& aSource);

// Builds the compact snapshot while $MFT is read, one record after the other
// from record 0, holding little besides the entries: each record's names
// become entries at once, in one array; which folder each belongs to is
// settled when all are in, and each folder's entries are then moved side by
// side in place. Live files under their folders from the root record; deleted
// records that still have a name under "{All Deleted Files}", below their
// deleted folder where that chain is intact. Extension records add their
// names and streams to a base record of the same life; such a base is read
// once more (aReread) and its entries made anew.
class TNtfsTreeBuilder {
public:
    // Reads record aNumber again; False when it cannot be read (a damaged
    // record is read as an empty one, as the first time).
    using TReread = std::function<bool(std::uint64_t aNumber, TNtfsRecord& aRecord)>;

    TNtfsTreeBuilder(TEntryBuilder& aBuilder, std::uint32_t aFlags);
    // The next record (its number is the count added before); a damaged one
    // is given as an empty record.
    void Add(TNtfsRecord&& aRecord);
    std::uint64_t Count() const { return FInfo.size(); }
    // The tree of the records added; nullptr when the root is missing, a
    // record cannot be read again or the program asked to stop (the error is
    // then set). Call once.
    PTVX_ENTRY Finish(TProgress& aProgress, const TReread& aReread);

private:
    struct TRecordInfo {
        std::uint16_t Sequence;
        std::uint8_t Flags;
    };
    struct TPlaceInfo {
        std::uint64_t Parent; // the name's reference; then the folder it lands in
        std::uint32_t Record;
        std::uint32_t Flags;
    };
    void MakePlaces(const TNtfsRecord& aRecord, std::uint32_t aNumber);
    bool MergeExtensions(const TReread& aReread);
    std::int64_t ParentOf(std::uint32_t aRecord, std::uint64_t aReference) const;
    bool Resolve(TProgress& aProgress);
    void Gather(TProgress& aProgress);
    PTVX_ENTRY Link();

    TEntryBuilder& FBuilder;
    std::uint32_t FFlags;
    TMappedVector<TRecordInfo> FInfo;
    TMappedVector<TVX_ENTRY> FEntries;
    TMappedVector<TPlaceInfo> FPlaces;
    std::vector<TNtfsRecord> FExtensions;
    std::unordered_map<std::uint32_t, std::vector<TStreamDetail>> FDetails;
    TNtfsRecord FRoot;
    TMappedVector<std::uint32_t> FEnds; // where each folder's entries end, after Gather
};

// The tree of records that are all at hand (indexed by record number).
PTVX_ENTRY BuildNtfsTree(const std::vector<TNtfsRecord>& aRecords, TEntryBuilder& aBuilder, TProgress& aProgress,
                         std::uint32_t aFlags);

} // namespace trawlex::volume
