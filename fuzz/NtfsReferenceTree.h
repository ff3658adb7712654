/*
 * Builds the expected NTFS tree from a copy of the parsed records. Extension records are merged
 * into their base records, and each listed name is placed under its parent folder according to
 * record number and sequence. Deleted folders are kept apart until their parent chains are
 * resolved, and deleted items with no deleted parent go into a virtual folder under the root. The
 * entries are then written folder by folder with a work stack. The result is null when the root
 * record is missing, not in use, or not a folder.
 */
#pragma once
// The NTFS tree built the plain way, from all parsed records at once: each
// folder's entries gathered in a map, extension records merged first. The
// library builds the same tree while it reads; the fuzz target compares them.
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <vector>

#include "volume/NtfsRecords.h"

namespace trawlex::fuzz {

inline PTVX_ENTRY ReferenceNtfsTree(std::vector<volume::TNtfsRecord> aRecords, volume::TEntryBuilder& aBuilder,
                                    std::uint32_t aFlags) {
    using namespace volume;
    const std::uint64_t count = aRecords.size();
    // Setting Number to the index lets Base and parent references index the vector directly.
    for (std::uint64_t i = 0; i < count; ++i)
        aRecords[i].Number = i;
    for (TNtfsRecord& r : aRecords) {
        if (!r.Base)
            continue;
        const std::uint64_t base = NtfsRecordNumber(r.Base);
        // An extension is merged only into an in-range base record other than itself that is not
        // an extension, has the same in-use state and has the referenced sequence. Either way, its
        // names and streams are cleared afterwards.
        if (base < count && base != r.Number && !aRecords[base].Base && aRecords[base].InUse == r.InUse &&
            aRecords[base].Sequence == NtfsSequence(r.Base)) {
            TNtfsRecord& b = aRecords[base];
            std::move(r.Names.begin(), r.Names.end(), std::back_inserter(b.Names));
            std::move(r.Streams.begin(), r.Streams.end(), std::back_inserter(b.Streams));
        }
        r.Names.clear();
        r.Streams.clear();
    }
    if (NtfsRootRecord >= count || !aRecords[NtfsRootRecord].InUse || !aRecords[NtfsRootRecord].IsDir)
        return nullptr;
    const auto listed = [&](const TNtfsRecord& r) {
        // Record numbers below 16 are skipped except the root, as are extension records and
        // records with no names.
        return !r.Base && !r.Names.empty() && (r.Number >= 16 || r.Number == NtfsRootRecord);
    };
    std::set<std::uint64_t> folders{NtfsRootRecord};
    for (const TNtfsRecord& r : aRecords)
        if (r.IsDir && r.Number != NtfsRootRecord && listed(r) && !NtfsPlaces(r).empty())
            folders.insert(r.Number);
    // Returns the parent's record number, or -1. For a live record, the parent must be live with
    // an equal sequence, or the reference sequence must be 0. For a deleted record, the parent
    // must be deleted with sequence seq, seq + 1 (wrapping at 16 bits) or any sequence when seq is
    // 0. For example, seq 4 accepts parent sequence 4 or 5.
    const auto parentOf = [&](const TNtfsRecord& r, std::uint64_t aRef) -> std::int64_t {
        const std::uint64_t number = NtfsRecordNumber(aRef);
        if (number >= count || number == r.Number || !folders.count(number))
            return -1;
        const TNtfsRecord& p = aRecords[number];
        const std::uint16_t seq = NtfsSequence(aRef);
        if (r.InUse)
            return p.InUse && (p.Sequence == seq || seq == 0) ? std::int64_t(number) : -1;
        if (p.InUse)
            return -1;
        return (p.Sequence == seq || p.Sequence == std::uint16_t(seq + 1) || seq == 0) ? std::int64_t(number) : -1;
    };
    struct TChild {
        TVX_ENTRY Entry;
        // Null for the virtual deleted folder. The work loop below relies on this to fill that
        // folder with deletedItems.
        const TNtfsRecord* Source;
    };
    std::map<std::uint64_t, std::vector<TChild>> children;
    std::vector<TChild> deletedItems;
    std::map<std::uint64_t, std::int64_t> deletedParent;
    std::map<std::uint64_t, TChild> deletedFolders;
    std::set<std::uint64_t> placed;
    for (const TNtfsRecord& r : aRecords) {
        if (!listed(r) || r.Number == NtfsRootRecord)
            continue;
        const std::vector<TNtfsPlace> places = NtfsPlaces(r);
        // With TVX_UPDATE_EMPTY_FILES clear, a live file is skipped unless its unnamed stream has
        // a non-zero size.
        bool emptyFile = !r.IsDir && r.InUse && !(aFlags & TVX_UPDATE_EMPTY_FILES);
        for (const TNtfsStream& s : r.Streams)
            if (s.Name.empty() && s.Size != 0)
                emptyFile = false;
        if (places.empty() || emptyFile)
            continue;
        for (const TNtfsPlace& place : places) {
            // A folder keeps only the first place that got into a list. A live folder with no
            // parent does not count as placed, so its next place is tried.
            if (r.IsDir && placed.count(r.Number))
                break;
            const std::int64_t parent = parentOf(r, place.Parent);
            TChild child{{}, &r};
            if (!aBuilder.SetNames(child.Entry, place.Long, place.Dos))
                continue;
            FillNtfsEntry(child.Entry, r);
            // The mask keeps the low 16 bits and clears bit 0x10.
            child.Entry.Attr =
                NtfsLinuxAttributes(r, place.Long.empty() ? place.Dos : place.Long) & 0xFFFF & ~0x10u;
            if (r.IsDir)
                child.Entry.Flags |= TVX_ENTRY_FOLDER | ((aFlags & TVX_UPDATE_FOLDERS) ? 0 : TVX_ENTRY_NOT_LISTED);
            if (!r.InUse)
                child.Entry.Flags |= TVX_ENTRY_DELETED;
            // Live items with no parent are dropped. Deleted folders wait for the chain pass.
            // Deleted files go under their parent or into the virtual folder.
            if (r.InUse) {
                if (parent < 0)
                    continue;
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
    // Chains of deleted folders are followed in record order, so a circle is
    // cut where the library cuts it.
    std::map<std::uint64_t, int> state;
    // State 0 means unseen, 1 means on the chain being walked, and 2 means done. A link back into
    // the current chain is cut at the step that closes the circle. For example, with 30 above 31
    // and 31 above 30, the walk from 30 sets 31's parent to -1, so 31 goes to the virtual folder
    // and 30 goes under 31.
    for (auto& [start, startParent] : deletedParent) {
        std::vector<std::uint64_t> chain;
        std::uint64_t at = start;
        while (state[at] == 0) {
            state[at] = 1;
            chain.push_back(at);
            const std::int64_t up = deletedParent[at];
            if (up < 0 || !deletedParent.count(std::uint64_t(up)))
                break;
            if (state[std::uint64_t(up)] == 1) {
                deletedParent[at] = -1;
                break;
            }
            at = std::uint64_t(up);
        }
        for (std::uint64_t n : chain)
            state[n] = 2;
    }
    // A deleted folder nests only under another deleted folder that was kept. Every other deleted
    // folder goes to the virtual folder.
    for (const auto& [number, parent] : deletedParent) {
        const TChild& folder = deletedFolders[number];
        if (parent >= 0 && deletedParent.count(std::uint64_t(parent)))
            children[std::uint64_t(parent)].push_back(folder);
        else
            deletedItems.push_back(folder);
    }
    PTVX_ENTRY root = aBuilder.NewRoot();
    FillNtfsEntry(*root, aRecords[NtfsRootRecord]);
    if (auto details = NtfsStreamDetails(aRecords[NtfsRootRecord]); !details.empty())
        aBuilder.KeepStreams(root, std::move(details));
    // The virtual folder copies the root's times and comes last among the root's children.
    if (!deletedItems.empty()) {
        TChild all{{}, nullptr};
        aBuilder.SetNames(all.Entry, TVX_DELETED_FOLDER_NAME);
        all.Entry.Flags = TVX_ENTRY_FOLDER | TVX_ENTRY_VIRTUAL;
        all.Entry.TimeCreation = root->TimeCreation;
        all.Entry.TimeLastWrite = root->TimeLastWrite;
        all.Entry.TimeLastAccess = root->TimeLastAccess;
        children[NtfsRootRecord].push_back(all);
    }
    std::vector<std::pair<PTVX_ENTRY, const std::vector<TChild>*>> work;
    if (const auto it = children.find(NtfsRootRecord); it != children.end())
        work.push_back({root, &it->second});
    while (!work.empty()) {
        const auto [folder, list] = work.back();
        work.pop_back();
        std::vector<TVX_ENTRY> items;
        for (const TChild& child : *list)
            items.push_back(child.Entry);
        // SetItems returns the entries in list order, so entries[i] matches (*list)[i]. A null
        // result skips the whole subtree.
        PTVX_ENTRY entries = aBuilder.SetItems(folder, items);
        if (!entries)
            continue;
        for (std::size_t i = 0; i < list->size(); ++i) {
            const TNtfsRecord* source = (*list)[i].Source;
            if (!source) {
                work.push_back({&entries[i], &deletedItems});
                continue;
            }
            if (auto details = NtfsStreamDetails(*source); !details.empty())
                aBuilder.KeepStreams(&entries[i], std::move(details));
            // Only folders that have children are pushed for another pass.
            if (source->IsDir)
                if (const auto it = children.find(source->Number); it != children.end())
                    work.push_back({&entries[i], &it->second});
        }
    }
    return root;
}

} // namespace trawlex::fuzz
