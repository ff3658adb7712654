#pragma once
// The folder walk: every entry below a folder, handed to a callback as a new record.

#include <cstdint>
#include <functional>
#include <memory>

#include <QString>

#include "core/TreeData.h"

namespace trawlex {

// Owns aData from the call on. Setting aSkipFiles leaves out the remaining files
// of the current folder; returning True stops the walk.
using TScanCallback =
    std::function<bool(std::unique_ptr<TTreeData> aData, const QString& aPath, bool& aSkipFiles)>;

// A folder the walk could not read, or not to its end (aFolder ends with the
// path delimiter), with the errno that stopped it. The walk passes over it.
using TFolderErrorCallback = std::function<void(const QString& aFolder, int aErrno)>;

class TFolderHandle;
struct TFolderListing;

class TTreeScan {
public:
    TTreeScan(TScanCallback aCallback, const QString& aPathCallback);

    // Walks the tree below Dir (which ends with the path delimiter): each folder's
    // entries in the order the system lists them, then its subfolders in the
    // list's case-blind locale order (names equal but for case by their
    // bytes). Reparse points are reported but never entered, nor is a folder
    // that became a link after it was reported. Returns empty, or "User
    // Aborted" when the callback stopped the walk.
    QString ScanDirectory(const QString& Dir);

    // The size of the file of that very name; -1 for a folder or a name that
    // is not found.
    static std::int64_t GetFileSize(const QString& aFilename);

    // With deferral on, the records of regular files reach the callback with
    // DetailsPending set and only their name and hidden bit read;
    // CompleteDetails reads the rest. Off by default.
    void SetDeferFileDetails(bool aDefer) { FDeferFileDetails = aDefer; }
    // With deferral on, the files whose names aWanted accepts are read in full
    // all the same, while their folder is listed (CompleteDetails then has
    // nothing left to do): a reader that will ask for them anyway. Called on
    // the threads that list, so it must be safe to call from any thread.
    void SetWantedFiles(std::function<bool(QStringView aName)> aWanted) { FWantedFiles = std::move(aWanted); }

    // Worker threads that list the folders the walk enters next while it
    // reports entries (none unless set: the walk lists each folder itself).
    // Every callback, message and answer stays what one thread gives.
    void SetReadAheadThreads(int aThreads) { FReadAheadThreads = aThreads; }
    // Called on a worker before (aListed False) and after it lists the
    // folder aFolder ahead of the walk.
    void SetReadAheadHook(std::function<void(const QString& aFolder, bool aListed)> aHook) {
        FReadAheadHook = std::move(aHook);
    }

    // Told of every folder that cannot be listed, or whose listing breaks
    // off, and once of a folder whose listed entries cannot be queried (when
    // their details are read); not of one that vanished, or became a link, a file or another
    // mount after it was listed. Unset, such folders pass silently.
    void SetFolderErrorCallback(TFolderErrorCallback aCallback) { FFolderError = std::move(aCallback); }

    // Reads the pending details of aData: cheaply while the callback for it
    // runs (its folder is open), else through its path. False when the entry
    // is gone; the record is then left as it was. An entry that is listed but
    // cannot be queried keeps what the listing gave and is marked
    // DetailsUnknown, as an eager walk has it.
    bool CompleteDetails(TTreeData& aData) const;

private:
    // Reports the entries of one folder, listed through aFolder; True when
    // the callback asked to stop.
    bool ReportEntries(const QString& Dir, const TFolderHandle& aFolder, TFolderListing& aListing);
    void FolderError(const QString& aFolder, int aErrno) const;
    // Told once per folder: entries listed there whose details cannot be read.
    void DetailsError(const QString& aFolder, int aErrno) const;

    const TScanCallback FCallback;
    TFolderErrorCallback FFolderError;
    const QString FPathCallback;
    bool FDeferFileDetails = false;
    std::function<bool(QStringView)> FWantedFiles;
    int FReadAheadThreads = 0;
    std::function<void(const QString&, bool)> FReadAheadHook;
    // The folder whose entries are reported while the callback runs.
    const TFolderHandle* FCurrentFolder = nullptr;
    const QString* FCurrentDir = nullptr;
    mutable bool FDetailsErrorTold = false;
};

// Reads the pending details of aData through its path, as CompleteDetails
// does; True when nothing is pending.
bool CompleteEntryDetails(TTreeData& aData);

} // namespace trawlex
