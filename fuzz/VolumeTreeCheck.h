#pragma once
// The shape every snapshot must have, whatever the volume held: a tree in
// which every record is reached once, every folder entered once, and every
// name is a usable path component. abort() on a violation.
#include <cstdint>
#include <cstdlib>
#include <set>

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

} // namespace trawlex::fuzz
