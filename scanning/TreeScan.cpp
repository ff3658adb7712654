#include "scanning/TreeScan.h"

#include <vector>

#include "core/Messages.h"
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
    if (!TFindingFiles::FindFirst(Dir + QStringLiteral("*.*"), find, false))
        return false;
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
        levels.emplace_back();
        if (ScanEntries(subfolder, levels.back().Pending))
            return SUserAborted;
    }
    return QString();
}

std::int64_t TTreeScan::GetFileSize(const QString& aFilename) {
    TFindingFilesRec find;
    std::int64_t result = -1;
    if (TFindingFiles::FindFirst(aFilename, find, false) && !(find.Attr & FILE_ATTRIBUTE_DIRECTORY))
        result = find.Size;
    TFindingFiles::FindClose(find);
    return result;
}

} // namespace trawlex
