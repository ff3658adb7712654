#pragma once
// NTFS file records as they lie in $MFT: the update-sequence fix-ups, the
// attributes a snapshot needs ($STANDARD_INFORMATION, $FILE_NAME, $DATA), and
// the record tree built from all records, deleted ones included. Plain code
// over bytes, so it can be fed damaged or hostile input.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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

// The compact snapshot of all records (indexed by record number; extension
// records are merged into their base). Live files under their folders from
// the root record; deleted records that still have a name under "{All Deleted
// Files}", below their deleted folder where that chain is intact. nullptr when
// the root is missing or the program asked to stop (the error is then set).
PTVX_ENTRY BuildNtfsTree(std::vector<TNtfsRecord>& aRecords, TEntryBuilder& aBuilder, TProgress& aProgress,
                         std::uint32_t aFlags);

} // namespace trawlex::volume
