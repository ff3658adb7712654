#include "scanning/TreeScan.h"

#include <vector>

#include "core/Messages.h"
#include "core/PathUtils.h"
#include "scanning/FindingFiles.h"
#include "scanning/PathList.h"

namespace trawlex {

TTreeScan::TTreeScan(TScanCallback aCallback, const QString& aPathCallback)
    : FCallback(std::move(aCallback)), FPathCallback(aPathCallback) {}

bool TTreeScan::ScanEntries(const QString& Dir, TPathList& Subfolders) {
    bool skipFiles = false;
    TFindingFilesRec find;
    // The find state closes with the record: one open folder at a time, also
    // when the callback throws.
    if (!TFindingFiles::FindFirst(Dir + QStringLiteral("*.*"), find, false, FDeferFileDetails))
        return false;
    struct TCurrentFolder {
        TTreeScan& Scan;
        ~TCurrentFolder() {
            Scan.FCurrentFind = nullptr;
            Scan.FCurrentDir = nullptr;
        }
    } current{*this};
    FCurrentFind = &find;
    FCurrentDir = &Dir;
    do {
        const bool isFolder = find.Attr & FILE_ATTRIBUTE_DIRECTORY;
        if (isFolder) {
            if (find.Name == QLatin1String(".") || find.Name == QLatin1String(".."))
                continue;
            Subfolders.AddObject(Dir + find.Name + PathDelim, find.Attr & FILE_ATTRIBUTE_REPARSE_POINT);
        } else if (skipFiles) {
            continue;
        }
        auto data = std::make_unique<TTreeData>();
        data->Filename = isFolder ? Dir + find.Name + PathDelim : Dir + find.Name;
        data->DOSFilename = find.ShortName;
        data->CachedSize = find.Size;
        data->Attr = find.Attr;
        data->TimeCreation = find.CreationTime;
        data->TimeLastAccess = find.LastAccessTime;
        data->TimeLastWrite = find.LastWriteTime;
        data->DetailsPending = find.DetailsPending;
        bool skip = false;
        if (FCallback(std::move(data), FPathCallback, skip))
            return true;
        if (skip)
            skipFiles = true;
    } while (TFindingFiles::FindNext(find));
    TFindingFiles::FindClose(find);
    return false;
}

QString TTreeScan::ScanDirectory(const QString& Dir) {
    // An explicit stack of pending-subfolder lists in place of recursion, so that
    // a tree of any depth cannot exhaust the call stack. The order is the
    // recursive one: a folder's subfolders are walked one after the other, each
    // completely, before the next.
    struct TLevel {
        TPathList Pending;
        int Next = 0;
    };
    std::vector<TLevel> levels;
    levels.emplace_back();
    if (ScanEntries(Dir, levels.back().Pending))
        return SUserAborted;
    while (!levels.empty()) {
        TLevel& level = levels.back();
        if (level.Next >= level.Pending.Count()) {
            levels.pop_back();
            continue;
        }
        const int index = level.Next++;
        if (level.Pending.Objects(index) != 0)
            continue; // reparse point: reported, never entered
        const QString subfolder = level.Pending[index];
        levels.emplace_back(); // invalidates Level
        if (ScanEntries(subfolder, levels.back().Pending))
            return SUserAborted;
    }
    return QString();
}

namespace {

void TakeDetails(const TFileEntryInfo& e, TTreeData& aData) {
    aData.Attr = e.Attr;
    aData.CachedSize = e.Size;
    aData.TimeCreation = e.CreationTime;
    aData.TimeLastAccess = e.LastAccessTime;
    aData.TimeLastWrite = e.LastWriteTime;
    aData.DetailsPending = false;
}

// An entry gone since it was listed fails. One that is listed but cannot be
// queried (its folder may be read but not searched) keeps what the listing
// gave, as the eager walk reports it.
bool TakeDetailsOrListing(std::uint32_t error, const TFileEntryInfo& e, TTreeData& aData) {
    if (error == ERROR_SUCCESS) {
        TakeDetails(e, aData);
        return true;
    }
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return false;
    aData.DetailsPending = false;
    return true;
}

} // namespace

bool TTreeScan::CompleteDetails(TTreeData& aData) const {
    if (!aData.DetailsPending)
        return true;
    if (FCurrentFind && FCurrentDir && aData.Filename.startsWith(*FCurrentDir) &&
        aData.Filename.indexOf(PathDelim, FCurrentDir->size()) < 0) {
        TFileEntryInfo e;
        e.Name = aData.Filename.mid(FCurrentDir->size());
        return TakeDetailsOrListing(TFindingFiles::CompleteDetails(*FCurrentFind, e), e, aData);
    }
    return CompleteEntryDetails(aData);
}

bool CompleteEntryDetails(TTreeData& aData) {
    if (!aData.DetailsPending)
        return true;
    TFileEntryInfo e;
    return TakeDetailsOrListing(QueryEntry(aData.Filename, e), e, aData);
}

std::int64_t TTreeScan::GetFileSize(const QString& aFilename) {
    // "*" and "?" are ordinary characters of file names here, so the name is
    // looked up as it is rather than as a mask that other files could match.
    if (aFilename.isEmpty() || aFilename.endsWith(PathDelim))
        return -1;
    TFileEntryInfo entry;
    if (QueryEntry(ToLongPath(aFilename), entry) != ERROR_SUCCESS || (entry.Attr & FILE_ATTRIBUTE_DIRECTORY))
        return -1;
    return entry.Size;
}

} // namespace trawlex
