/*
 * Sets up the list of subfolders still to walk: a sorted list that ignores duplicates and compares
 * case-blind, with ties between names equal but for case broken by their encoded bytes. The three
 * sorts each reorder it through CustomSort.
 */
#include "scanning/PathList.h"

#include "platform/PathCodec.h"
#include "platform/WinTypes.h"

namespace trawlex {

namespace {

QString FolderPart(const QString& path) {
    // When the path has neither a delimiter nor ':', the index is -1 and the folder part is empty;
    // "C:\a\b" gives "C:\a\".
    const qsizetype at = std::max(path.lastIndexOf(PathDelim), path.lastIndexOf(u':'));
    return path.left(at + 1);
}

int ByLength(const TStringList& list, int a, int b, bool longestFirst) {
    const qsizetype la = list[a].size();
    const qsizetype lb = list[b].size();
    if (la != lb)
        return (la > lb) == longestFirst ? -1 : 1;
    return AnsiCompareStr(list[a], list[b]);
}

} // namespace

TPathList::TPathList() {
    SetDuplicates(TDuplicates::dupIgnore);
    SetCaseSensitive(false);
    SetSorted(true);
}

int TPathList::CompareStrings(const QString& a, const QString& b) const {
    const int order = TStringList::CompareStrings(a, b);
    if (order != 0 || CaseSensitive())
        return order;
    // Equal but for case: the names' bytes decide, so both stay in the list.
    const int bytes = EncodeFileName(a).compare(EncodeFileName(b));
    // Turns the byte comparison into -1, 0 or 1, so only byte-identical names count as duplicates.
    return (bytes > 0) - (bytes < 0);
}

void TPathList::SortLongestFirst() {
    CustomSort([](const TStringList& l, int a, int b) { return ByLength(l, a, b, true); });
}

void TPathList::SortShortestFirst() {
    CustomSort([](const TStringList& l, int a, int b) { return ByLength(l, a, b, false); });
}

void TPathList::SortPaths() {
    CustomSort([](const TStringList& l, int a, int b) {
        return AnsiCompareStr(FolderPart(l[a]), FolderPart(l[b]));
    });
}

} // namespace trawlex
