#include "volume/NtfsRecords.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "volume/VolumeErrors.h"

namespace trawlex::volume {

namespace {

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
constexpr char InterixLinkMagic[] = "IntxLNK\1";
constexpr std::size_t InterixLinkMagicSize = 8;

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

std::u16string Utf16Le(const std::uint8_t* p, std::size_t aChars) {
    std::u16string text(aChars, u'\0');
    for (std::size_t i = 0; i < aChars; ++i)
        text[i] = char16_t(Le16(p + 2 * i));
    return text;
}

// A name that cannot be a path component would lead somewhere else.
bool UsableName(const std::u16string& aName) {
    if (aName.empty() || aName == u"." || aName == u"..")
        return false;
    return aName.find(u'/') == std::u16string::npos && aName.find(u'\0') == std::u16string::npos;
}

} // namespace

TNtfsParse ParseMftRecord(std::uint8_t* aData, std::size_t aSize, std::uint64_t aNumber, TNtfsRecord& aOut) {
    aOut = TNtfsRecord{};
    aOut.Number = aNumber;
    if (aSize < 48 || aSize % SectorSize != 0)
        return TNtfsParse::Damaged;
    if (std::memcmp(aData, "FILE", 4) != 0)
        return TNtfsParse::Empty;
    const std::size_t usaOffset = Le16(aData + 4);
    const std::size_t usaCount = Le16(aData + 6);
    if (usaCount != aSize / SectorSize + 1 || usaOffset < 42 || usaOffset % 2 != 0 ||
        usaOffset + 2 * usaCount > aSize)
        return TNtfsParse::Damaged;
    const std::uint16_t usn = Le16(aData + usaOffset);
    for (std::size_t i = 1; i < usaCount; ++i) {
        std::uint8_t* tail = aData + i * SectorSize - 2;
        if (Le16(tail) != usn)
            return TNtfsParse::Torn;
        std::memcpy(tail, aData + usaOffset + 2 * i, 2);
    }

    aOut.Sequence = Le16(aData + 0x10);
    const std::size_t attrsOffset = Le16(aData + 0x14);
    const std::uint16_t flags = Le16(aData + 0x16);
    const std::size_t bytesInUse = Le32(aData + 0x18);
    aOut.InUse = flags & FlagInUse;
    aOut.IsDir = flags & FlagDirectory;
    aOut.Base = Le64(aData + 0x20);
    if (bytesInUse > aSize || attrsOffset < usaOffset + 2 * usaCount || attrsOffset + 8 > bytesInUse)
        return TNtfsParse::Damaged;

    std::size_t offset = attrsOffset;
    while (offset + 8 <= bytesInUse) {
        const std::uint8_t* attr = aData + offset;
        const std::uint32_t type = Le32(attr);
        if (type == AttrEnd)
            return TNtfsParse::Ok;
        const std::size_t length = Le32(attr + 4);
        if (length < 16 || length % 8 != 0 || length > bytesInUse - offset)
            return TNtfsParse::Damaged;
        const bool nonResident = attr[8] != 0;
        const std::size_t nameChars = attr[9];
        const std::size_t nameOffset = Le16(attr + 10);
        if (nameChars && nameOffset + 2 * nameChars > length)
            return TNtfsParse::Damaged;
        const std::uint8_t* value = nullptr;
        std::size_t valueLength = 0;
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
        offset += length;
    }
    return TNtfsParse::Damaged; // no end marker within the bytes in use
}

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

namespace {

// One place of a record in a folder: its long name and, for a Win32 name, the
// DOS name beside it.
struct TPlace {
    std::uint64_t Parent;
    std::u16string Long;
    std::u16string Dos;
};

std::vector<TPlace> PlacesOf(const TNtfsRecord& aRecord) {
    std::vector<TPlace> places;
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

// What an entry holds of a record: the attributes (of the record's first
// name; each place sets its own), times and streams. An ntfs-3g link is a
// link, with no contents of its own, as the walk has it.
void FillEntry(TVX_ENTRY& aEntry, const TNtfsRecord& aSource) {
    aEntry.Attr = NtfsLinuxAttributes(aSource, {}) & 0xFFFF & ~FolderAttribute;
    aEntry.TimeCreation = aSource.Creation;
    aEntry.TimeLastWrite = aSource.Write;
    aEntry.TimeLastAccess = aSource.Access;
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

// Keeps the streams of a placed entry for the historic records when its Size
// and Streams alone do not tell them.
void KeepStreams(TEntryBuilder& aBuilder, const TVX_ENTRY& aEntry, const TNtfsRecord& aSource) {
    const std::vector<TNtfsStream>& streams = aSource.Streams;
    if (streams.empty() ||
        (streams.size() == 1 && streams[0].Name.empty() && streams[0].ValidSize == streams[0].Size))
        return;
    const bool link = aSource.InterixLink && (aSource.Attributes & SystemAttribute);
    std::vector<TStreamDetail> details;
    for (const TNtfsStream& s : streams) {
        if (link && s.Name.empty())
            details.push_back({s.Name, 0, 0});
        else
            details.push_back({s.Name, s.Size, s.ValidSize});
    }
    aBuilder.KeepStreams(&aEntry, std::move(details));
}

} // namespace

PTVX_ENTRY BuildNtfsTree(std::vector<TNtfsRecord>& aRecords, TEntryBuilder& aBuilder, TProgress& aProgress,
                         std::uint32_t aFlags) {
    const std::uint64_t count = aRecords.size();
    const auto stopped = [] {
        SetError(TVX_ERROR_STOPPED, nullptr);
        return nullptr;
    };
    // Extension records add their names and streams to a base record of the
    // same life (both in use, or both not).
    for (TNtfsRecord& r : aRecords) {
        if (!r.Base)
            continue;
        const std::uint64_t base = NtfsRecordNumber(r.Base);
        if (base < count && base != r.Number && !aRecords[base].Base && aRecords[base].InUse == r.InUse &&
            aRecords[base].Sequence == NtfsSequence(r.Base)) {
            TNtfsRecord& b = aRecords[base];
            std::move(r.Names.begin(), r.Names.end(), std::back_inserter(b.Names));
            std::move(r.Streams.begin(), r.Streams.end(), std::back_inserter(b.Streams));
        }
        r.Names.clear();
        r.Streams.clear();
    }
    if (NtfsRootRecord >= count || !aRecords[NtfsRootRecord].InUse || !aRecords[NtfsRootRecord].IsDir) {
        SetError(TVX_ERROR_DAMAGED, "the root folder's record is missing");
        return nullptr;
    }

    const auto listed = [&](const TNtfsRecord& r) {
        return !r.Base && !r.Names.empty() && (r.Number >= FirstUserRecord || r.Number == NtfsRootRecord);
    };
    // Folder records, live and deleted, that have a place.
    std::unordered_set<std::uint64_t> folders{NtfsRootRecord};
    for (const TNtfsRecord& r : aRecords)
        if (r.IsDir && r.Number != NtfsRootRecord && listed(r) && !PlacesOf(r).empty())
            folders.insert(r.Number);
    PTVX_ENTRY root = aBuilder.NewRoot();
    FillEntry(*root, aRecords[NtfsRootRecord]);
    KeepStreams(aBuilder, *root, aRecords[NtfsRootRecord]);

    // The folder a name of a live record belongs to: a live folder of the
    // same sequence. Of a deleted record: a deleted folder of the same or the
    // next sequence (deleting a record counts its sequence up).
    const auto parentOf = [&](const TNtfsRecord& r, std::uint64_t aParentRef) -> std::int64_t {
        const std::uint64_t number = NtfsRecordNumber(aParentRef);
        if (number >= count || number == r.Number || !folders.count(number))
            return -1;
        const TNtfsRecord& p = aRecords[number];
        const std::uint16_t seq = NtfsSequence(aParentRef);
        if (r.InUse)
            return p.InUse && (p.Sequence == seq || seq == 0) ? std::int64_t(number) : -1;
        if (p.InUse)
            return -1;
        return (p.Sequence == seq || p.Sequence == std::uint16_t(seq + 1) || seq == 0) ? std::int64_t(number)
                                                                                       : -1;
    };

    // Entries are gathered per folder with the record they show; the
    // virtual "{All Deleted Files}" has none.
    struct TChild {
        TVX_ENTRY Entry;
        const TNtfsRecord* Source;
    };
    std::unordered_map<std::uint64_t, std::vector<TChild>> children;
    std::vector<TChild> deletedItems;
    std::unordered_map<std::uint64_t, std::int64_t> deletedParent; // deleted folder -> deleted folder or -1
    std::unordered_map<std::uint64_t, TChild> deletedFolders;
    std::unordered_set<std::uint64_t> placed; // a folder has one place
    std::uint64_t done = 0;
    for (const TNtfsRecord& r : aRecords) {
        if (!aProgress.Step(++done, count) || !aProgress.Tick())
            return stopped();
        if (!listed(r) || r.Number == NtfsRootRecord)
            continue;
        const std::vector<TPlace> places = PlacesOf(r);
        if (places.empty())
            continue;
        // Live empty files are left out when the search wants a size; a
        // deleted one is still worth seeing.
        bool emptyFile = !r.IsDir && r.InUse && !(aFlags & TVX_UPDATE_EMPTY_FILES);
        for (const TNtfsStream& s : r.Streams)
            if (s.Name.empty() && s.Size != 0)
                emptyFile = false;
        if (emptyFile)
            continue;
        for (const TPlace& place : places) {
            if (r.IsDir && placed.count(r.Number))
                break;
            const std::int64_t parent = parentOf(r, place.Parent);
            TChild child{{}, &r};
            if (!aBuilder.SetNames(child.Entry, place.Long, place.Dos))
                continue;
            FillEntry(child.Entry, r);
            // Hidden follows the name, as the walk decides it.
            child.Entry.Attr =
                NtfsLinuxAttributes(r, place.Long.empty() ? place.Dos : place.Long) & 0xFFFF & ~FolderAttribute;
            if (r.IsDir)
                child.Entry.Flags |= TVX_ENTRY_FOLDER | ((aFlags & TVX_UPDATE_FOLDERS) ? 0 : TVX_ENTRY_NOT_LISTED);
            if (!r.InUse)
                child.Entry.Flags |= TVX_ENTRY_DELETED;
            if (r.InUse) {
                if (parent < 0)
                    continue; // an orphan: its folder is gone
                children[std::uint64_t(parent)].push_back(child);
            } else if (r.IsDir) {
                deletedParent[r.Number] = parent;
                deletedFolders[r.Number] = child;
            } else if (parent >= 0) {
                children[std::uint64_t(parent)].push_back(child);
            } else {
                deletedItems.push_back(child);
            }
            if (r.IsDir)
                placed.insert(r.Number);
        }
    }

    // Deleted folders hang below their deleted folder unless that chain runs
    // in a circle (a record naming its own child as parent): the circle is cut.
    std::unordered_map<std::uint64_t, int> state; // 0 new, 1 on the current chain, 2 settled
    for (auto& [start, startParent] : deletedParent) {
        std::vector<std::uint64_t> chain;
        std::uint64_t at = start;
        while (state[at] == 0) {
            state[at] = 1;
            chain.push_back(at);
            const auto it = deletedParent.find(at);
            const std::int64_t up = it == deletedParent.end() ? -1 : it->second;
            if (up < 0 || !deletedParent.count(std::uint64_t(up)))
                break;
            if (state[std::uint64_t(up)] == 1) {
                deletedParent[at] = -1; // cut the circle here
                break;
            }
            at = std::uint64_t(up);
        }
        for (std::uint64_t n : chain)
            state[n] = 2;
        (void)startParent;
    }
    for (const auto& [number, parent] : deletedParent) {
        const TChild& folder = deletedFolders[number];
        if (parent >= 0 && deletedParent.count(std::uint64_t(parent)))
            children[std::uint64_t(parent)].push_back(folder);
        else
            deletedItems.push_back(folder);
    }
    if (!deletedItems.empty()) {
        TChild all{{}, nullptr};
        aBuilder.SetNames(all.Entry, TVX_DELETED_FOLDER_NAME);
        all.Entry.Flags = TVX_ENTRY_FOLDER | TVX_ENTRY_VIRTUAL;
        all.Entry.TimeCreation = root->TimeCreation;
        all.Entry.TimeLastWrite = root->TimeLastWrite;
        all.Entry.TimeLastAccess = root->TimeLastAccess;
        children[NtfsRootRecord].push_back(all);
    }

    // From the root down: a folder's entries are placed before their own.
    std::vector<std::pair<PTVX_ENTRY, const std::vector<TChild>*>> work;
    if (const auto it = children.find(NtfsRootRecord); it != children.end())
        work.push_back({root, &it->second});
    std::vector<TVX_ENTRY> items;
    while (!work.empty()) {
        const auto [folder, list] = work.back();
        work.pop_back();
        items.clear();
        for (const TChild& child : *list)
            items.push_back(child.Entry);
        PTVX_ENTRY entries = aBuilder.SetItems(folder, items);
        if (!entries)
            continue;
        for (std::size_t i = 0; i < list->size(); ++i) {
            const TNtfsRecord* source = (*list)[i].Source;
            if (!source) {
                work.push_back({&entries[i], &deletedItems});
                continue;
            }
            KeepStreams(aBuilder, entries[i], *source);
            if (source->IsDir)
                if (const auto it = children.find(source->Number); it != children.end())
                    work.push_back({&entries[i], &it->second});
        }
    }
    return root;
}

} // namespace trawlex::volume
