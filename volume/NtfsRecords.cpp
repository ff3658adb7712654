/*
 * Parses raw NTFS master file table records and builds the entry tree from them. ParseMftRecord
 * undoes the update sequence fix-ups in place, then collects the times, file names and data
 * streams of one record. The free helpers turn a parsed record into attributes, places (one per
 * parent and long/DOS name pair) and stream details. TNtfsTreeBuilder needs Add for each record in
 * record-number order starting at 0, then one Finish. Finish merges extension records into their
 * rereads, resolves each place's folder, sorts the places by folder and links folders to their
 * item ranges from the root down. Deleted entries whose folder cannot be found go under a virtual
 * folder at the end of the root.
 */
#include "volume/NtfsRecords.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "volume/VolumeErrors.h"

namespace trawlex::volume {

namespace {

// The update sequence array guards each 512-byte stride, so a record must split into whole strides
// of this size.
constexpr std::size_t SectorSize = 512;
constexpr std::uint32_t AttrStandardInformation = 0x10;
constexpr std::uint32_t AttrFileName = 0x30;
constexpr std::uint32_t AttrData = 0x80;
constexpr std::uint32_t AttrEnd = 0xFFFFFFFFu;
constexpr std::uint16_t FlagInUse = 0x1;
constexpr std::uint16_t FlagDirectory = 0x2;
constexpr std::uint64_t FirstUserRecord = 16; // 0..15 are the file system's own files
constexpr std::uint32_t FolderAttribute = 0x10;
constexpr std::uint32_t ReadOnlyAttribute = 0x1;
constexpr std::uint32_t HiddenAttribute = 0x2;
constexpr std::uint32_t SystemAttribute = 0x4;
constexpr std::uint32_t SparseAttribute = 0x200;
constexpr std::uint32_t ReparseAttribute = 0x400;
constexpr std::uint32_t CompressedAttribute = 0x800;
// Prefix of an unnamed resident data stream that marks an Interix-style link; the UTF-16 target
// follows it. The literal has nine bytes with its terminating nul, and only the first eight are
// compared.
constexpr char InterixLinkMagic[] = "IntxLNK\1";
constexpr std::size_t InterixLinkMagicSize = 8;

// These little-endian reads do no bounds checks; every caller checks the lengths first.
std::uint16_t Le16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}
std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
std::uint64_t Le64(const std::uint8_t* p) {
    return std::uint64_t(Le32(p)) | (std::uint64_t(Le32(p + 4)) << 32);
}

// Copies aChars UTF-16LE units from 2 * aChars bytes as they are, with no check of surrogate
// pairs.
std::u16string Utf16Le(const std::uint8_t* p, std::size_t aChars) {
    std::u16string text(aChars, u'\0');
    for (std::size_t i = 0; i < aChars; ++i)
        text[i] = char16_t(Le16(p + 2 * i));
    return text;
}

// A name that cannot be a path component would lead somewhere else.
bool UsableName(const std::u16string& aName) {
    // Empty, "." and ".." would name the folder itself or its parent rather than a child.
    if (aName.empty() || aName == u"." || aName == u"..")
        return false;
    return aName.find(u'/') == std::u16string::npos && aName.find(u'\0') == std::u16string::npos;
}

} // namespace

// aOut is reset first, so an early failure leaves only Number set. aData is changed in place by
// the fix-ups, including when Torn is returned after some strides were already restored. Empty
// means no "FILE" signature; Damaged means a field points outside the record.
TNtfsParse ParseMftRecord(std::uint8_t* aData, std::size_t aSize, std::uint64_t aNumber, TNtfsRecord& aOut) {
    aOut = TNtfsRecord{};
    aOut.Number = aNumber;
    // Header fields are read up to offset 0x28, and the size must be whole strides for the
    // fix-ups.
    if (aSize < 48 || aSize % SectorSize != 0)
        return TNtfsParse::Damaged;
    if (std::memcmp(aData, "FILE", 4) != 0)
        return TNtfsParse::Empty;
    const std::size_t usaOffset = Le16(aData + 4);
    const std::size_t usaCount = Le16(aData + 6);
    // A 1024-byte record has two strides, so usaCount must be 3: the sequence number plus one
    // saved pair per stride. The array must lie past the header, at an even offset and inside the
    // record.
    if (usaCount != aSize / SectorSize + 1 || usaOffset < 42 || usaOffset % 2 != 0 ||
        usaOffset + 2 * usaCount > aSize)
        return TNtfsParse::Damaged;
    const std::uint16_t usn = Le16(aData + usaOffset);
    // The last two bytes of each stride must hold the sequence number; otherwise the record was
    // only partly written. The saved original pair is then copied back over them.
    for (std::size_t i = 1; i < usaCount; ++i) {
        std::uint8_t* tail = aData + i * SectorSize - 2;
        if (Le16(tail) != usn)
            return TNtfsParse::Torn;
        std::memcpy(tail, aData + usaOffset + 2 * i, 2);
    }

    // Header layout: sequence at 0x10, first attribute at 0x14, flags at 0x16, bytes in use at
    // 0x18, base record reference at 0x20. A non-zero base marks an extension record.
    aOut.Sequence = Le16(aData + 0x10);
    const std::size_t attrsOffset = Le16(aData + 0x14);
    const std::uint16_t flags = Le16(aData + 0x16);
    const std::size_t bytesInUse = Le32(aData + 0x18);
    aOut.InUse = flags & FlagInUse;
    aOut.IsDir = flags & FlagDirectory;
    aOut.Base = Le64(aData + 0x20);
    // The attributes must start past the update sequence array and leave room for at least a type
    // and a length within the bytes in use.
    if (bytesInUse > aSize || attrsOffset < usaOffset + 2 * usaCount || attrsOffset + 8 > bytesInUse)
        return TNtfsParse::Damaged;

    std::size_t offset = attrsOffset;
    // Each length is checked to be at least 16, a multiple of 8 and within the bytes in use, so
    // offset always grows and stays inside them.
    while (offset + 8 <= bytesInUse) {
        const std::uint8_t* attr = aData + offset;
        const std::uint32_t type = Le32(attr);
        if (type == AttrEnd)
            return TNtfsParse::Ok;
        const std::size_t length = Le32(attr + 4);
        if (length < 16 || length % 8 != 0 || length > bytesInUse - offset)
            return TNtfsParse::Damaged;
        // Common header: byte 8 is the non-resident flag, byte 9 the name length in UTF-16 units,
        // bytes 10..11 the name offset.
        const bool nonResident = attr[8] != 0;
        const std::size_t nameChars = attr[9];
        const std::size_t nameOffset = Le16(attr + 10);
        if (nameChars && nameOffset + 2 * nameChars > length)
            return TNtfsParse::Damaged;
        const std::uint8_t* value = nullptr;
        std::size_t valueLength = 0;
        // A resident attribute keeps its value length at 16 and value offset at 20, so its header
        // needs 24 bytes. A non-resident one needs 64, since the sizes at 0x30 and 0x38 are read.
        if (!nonResident) {
            if (length < 24)
                return TNtfsParse::Damaged;
            valueLength = Le32(attr + 16);
            const std::size_t valueOffset = Le16(attr + 20);
            if (valueOffset > length || valueLength > length - valueOffset)
                return TNtfsParse::Damaged;
            value = attr + valueOffset;
        } else if (length < 64) {
            return TNtfsParse::Damaged;
        }

        // Creation at 0, write at 0x08, access at 0x18 and the attribute word at 0x20 need 0x24
        // bytes. A non-resident standard information attribute has no value here and is ignored.
        if (type == AttrStandardInformation && value && valueLength >= 0x24) {
            aOut.HasTimes = true;
            aOut.Creation = Le64(value);
            aOut.Write = Le64(value + 0x08);
            aOut.Access = Le64(value + 0x18);
            aOut.Attributes = Le32(value + 0x20);
        } else if (type == AttrFileName && value && valueLength >= 0x42) {
            const std::size_t chars = value[0x40];
            if (0x42 + 2 * chars > valueLength)
                return TNtfsParse::Damaged;
            TNtfsName name;
            name.Parent = Le64(value);
            name.Namespace = TNtfsNamespace(value[0x41] & 3);
            name.Name = Utf16Le(value + 0x42, chars);
            aOut.Names.push_back(std::move(name));
        } else if (type == AttrData) {
            TNtfsStream stream;
            stream.Name = Utf16Le(attr + nameOffset, nameChars);
            if (!nonResident) {
                stream.Size = stream.ValidSize = valueLength;
                if (stream.Name.empty() && valueLength >= InterixLinkMagicSize &&
                    std::memcmp(value, InterixLinkMagic, InterixLinkMagicSize) == 0) {
                    aOut.InterixLink = true;
                    aOut.LinkTarget = Utf16Le(value + InterixLinkMagicSize, (valueLength - InterixLinkMagicSize) / 2);
                }
                aOut.Streams.push_back(std::move(stream));
            } else if (Le64(attr + 0x10) == 0) {
                // Only the piece that starts the stream carries its sizes.
                stream.Size = Le64(attr + 0x30);
                stream.ValidSize = Le64(attr + 0x38);
                aOut.Streams.push_back(std::move(stream));
            }
        }
        // The length checks above keep this within the bytes in use.
        offset += length;
    }
    return TNtfsParse::Damaged; // no end marker within the bytes in use
}

// Keeps read-only and reparse; sparse or compressed both report as sparse; any other bit, the
// record's own hidden and system included, is dropped. Example: own 0x805 gives 0x201; for an
// Interix link with system set it gives 0x401; a name starting with a dot adds 0x2.
std::uint32_t NtfsLinuxAttributes(const TNtfsRecord& aRecord, std::u16string_view aName) {
    const std::uint32_t own = aRecord.Attributes;
    std::uint32_t attributes = own & (ReadOnlyAttribute | ReparseAttribute);
    if (own & (SparseAttribute | CompressedAttribute))
        attributes |= SparseAttribute;
    if (aRecord.InterixLink && (own & SystemAttribute))
        attributes = (attributes & ~SparseAttribute) | ReparseAttribute;
    if (!aName.empty() && aName[0] == u'.')
        attributes |= HiddenAttribute;
    return attributes;
}

// The first pass makes one place per usable non-DOS name, and a Win32AndDos name fills both
// halves. The second pass gives each DOS-only name to the first place with the same parent record
// that lacks one; an unpaired DOS name becomes a place of its own.
std::vector<TNtfsPlace> NtfsPlaces(const TNtfsRecord& aRecord) {
    std::vector<TNtfsPlace> places;
    for (const TNtfsName& n : aRecord.Names) {
        if (n.Namespace == TNtfsNamespace::Dos || !UsableName(n.Name))
            continue;
        const bool both = n.Namespace == TNtfsNamespace::Win32AndDos;
        places.push_back({n.Parent, n.Name, both ? n.Name : std::u16string()});
    }
    for (const TNtfsName& n : aRecord.Names) {
        if (n.Namespace != TNtfsNamespace::Dos || !UsableName(n.Name))
            continue;
        bool attached = false;
        for (std::size_t i = 0; i < places.size() && !attached; ++i) {
            // Only the record numbers are compared, so a parent reference with another sequence
            // still pairs.
            if (NtfsRecordNumber(places[i].Parent) == NtfsRecordNumber(n.Parent) && places[i].Dos.empty()) {
                places[i].Dos = n.Name;
                attached = true;
            }
        }
        if (!attached)
            places.push_back({n.Parent, {}, n.Name});
    }
    return places;
}

// An ntfs-3g link is a link, with no contents of its own, as the walk has it.
void FillNtfsEntry(TVX_ENTRY& aEntry, const TNtfsRecord& aSource) {
    // The name is left empty here, so no hidden bit is set. The bits are cut to 16 with the folder
    // bit cleared.
    aEntry.Attr = NtfsLinuxAttributes(aSource, {}) & 0xFFFF & ~FolderAttribute;
    aEntry.TimeCreation = aSource.Creation;
    aEntry.TimeLastWrite = aSource.Write;
    aEntry.TimeLastAccess = aSource.Access;
    // Size is that of the first unnamed stream, or 0 for a link or a record with no unnamed
    // stream. The stream count is clamped to UINT16_MAX.
    const bool link = aSource.InterixLink && (aSource.Attributes & SystemAttribute);
    aEntry.Streams = std::uint16_t(std::min<std::size_t>(aSource.Streams.size(), UINT16_MAX));
    aEntry.Size = 0;
    for (const TNtfsStream& s : aSource.Streams) {
        if (s.Name.empty()) {
            aEntry.Size = link ? 0 : s.Size;
            break;
        }
    }
}

std::vector<TStreamDetail> NtfsStreamDetails(const TNtfsRecord& aSource) {
    const std::vector<TNtfsStream>& streams = aSource.Streams;
    std::vector<TStreamDetail> details;
    // No details when the record has nothing but one unnamed stream whose valid size equals its
    // size; otherwise one per stream in record order.
    if (streams.empty() ||
        (streams.size() == 1 && streams[0].Name.empty() && streams[0].ValidSize == streams[0].Size))
        return details;
    const bool link = aSource.InterixLink && (aSource.Attributes & SystemAttribute);
    for (const TNtfsStream& s : streams) {
        // The link's unnamed stream holds its target, so it reports both sizes as 0.
        if (link && s.Name.empty())
            details.push_back({s.Name, 0, 0});
        else
            details.push_back({s.Name, s.Size, s.ValidSize});
    }
    return details;
}

namespace {

// Info flags describe each record in FInfo; place flags mark a place that is cut from the tree or
// has stream details.
constexpr std::uint8_t InfoInUse = 0x1;
constexpr std::uint8_t InfoDir = 0x2;
constexpr std::uint8_t InfoExtension = 0x4;
constexpr std::uint8_t InfoFolder = 0x8; // a folder that has a place (the root too)
constexpr std::uint32_t PlaceDead = 0x1;
constexpr std::uint32_t PlaceDetails = 0x2;

bool IsEmptyLiveFile(const TNtfsRecord& aRecord, std::uint32_t aFlags) {
    // Folders, deleted records and searches that ask for empty files never count. A file with no
    // unnamed stream counts as empty.
    if (aRecord.IsDir || !aRecord.InUse || (aFlags & TVX_UPDATE_EMPTY_FILES))
        return false;
    for (const TNtfsStream& s : aRecord.Streams)
        if (s.Name.empty() && s.Size != 0)
            return false;
    return true;
}

} // namespace

TNtfsTreeBuilder::TNtfsTreeBuilder(TEntryBuilder& aBuilder, std::uint32_t aFlags)
    : FBuilder(aBuilder), FFlags(aFlags) {}

// A record's number is its position, and past NtfsMaxRecords the add fails with bad_alloc. The
// root only goes into FRoot and never gets places of its own, while extensions wait for
// MergeExtensions.
void TNtfsTreeBuilder::Add(TNtfsRecord&& aRecord) {
    const std::uint64_t number = FInfo.size();
    if (number >= NtfsMaxRecords)
        throw std::bad_alloc();
    aRecord.Number = number;
    FInfo.push_back({aRecord.Sequence, std::uint8_t((aRecord.InUse ? InfoInUse : 0) | (aRecord.IsDir ? InfoDir : 0) |
                                                    (aRecord.Base ? InfoExtension : 0))});
    // The root is marked as a placed folder, so its children can find it.
    if (number == NtfsRootRecord) {
        FInfo[number].Flags |= InfoFolder;
        FRoot = aRecord;
        if (aRecord.Base) {
            FRoot.Names.clear(); // they belong to the record it extends
            FRoot.Streams.clear();
        }
    }
    if (aRecord.Base)
        FExtensions.push_back(std::move(aRecord));
    else if (number != NtfsRootRecord)
        MakePlaces(aRecord, std::uint32_t(number));
}

// A folder gets InfoFolder only once it has a usable place, which ParentOf requires of any parent.
// FEntries and FPlaces grow in step, so an entry and its place share an index.
void TNtfsTreeBuilder::MakePlaces(const TNtfsRecord& aRecord, std::uint32_t aNumber) {
    // Records 0..15 are the file system's own, the root's name is not shown.
    if (aRecord.Base || aRecord.Names.empty() || aNumber < FirstUserRecord)
        return;
    const std::vector<TNtfsPlace> places = NtfsPlaces(aRecord);
    if (places.empty())
        return;
    if (aRecord.IsDir)
        FInfo[aNumber].Flags |= InfoFolder;
    // Live empty files are left out when the search wants a size; a deleted
    // one is still worth seeing.
    if (IsEmptyLiveFile(aRecord, FFlags))
        return;
    std::vector<TStreamDetail> details = NtfsStreamDetails(aRecord);
    for (const TNtfsPlace& place : places) {
        TVX_ENTRY entry{};
        // A place whose names the builder refuses is skipped, and the remaining places are still
        // tried.
        if (!FBuilder.SetNames(entry, place.Long, place.Dos))
            continue;
        FillNtfsEntry(entry, aRecord);
        // Hidden follows the name, as the walk decides it.
        entry.Attr = NtfsLinuxAttributes(aRecord, place.Long.empty() ? place.Dos : place.Long) & 0xFFFF &
                     ~FolderAttribute;
        if (aRecord.IsDir)
            entry.Flags |= TVX_ENTRY_FOLDER | ((FFlags & TVX_UPDATE_FOLDERS) ? 0 : TVX_ENTRY_NOT_LISTED);
        if (!aRecord.InUse)
            entry.Flags |= TVX_ENTRY_DELETED;
        if (FPlaces.size() >= NtfsMaxRecords)
            throw std::bad_alloc();
        FEntries.push_back(entry);
        // The record's details are stored once, under its number, and each place carries only the
        // flag.
        FPlaces.push_back({place.Parent, aNumber, details.empty() ? 0u : PlaceDetails});
        // A folder has one place: a deleted one its first; a live one the
        // first whose folder is found, which is known only at the end.
        if (aRecord.IsDir && !aRecord.InUse)
            break;
    }
    if (!details.empty())
        FDetails[aNumber] = std::move(details);
}

// Extensions are grouped by base number in ascending order. An extension counts only if its base
// is in range, is not itself, is no extension, shares its in-use state and has the sequence of the
// reference. The root's are merged into FRoot; other bases are reread, and a failed reread ends
// the merge with false.
bool TNtfsTreeBuilder::MergeExtensions(const TReread& aReread) {
    const std::uint64_t count = FInfo.size();
    std::map<std::uint32_t, std::vector<std::size_t>> bases; // in record order
    for (std::size_t i = 0; i < FExtensions.size(); ++i) {
        const TNtfsRecord& x = FExtensions[i];
        const std::uint64_t base = NtfsRecordNumber(x.Base);
        if (base < count && base != x.Number && !(FInfo[base].Flags & InfoExtension) &&
            bool(FInfo[base].Flags & InfoInUse) == x.InUse && FInfo[base].Sequence == NtfsSequence(x.Base))
            bases[std::uint32_t(base)].push_back(i);
    }
    std::vector<TNtfsRecord> merged;
    for (const auto& [base, extensions] : bases) {
        TNtfsRecord* target = &FRoot;
        if (base != NtfsRootRecord) {
            TNtfsRecord again;
            if (!aReread(base, again))
                return false;
            // A record that changed since it was read keeps its first entries.
            const TRecordInfo& info = FInfo[base];
            if (again.Base || again.Sequence != info.Sequence || again.InUse != bool(info.Flags & InfoInUse) ||
                again.IsDir != bool(info.Flags & InfoDir))
                continue;
            again.Number = base;
            merged.push_back(std::move(again));
            // target is set again on each pass, so a later push_back that moves merged does not
            // affect earlier merges.
            target = &merged.back();
        }
        for (std::size_t i : extensions) {
            TNtfsRecord& x = FExtensions[i];
            std::move(x.Names.begin(), x.Names.end(), std::back_inserter(target->Names));
            std::move(x.Streams.begin(), x.Streams.end(), std::back_inserter(target->Streams));
        }
    }
    // The swap releases the extensions' memory rather than just emptying the vector.
    std::vector<TNtfsRecord>().swap(FExtensions);
    if (merged.empty())
        return true;
    // Their first entries are left out of the tree; the new ones follow all others.
    std::unordered_set<std::uint32_t> again;
    for (const TNtfsRecord& r : merged)
        again.insert(std::uint32_t(r.Number));
    for (std::size_t p = 0; p < FPlaces.size(); ++p)
        if (again.count(FPlaces[p].Record))
            FPlaces[p].Flags |= PlaceDead;
    // Clearing InfoFolder first lets MakePlaces set it again only if the merged record still has a
    // place.
    for (const TNtfsRecord& r : merged) {
        const auto number = std::uint32_t(r.Number);
        FDetails.erase(number);
        FInfo[number].Flags &= std::uint8_t(~InfoFolder);
        MakePlaces(r, number);
    }
    return true;
}

// The folder a name of a live record belongs to: a live folder of the same
// sequence. Of a deleted record: a deleted folder of the same or the next
// sequence (deleting a record counts its sequence up).
std::int64_t TNtfsTreeBuilder::ParentOf(std::uint32_t aRecord, std::uint64_t aReference) const {
    // -1 when the reference is out of range, names the record itself, or is not a placed folder. A
    // reference sequence of 0 accepts any folder. Example: a deleted record naming sequence 7
    // accepts a deleted folder of sequence 7 or 8.
    const std::uint64_t number = NtfsRecordNumber(aReference);
    if (number >= FInfo.size() || number == aRecord || !(FInfo[number].Flags & InfoFolder))
        return -1;
    const TRecordInfo& p = FInfo[number];
    const bool parentInUse = p.Flags & InfoInUse;
    const std::uint16_t seq = NtfsSequence(aReference);
    if (FInfo[aRecord].Flags & InfoInUse)
        return parentInUse && (p.Sequence == seq || seq == 0) ? std::int64_t(number) : -1;
    if (parentInUse)
        return -1;
    return (p.Sequence == seq || p.Sequence == std::uint16_t(seq + 1) || seq == 0) ? std::int64_t(number) : -1;
}

bool TNtfsTreeBuilder::Resolve(TProgress& aProgress) {
    // Two keys follow the record numbers: allDeleted for the virtual folder and dead for places
    // cut from the tree, which Gather sorts last and drops.
    const std::uint64_t allDeleted = FInfo.size();
    const std::uint64_t dead = allDeleted + 1;
    struct TDeletedFolder {
        std::uint32_t Record;
        std::size_t Place;
        std::int64_t Parent;
    };
    std::vector<TDeletedFolder> deletedFolders;
    std::uint32_t placedFolder = UINT32_MAX; // the live folder whose place is taken
    bool anyDeleted = false;
    const std::size_t total = FPlaces.size();
    for (std::size_t p = 0; p < total; ++p) {
        // Returning false tells Finish to set the stopped error.
        if (!aProgress.Step(p + 1, total) || !aProgress.Tick())
            return false;
        TPlaceInfo& place = FPlaces[p];
        if (place.Flags & PlaceDead) {
            place.Parent = dead;
            continue;
        }
        const std::uint8_t flags = FInfo[place.Record].Flags;
        const std::int64_t parent = ParentOf(place.Record, place.Parent);
        if (flags & InfoInUse) {
            // An orphan (its folder is gone), or a folder's second place.
            if (parent < 0 || ((flags & InfoDir) && placedFolder == place.Record)) {
                place.Flags |= PlaceDead;
                place.Parent = dead;
                continue;
            }
            if (flags & InfoDir)
                placedFolder = place.Record;
            place.Parent = std::uint64_t(parent);
        } else if (flags & InfoDir) {
            // Deleted folders wait until every deleted folder is known, since their chains must be
            // checked for circles.
            deletedFolders.push_back({place.Record, p, parent});
        } else {
            place.Parent = parent >= 0 ? std::uint64_t(parent) : allDeleted;
            anyDeleted = anyDeleted || parent < 0;
        }
    }

    // Deleted folders hang below their deleted folder unless that chain runs
    // in a circle (a record naming its own child as parent): the circle is cut.
    std::sort(deletedFolders.begin(), deletedFolders.end(),
              [](const TDeletedFolder& a, const TDeletedFolder& b) { return a.Record < b.Record; });
    // Each chain is walked once; state 1 marks the chain now being walked, so meeting it again is
    // a circle. Example: A names B and B names A; starting at A, B finds A on the chain and loses
    // its parent, so B goes under the deleted folder and A under B.
    std::unordered_map<std::uint32_t, std::size_t> index;
    for (std::size_t i = 0; i < deletedFolders.size(); ++i)
        index[deletedFolders[i].Record] = i;
    std::vector<std::uint8_t> state(deletedFolders.size(), 0); // 0 new, 1 on the current chain, 2 settled
    std::vector<std::size_t> chain;
    for (std::size_t start = 0; start < deletedFolders.size(); ++start) {
        chain.clear();
        std::size_t at = start;
        while (state[at] == 0) {
            state[at] = 1;
            chain.push_back(at);
            const std::int64_t up = deletedFolders[at].Parent;
            const auto it = up < 0 ? index.end() : index.find(std::uint32_t(up));
            if (it == index.end())
                break;
            if (state[it->second] == 1) {
                deletedFolders[at].Parent = -1; // cut the circle here
                break;
            }
            at = it->second;
        }
        for (std::size_t n : chain)
            state[n] = 2;
    }
    for (const TDeletedFolder& folder : deletedFolders) {
        // A parent that has no deleted-folder place of its own, for example one whose place was
        // cut, also sends the folder to the virtual one.
        const bool below = folder.Parent >= 0 && index.count(std::uint32_t(folder.Parent));
        FPlaces[folder.Place].Parent = below ? std::uint64_t(folder.Parent) : allDeleted;
        anyDeleted = anyDeleted || !below;
    }
    if (anyDeleted) {
        // The last entry of the root folder.
        TVX_ENTRY all{};
        // Its record is allDeleted, so Link later gives it that key's range of items.
        FBuilder.SetNames(all, TVX_DELETED_FOLDER_NAME);
        all.Flags = TVX_ENTRY_FOLDER | TVX_ENTRY_VIRTUAL;
        all.TimeCreation = FRoot.Creation;
        all.TimeLastWrite = FRoot.Write;
        all.TimeLastAccess = FRoot.Access;
        FEntries.push_back(all);
        FPlaces.push_back({NtfsRootRecord, std::uint32_t(allDeleted), 0});
    }
    return true;
}

void TNtfsTreeBuilder::Gather(TProgress& aProgress) {
    // A counting sort by folder, stable, so each folder keeps its record order.
    const std::size_t keys = FInfo.size() + 2;
    const std::size_t total = FPlaces.size();
    FEnds.Grow(keys);
    for (std::size_t p = 0; p < total; ++p)
        ++FEnds[FPlaces[p].Parent];
    // After this sum FEnds[k] is the start of folder k; the increments below turn it into its end.
    // Example: parents 5, 3, 5 give destinations 1, 0, 2, then FEnds[3] = 1 and FEnds[5] = 3.
    std::uint32_t sum = 0;
    for (std::size_t k = 0; k < keys; ++k) {
        const std::uint32_t n = FEnds[k];
        FEnds[k] = sum;
        sum += n;
    }
    TMappedVector<std::uint32_t> destination;
    destination.Grow(total);
    for (std::size_t p = 0; p < total; ++p)
        destination[p] = FEnds[FPlaces[p].Parent]++; // FEnds[k] ends as the end of folder k
    // Each entry moves where it belongs, the one found there onwards, in place.
    for (std::size_t i = 0; i < total; ++i) {
        if ((i & 0xFFF) == 0)
            aProgress.Tick();
        // Each swap puts one entry in its final place, so the whole pass makes fewer swaps than
        // there are entries.
        while (destination[i] != i) {
            const std::uint32_t j = destination[i];
            std::swap(FEntries[i], FEntries[j]);
            std::swap(FPlaces[i], FPlaces[j]);
            std::swap(destination[i], destination[j]);
        }
    }
    // The end of the allDeleted key is where the dead places start.
    const std::size_t live = FEnds[keys - 2]; // the dead come last
    FEntries.Shrink(live);
    FPlaces.Shrink(live);
}

// Entries move into the builder's arena before linking, so the item pointers stay valid. A
// folder's items are the range between the end of the key before it and the end of its own key,
// with key 0 starting at 0.
PTVX_ENTRY TNtfsTreeBuilder::Link() {
    PTVX_ENTRY root = FBuilder.NewRoot();
    FillNtfsEntry(*root, FRoot);
    if (std::vector<TStreamDetail> details = NtfsStreamDetails(FRoot); !details.empty())
        FBuilder.KeepStreams(root, std::move(details));
    TVX_ENTRY* entries = FEntries.MoveTo(FBuilder.Arena());
    const auto setItems = [&](TVX_ENTRY& aFolder, std::uint64_t aKey) {
        const std::uint32_t first = aKey == 0 ? 0 : FEnds[aKey - 1];
        const std::uint32_t end = FEnds[aKey];
        // An empty or over-long range leaves the folder with no items.
        if (end > first && end - first <= std::uint32_t(INT32_MAX)) {
            aFolder.u.Items = entries + first;
            aFolder.NumItems = std::int32_t(end - first);
        }
    };
    // From the root down: what no folder reaches (below an orphan) is left out.
    setItems(*root, NtfsRootRecord);
    std::vector<PTVX_ENTRY> work{root};
    while (!work.empty()) {
        PTVX_ENTRY folder = work.back();
        work.pop_back();
        for (std::int32_t i = 0; i < folder->NumItems; ++i) {
            TVX_ENTRY& entry = folder->u.Items[i];
            // Gather moved FEntries and FPlaces together, so an entry's offset in the arena is
            // also its place's index.
            const TPlaceInfo& place = FPlaces[std::size_t(&entry - entries)];
            if (place.Flags & PlaceDetails)
                if (const auto it = FDetails.find(place.Record); it != FDetails.end())
                    FBuilder.KeepStreams(&entry, it->second);
            if (!(entry.Flags & TVX_ENTRY_FOLDER))
                continue;
            setItems(entry, place.Record);
            if (entry.NumItems > 0)
                work.push_back(&entry);
        }
    }
    return root;
}

// The steps must run in this order: merging changes places that Resolve reads, and Link needs
// Gather's ranges. The root must be a live folder.
PTVX_ENTRY TNtfsTreeBuilder::Finish(TProgress& aProgress, const TReread& aReread) {
    const std::uint64_t count = FInfo.size();
    if (NtfsRootRecord >= count || (FInfo[NtfsRootRecord].Flags & (InfoInUse | InfoDir)) != (InfoInUse | InfoDir)) {
        SetError(TVX_ERROR_DAMAGED, "the root folder's record is missing");
        return nullptr;
    }
    if (!MergeExtensions(aReread))
        return nullptr;
    if (!Resolve(aProgress)) {
        SetError(TVX_ERROR_STOPPED, nullptr);
        return nullptr;
    }
    Gather(aProgress);
    if (aProgress.Stopped()) {
        SetError(TVX_ERROR_STOPPED, nullptr);
        return nullptr;
    }
    return Link();
}

// aRecords must be indexed by record number; each record is copied into the builder. A reread
// returns a fresh copy from aRecords, and MergeExtensions asks only for numbers below the record
// count.
PTVX_ENTRY BuildNtfsTree(const std::vector<TNtfsRecord>& aRecords, TEntryBuilder& aBuilder, TProgress& aProgress,
                         std::uint32_t aFlags) {
    TNtfsTreeBuilder tree(aBuilder, aFlags);
    for (const TNtfsRecord& r : aRecords) {
        if (!aProgress.Tick()) {
            SetError(TVX_ERROR_STOPPED, nullptr);
            return nullptr;
        }
        tree.Add(TNtfsRecord(r));
    }
    return tree.Finish(aProgress, [&](std::uint64_t aNumber, TNtfsRecord& aRecord) {
        aRecord = aRecords[aNumber];
        return true;
    });
}

} // namespace trawlex::volume
