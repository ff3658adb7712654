#pragma once
// The sorted, case-blind list of subfolders still to walk; each item's object
// is the folder's reparse-point bit. Names that differ only in case are
// distinct folders: they keep their own places, ordered by their bytes.

#include "core/StringList.h"

namespace trawlex {

class TPathList : public TStringList {
public:
    TPathList();
    int CompareStrings(const QString& a, const QString& b) const override;
    // Each switches automatic sorting off; comparisons are case-sensitive locale order.
    void SortLongestFirst();
    void SortShortestFirst();
    // By folder part (up to and including the last delimiter or ':').
    void SortPaths();
};

} // namespace trawlex
