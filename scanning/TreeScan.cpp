#include "scanning/TreeScan.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <sys/resource.h>
#include <vector>

#include "core/Messages.h"
#include "core/PathUtils.h"
#include "platform/PathCodec.h"
#include "scanning/PathList.h"
#include "scanning/TreeScanReadAhead.h"

namespace trawlex {

TTreeScan::TTreeScan(TScanCallback aCallback, const QString& aPathCallback)
    : FCallback(std::move(aCallback)), FPathCallback(aPathCallback) {}

bool TTreeScan::ReportEntries(const QString& Dir, const TFolderHandle& aFolder, TFolderListing& aListing) {
    bool skipFiles = false;
    struct TCurrentFolder {
        TTreeScan& Scan;
        ~TCurrentFolder() {
            Scan.FCurrentFolder = nullptr;
            Scan.FCurrentDir = nullptr;
        }
    } current{*this};
    FCurrentFolder = &aFolder;
    FCurrentDir = &Dir;
    FDetailsErrorTold = false;
    for (TFileEntryInfo& e : aListing.Entries) {
        const bool isFolder = e.Attr & FILE_ATTRIBUTE_DIRECTORY;
        if (!isFolder && skipFiles)
            continue;
        auto data = std::make_unique<TTreeData>();
        // A file shares its folder's path with the other rows of the folder;
        // only its own name is copied.
        if (isFolder)
            data->Filename = Dir + e.Name + PathDelim;
        else
            data->Filename.Set(Dir, e.Name);
        data->CachedSize = e.Size;
        data->Attr = e.Attr;
        data->TimeCreation = e.CreationTime;
        data->TimeLastAccess = e.LastAccessTime;
        data->TimeLastWrite = e.LastWriteTime;
        data->DetailsPending = e.DetailsPending;
        data->DetailsUnknown = e.DetailsUnknown;
        if (e.DetailsUnknown)
            DetailsError(Dir, e.DetailsError);
        bool skip = false;
        if (FCallback(std::move(data), FPathCallback, skip))
            return true;
        if (skip)
            skipFiles = true;
    }
    // A listing that broke off: what it gave is reported, the rest is hidden.
    if (aListing.ReadError != 0)
        FolderError(Dir, aListing.ReadError);
    return false;
}

void TTreeScan::FolderError(const QString& aFolder, int aErrno) const {
    // A folder that is gone, or is no folder to enter any more, hides nothing.
    if (!FFolderError || aErrno == ENOENT || aErrno == ENOTDIR || aErrno == ELOOP || aErrno == EXDEV)
        return;
    FFolderError(aFolder, aErrno != 0 ? aErrno : EIO);
}

void TTreeScan::DetailsError(const QString& aFolder, int aErrno) const {
    // Rows without size or dates are part of what the folder hides.
    if (FDetailsErrorTold)
        return;
    FDetailsErrorTold = true;
    FolderError(aFolder, aErrno);
}

namespace {

// How many levels of a walk keep their folder handles: a share of the files
// the process may open, so that a deep tree leaves room for everything else.
std::size_t HeldFolderLimit() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1024;
    return std::clamp<std::size_t>(limit.rlim_cur / 4, 4, 1024);
}

// One folder of the walk's current branch.
struct TLevel {
    TPathList Pending; // subfolder names, each ending with the delimiter
    int Next = 0;
    qsizetype DirLength = 0; // the folder's path is the walk's path buffer up to here
    TFolderHandle Folder;
    TFolderIdentity Identity; // recorded when the handle is let go

    // The name of pending subfolder aIndex, encoded as the system takes it.
    bool EnteredName(int aIndex, QByteArray& aName) const {
        return EncodeFileName(Pending[aIndex].chopped(1), aName);
    }
};

// Gives level aIndex, whose handle was let go, a handle again: through ".."
// from aChild, its subfolder just walked, or where that fails (the subfolder
// was moved elsewhere, or may no longer be searched) down from the root
// through the names entered on the way. Each folder must be the very one it
// was. 0 or an errno; ENOENT when the folder is no longer where it was.
int ReopenLevel(std::vector<TLevel>& aLevels, std::size_t aIndex, const TFolderHandle& aChild) {
    TLevel& level = aLevels[aIndex];
    if (level.Folder.OpenParentOf(aChild, level.Identity) == 0)
        return 0;
    TFolderHandle current;
    for (std::size_t i = 1; i <= aIndex; ++i) {
        const TLevel& above = aLevels[i - 1];
        const TFolderHandle& from = i == 1 ? above.Folder : current;
        QByteArray name;
        TFolderHandle next;
        TFolderIdentity identity;
        if (!above.EnteredName(above.Next - 1, name))
            return ENOENT;
        if (const int error = next.OpenChild(from, name.constData()))
            return error;
        if (const int error = next.Identity(identity))
            return error;
        if (!(identity == aLevels[i].Identity))
            return ENOENT;
        current = std::move(next);
    }
    level.Folder = std::move(current);
    return 0;
}

} // namespace

QString TTreeScan::ScanDirectory(const QString& Dir) {
    // An explicit stack of levels in place of recursion, so that a tree of any
    // depth cannot exhaust the call stack. The order is the recursive one: a
    // folder's subfolders are walked one after the other, each completely,
    // before the next.
    //
    // Each level holds a handle of its folder, and a subfolder is opened by
    // name relative to it, never through a link or onto another mount: no
    // path is resolved twice however deep the tree, and a folder swapped for a
    // link after it was listed is not entered. Besides the root only the
    // deepest levels keep their handles; a level in between is reached again
    // when the walk comes back to it, and only when it is the same folder.
    std::vector<TLevel> levels(1);
    QByteArray rootBytes;
    if (!EncodeFileName(ToLongPath(Dir), rootBytes))
        return QString(); // names no folder
    if (const int error = levels.back().Folder.Open(rootBytes, true)) {
        FolderError(Dir, error);
        return QString(); // counts as an empty folder
    }
    const TListingOptions options{FDeferFileDetails, FWantedFiles};
    TDirectoryListing reader;
    const std::size_t heldLimit = HeldFolderLimit();
    // Workers list the subfolders ahead, with a small share of the handles
    // the walk may hold (each listing made ahead holds two: one for the walk
    // and one for listing its subfolders).
    std::optional<TListingReadAhead> readAhead;
    if (FReadAheadThreads > 0)
        readAhead.emplace(FReadAheadThreads, options, int(std::clamp<std::size_t>(heldLimit / 8, 2, 32)),
                          int(std::clamp<std::size_t>(heldLimit / 32, 1, 8)), FReadAheadHook);
    // One path buffer for every level, so that memory grows with the depth
    // rather than with its square.
    QString path = Dir;
    // Offers the subfolders of level aDepth from aFirst on to the workers.
    const auto offer = [&](std::size_t aDepth, int aFirst) {
        const TLevel& level = levels[aDepth];
        if (readAhead && level.Folder.IsOpen())
            readAhead->Offer(aDepth, level.Folder, path.left(level.DirLength), level.Pending, aFirst);
    };
    // Takes the listing of the deepest level's folder and reports it; a
    // listing made ahead has its subfolders on offer already.
    const auto enter = [&](TFolderListing& aListing, bool aOffered) {
        TLevel& entered = levels.back();
        entered.Pending = std::move(aListing.Subfolders);
        if (!aOffered)
            offer(levels.size() - 1, 0);
        return ReportEntries(path, entered.Folder, aListing);
    };
    levels.back().DirLength = path.size();
    {
        TFolderListing listing;
        ListFolder(levels.back().Folder, listing, options, reader);
        if (enter(listing, false))
            return SUserAborted;
    }
    std::size_t firstHeld = 1; // the levels from here on (and the root) hold their handles
    while (!levels.empty()) {
        TLevel& level = levels.back();
        if (level.Next >= level.Pending.Count()) {
            const TFolderHandle child = std::move(level.Folder);
            levels.pop_back();
            if (readAhead)
                readAhead->Withdraw(levels.size());
            if (!levels.empty() && !levels.back().Folder.IsOpen()) {
                // Not to be found again (moved away meanwhile): the level's
                // other subfolders are out of reach.
                if (const int error = ReopenLevel(levels, levels.size() - 1, child)) {
                    levels.back().Next = levels.back().Pending.Count();
                    FolderError(path.left(levels.back().DirLength), error);
                }
                firstHeld = levels.size() - 1;
            }
            // Offers let go for deeper levels are made again.
            if (readAhead && !levels.empty() && !readAhead->Offered(levels.size() - 1))
                offer(levels.size() - 1, levels.back().Next);
            continue;
        }
        const int index = level.Next++;
        if (level.Pending.Objects(index) != 0)
            continue; // reparse point: reported, never entered
        QByteArray name;
        if (!level.EnteredName(index, name))
            continue;
        path.truncate(level.DirLength);
        path += level.Pending[index];
        TFolderListing listing;
        TFolderHandle subfolder;
        bool listedAhead = false;
        if (readAhead && readAhead->Take(levels.size() - 1, index, listing)) {
            // Listed ahead: used only when the name still leads to that very
            // folder, else it is opened again as if never listed.
            TFolderIdentity now;
            listedAhead = level.Folder.ChildIdentity(name.constData(), now) == 0 && now == listing.Identity;
            if (listedAhead)
                subfolder = std::move(listing.Folder);
            else
                listing = TFolderListing();
        }
        if (!subfolder.IsOpen()) {
            if (const int error = subfolder.OpenChild(level.Folder, name.constData())) {
                // Gone, no longer a folder or now a link: nothing to walk. Else
                // the folder is there but cannot be read.
                FolderError(path, error);
                continue;
            }
            ListFolder(subfolder, listing, options, reader);
        }
        levels.emplace_back(); // invalidates Level
        TLevel& entered = levels.back();
        entered.DirLength = path.size();
        entered.Folder = std::move(subfolder);
        if (levels.size() - firstHeld > heldLimit) {
            TLevel& oldest = levels[firstHeld++];
            if (const int error = oldest.Folder.Identity(oldest.Identity)) {
                oldest.Next = oldest.Pending.Count(); // could not be recognised again
                FolderError(path.left(oldest.DirLength), error);
            }
            oldest.Folder.Close();
        }
        if (enter(listing, listedAhead))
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
    aData.DetailsUnknown = e.DetailsUnknown;
}

// An entry gone since it was listed fails. One that is listed but cannot be
// queried (its folder may be read but not searched) keeps what the listing
// gave, with the rest unknown, as the eager walk reports it.
bool TakeDetailsOrListing(std::uint32_t error, const TFileEntryInfo& e, TTreeData& aData) {
    if (error == ERROR_SUCCESS) {
        TakeDetails(e, aData);
        return true;
    }
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return false;
    aData.DetailsPending = false;
    aData.DetailsUnknown = true;
    return true;
}

} // namespace

bool TTreeScan::CompleteDetails(TTreeData& aData) const {
    if (!aData.DetailsPending)
        return true;
    // An entry of the folder being listed has that folder part and a name.
    if (FCurrentFolder && FCurrentDir && !aData.Filename.Name().isEmpty() &&
        aData.Filename.Folder() == *FCurrentDir) {
        TFileEntryInfo e;
        e.Name = aData.Filename.Name().toString();
        e.DetailsPending = true;
        if (!TakeDetailsOrListing(FCurrentFolder->CompleteEntry(e), e, aData))
            return false;
        if (aData.DetailsUnknown)
            DetailsError(*FCurrentDir, e.DetailsError);
        return true;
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
