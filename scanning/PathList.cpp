#include "scanning/PathList.h"

#include "platform/WinTypes.h"

namespace trawlex {

namespace {

QString FolderPart(const QString& path) {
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

void TPathList::SortLongestFirst() {
    CustomSort([](const TStringList& l, int a, int b) { return ByLength(l, a, b, true); });
}

void TPathList::SortShortestFirst() {
    CustomSort([](const TStringList& l, int a, int b) { return ByLength(l, a, b, false); });
}

void TPathList::SortPaths() {
    CustomSort([](const TStringList& l, int a, int b) { return AnsiCompareStr(FolderPart(l[a]), FolderPart(l[b])); });
}

} // namespace trawlex
