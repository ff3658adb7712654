#pragma once
// The shape every snapshot must have, whatever the volume held: a tree in
// which every record is reached once, every folder entered once, and every
// name is a usable path component. abort() on a violation.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <algorithm>
#include <string>
#include <tuple>
#include <string_view>
#include <utility>
#include <vector>

#include "volume/UndelDLL.h"

namespace trawlex::fuzz {

inline bool UsableName(const char16_t* aName) {
    if (!aName || !aName[0])
        return false;
    for (const char16_t* p = aName; *p; ++p)
        if (*p == u'/')
            return false;
    return !(aName[0] == u'.' && (!aName[1] || (aName[1] == u'.' && !aName[2])));
}

inline void CheckTree(PFILE_RECORD aFolder, std::set<PFILE_RECORD>& aSeen, std::size_t aDepth,
                      std::size_t aLimit) {
    if (aDepth > aLimit)
        abort(); // deeper than there are records: a circle
    for (std::int32_t i = 0; i < aFolder->NumDirItems; ++i) {
        PFILE_RECORD r = aFolder->DirItems[i].aRecord;
        PFILE_NAME n = aFolder->DirItems[i].FileName;
        if (!r || !n || n != r->FileNames || !aSeen.insert(r).second)
            abort();
        const bool hasLong = n->Name && n->Name[0];
        if ((hasLong && !UsableName(n->Name)) || (!hasLong && !UsableName(n->DOSName)))
            abort();
        if (r->IsDir)
            CheckTree(r, aSeen, aDepth + 1, aLimit);
        else if (r->NumDirItems != 0)
            abort();
    }
}

inline void CheckSnapshot(PFILE_RECORD aRoot, std::size_t aLimit) {
    if (!aRoot || !aRoot->IsDir)
        abort();
    std::set<PFILE_RECORD> seen{aRoot};
    CheckTree(aRoot, seen, 0, aLimit);
}

// Calls aVisit for every record below aRoot (a tree CheckSnapshot passed).
template <typename TVisit>
void ForEachRecord(PFILE_RECORD aFolder, std::size_t aLimit, const TVisit& aVisit, std::size_t aDepth = 0) {
    if (aDepth > aLimit)
        abort();
    for (std::int32_t i = 0; i < aFolder->NumDirItems; ++i) {
        PFILE_RECORD r = aFolder->DirItems[i].aRecord;
        aVisit(r);
        if (r->IsDir)
            ForEachRecord(r, aLimit, aVisit, aDepth + 1);
    }
}

inline bool UsableName(std::u16string_view aName) {
    if (aName.empty() || aName.find(u'/') != std::u16string_view::npos || aName.find(u'\0') != std::u16string_view::npos)
        return false;
    return aName != u"." && aName != u"..";
}

// The same shape for a compact snapshot: every folder's entries side by side,
// every name NUL-terminated where its length says, files without entries.
inline void CheckEntries(const TVX_ENTRY& aRoot, std::size_t aLimit) {
    if (!(aRoot.Flags & TVX_ENTRY_FOLDER))
        abort();
    std::set<const TVX_ENTRY*> entered{&aRoot};
    std::vector<std::pair<const TVX_ENTRY*, std::size_t>> stack{{&aRoot, 0}};
    while (!stack.empty()) {
        const auto [folder, depth] = stack.back();
        stack.pop_back();
        if (depth > aLimit || folder->NumItems < 0 || (folder->NumItems > 0 && !folder->u.Items))
            abort(); // deeper than there are records: a circle
        for (std::int32_t i = 0; i < folder->NumItems; ++i) {
            const TVX_ENTRY& e = folder->u.Items[i];
            if (!e.Name || e.Name[e.NameLength] != 0 ||
                (e.DOSNameLength && e.Name[e.NameLength + 1 + e.DOSNameLength] != 0))
                abort();
            const std::u16string_view name(e.Name, e.NameLength);
            const std::u16string_view dos = e.DOSNameLength
                                                ? std::u16string_view(e.Name + e.NameLength + 1, e.DOSNameLength)
                                                : std::u16string_view();
            if ((!name.empty() && !UsableName(name)) || (name.empty() && !UsableName(dos)))
                abort();
            if (!(e.Flags & TVX_ENTRY_FOLDER)) {
                if (e.NumItems != 0)
                    abort();
                continue;
            }
            if (!entered.insert(&e).second)
                abort();
            stack.push_back({&e, depth + 1});
        }
    }
}

// Calls aVisit(entry, path) for every entry below aRoot (a tree CheckEntries
// passed); paths are the names joined by "/", and aUnique tells whether no
// entry on the way shares its name with another of its folder.
template <typename TVisit>
void ForEachEntry(TVX_ENTRY& aRoot, const TVisit& aVisit) {
    struct TFrame {
        TVX_ENTRY* Folder;
        std::u16string Path;
        bool Unique;
    };
    std::vector<TFrame> stack{{&aRoot, u"", true}};
    while (!stack.empty()) {
        const TFrame frame = stack.back();
        stack.pop_back();
        std::map<std::u16string_view, int> seen;
        for (std::int32_t i = 0; i < frame.Folder->NumItems; ++i)
            ++seen[std::u16string_view(frame.Folder->u.Items[i].Name, frame.Folder->u.Items[i].NameLength)];
        for (std::int32_t i = 0; i < frame.Folder->NumItems; ++i) {
            TVX_ENTRY& e = frame.Folder->u.Items[i];
            const std::u16string_view name(e.Name, e.NameLength);
            const std::u16string path = frame.Path + (frame.Path.empty() ? u"" : u"/") + std::u16string(name);
            const bool unique = frame.Unique && seen[name] == 1;
            aVisit(e, path, unique);
            if (e.Flags & TVX_ENTRY_FOLDER)
                stack.push_back({&e, path, unique});
        }
    }
}

// Every entry of a snapshot as a comparable row: path, DOS name, folder,
// attributes, flags (as a record's), size (files), streams, times.
using TRow = std::tuple<std::u16string, std::u16string, bool, std::uint32_t, std::uint32_t, std::uint64_t, int,
                        std::uint64_t, std::uint64_t, std::uint64_t>;

inline std::uint32_t RecordFlags(std::uint16_t aFlags) {
    return ((aFlags & TVX_ENTRY_DELETED) ? TVX_RECORD_DELETED : 0u) |
           ((aFlags & TVX_ENTRY_VIRTUAL) ? TVX_RECORD_VIRTUAL : 0u) |
           ((aFlags & TVX_ENTRY_DETAILS_PENDING) ? TVX_RECORD_DETAILS_PENDING : 0u) |
           ((aFlags & TVX_ENTRY_NOT_LISTED) ? TVX_RECORD_NOT_LISTED : 0u);
}

inline std::vector<TRow> RowsOf(TVX_ENTRY& aRoot) {
    std::vector<TRow> rows;
    ForEachEntry(aRoot, [&](TVX_ENTRY& e, const std::u16string& aPath, bool) {
        const bool folder = e.Flags & TVX_ENTRY_FOLDER;
        rows.emplace_back(aPath, std::u16string(std::u16string_view(e.DOSNameLength ? e.Name + e.NameLength + 1 : e.Name, e.DOSNameLength)), folder, e.Attr, RecordFlags(e.Flags),
                          folder ? 0 : e.Size, int(e.Streams), e.TimeCreation, e.TimeLastAccess,
                          e.TimeLastWrite);
    });
    std::sort(rows.begin(), rows.end());
    return rows;
}

inline std::vector<TRow> RowsOf(PFILE_RECORD aRoot) {
    std::vector<TRow> rows;
    std::vector<std::pair<PFILE_RECORD, std::u16string>> stack{{aRoot, u""}};
    while (!stack.empty()) {
        const auto [folder, prefix] = stack.back();
        stack.pop_back();
        for (std::int32_t i = 0; i < folder->NumDirItems; ++i) {
            PFILE_RECORD r = folder->DirItems[i].aRecord;
            const std::u16string name = r->FileNames->Name;
            const std::u16string path = prefix + (prefix.empty() ? u"" : u"/") + name;
            std::uint64_t size = 0;
            int streams = 0;
            bool sized = false;
            for (PDATA_STREAM s = r->Streams; s; s = s->Next) {
                ++streams;
                if (!sized && (!s->Name || !s->Name[0])) {
                    size = s->Size;
                    sized = true;
                }
            }
            rows.emplace_back(path, r->FileNames->DOSName ? std::u16string(r->FileNames->DOSName) : u"",
                              r->IsDir != 0, r->Attr, r->Flags, r->IsDir ? 0 : size, streams, r->TimeCreation,
                              r->TimeLastAccess, r->TimeLastWrite);
            if (r->IsDir)
                stack.push_back({r, path});
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace trawlex::fuzz
