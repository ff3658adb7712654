/*
 * FindFirst splits a path into a folder and a mask. It then either looks up one named entry or
 * opens a listing of the folder and returns the first entry that passes the mask and the directory
 * filter. FindNext continues that listing. The shared TFindState in SearchHandle carries the
 * listing, the mask and the directory flag between calls, so FindNext needs an earlier successful
 * FindFirst. FindClose drops that state and clears the errors; FindFirst calls it first, so a
 * record can be reused.
 */
#include "scanning/FindingFiles.h"

#include "core/PathUtils.h"
#include "platform/DirectoryListing.h"
#include "scanning/PathMatchSpec.h"

namespace trawlex {

struct TFindState {
    TDirectoryListing Listing; // not open for a single-entry find
    QString Mask;
    bool DirectoriesOnly = false;
};

TFindingFilesRec::TFindingFilesRec() = default;
TFindingFilesRec::~TFindingFilesRec() = default;

namespace {

bool HasWildcards(const QString& mask) {
    return mask.contains(u'*') || mask.contains(u'?');
}

void CopyFindData(const TFileEntryInfo& e, TFindingFilesRec& r) {
    r.Attr = e.Attr;
    r.Size = e.Size;
    r.Name = e.Name;
    r.ShortName.clear(); // no 8.3 names here
    r.CreationTime = e.CreationTime;
    r.LastAccessTime = e.LastAccessTime;
    r.LastWriteTime = e.LastWriteTime;
    r.DetailsUnknown = e.DetailsUnknown;
    r.DetailsError = e.DetailsError;
}

// The directory filter is checked before the mask.
bool Accepts(const TFindState& state, const TFileEntryInfo& e) {
    if (state.DirectoriesOnly && !(e.Attr & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    // "*" and "*.*" list everything; other masks follow the shell's rules.
    return PathMatchSpec(e.Name, state.Mask);
}

// The next accepted entry of an open listing; LastError as the find functions give it.
bool NextAccepted(TFindingFilesRec& r, std::uint32_t endError) {
    TFileEntryInfo e;
    std::uint32_t error = 0;
    // Rejected entries are skipped. The loop ends when Next fails, and error then says whether the
    // listing ended or a read failed.
    while (r.SearchHandle->Listing.Next(e, error)) {
        if (Accepts(*r.SearchHandle, e)) {
            CopyFindData(e, r);
            r.LastError = ERROR_SUCCESS;
            r.SystemError = 0;
            return true;
        }
    }
    // The end of the listing becomes endError: FindFirst reports ERROR_FILE_NOT_FOUND, FindNext
    // ERROR_NO_MORE_FILES. SystemError is set only for a real read error.
    r.LastError = error == ERROR_NO_MORE_FILES ? endError : error;
    r.SystemError = error == ERROR_NO_MORE_FILES ? 0 : r.SearchHandle->Listing.LastReadErrno();
    return false;
}

// Takes over a listing just opened (aOpenError) and finds its first entry.
bool StartListing(std::shared_ptr<TFindState> aState, std::uint32_t aOpenError, TFindingFilesRec& FindData) {
    // On an open failure the state is never stored, so SearchHandle stays empty.
    if (aOpenError != ERROR_SUCCESS) {
        FindData.LastError = aOpenError;
        return false;
    }
    FindData.SearchHandle = std::move(aState);
    if (!NextAccepted(FindData, ERROR_FILE_NOT_FOUND)) {
        // An invalid handle on failure, as the system gives none back.
        const std::uint32_t lastError = FindData.LastError;
        const int systemError = FindData.SystemError;
        FindData.SearchHandle.reset();
        FindData.LastError = lastError;
        FindData.SystemError = systemError;
        return false;
    }
    return true;
}

} // namespace

bool TFindingFiles::FindFirst(const QString& aFilename, TFindingFilesRec& FindData, bool Directories) {
    FindClose(FindData);
    const QString name = ToLongPath(aFilename);
    const qsizetype slash = name.lastIndexOf(PathDelim);
    const QString folder = slash < 0 ? QStringLiteral(".") : name.left(slash + 1);
    const QString mask = name.mid(slash + 1);
    auto state = std::make_shared<TFindState>();
    state->Mask = mask;
    state->DirectoriesOnly = Directories;

    // A path ending in a delimiter leaves the mask empty.
    if (mask.isEmpty()) {
        FindData.LastError = ERROR_FILE_NOT_FOUND;
        return false;
    }
    // A plain name is queried directly and no listing is opened. The handle is still kept, so
    // FindNext answers ERROR_NO_MORE_FILES rather than ERROR_INVALID_HANDLE.
    if (!HasWildcards(mask)) {
        TFileEntryInfo e;
        const std::uint32_t error = QueryEntry(name, e);
        if (error != ERROR_SUCCESS || !Accepts(*state, e)) {
            // An entry that exists but fails Accepts, such as a file when only directories are
            // wanted, counts as not found.
            FindData.LastError = error != ERROR_SUCCESS ? error : ERROR_FILE_NOT_FOUND;
            return false;
        }
        FindData.SearchHandle = std::move(state); // nothing more to list
        CopyFindData(e, FindData);
        FindData.LastError = ERROR_SUCCESS;
        return true;
    }
    const std::uint32_t openError = state->Listing.Open(folder);
    return StartListing(std::move(state), openError, FindData);
}

bool TFindingFiles::FindNext(TFindingFilesRec& FindData) {
    if (!FindData.SearchHandle) {
        FindData.LastError = ERROR_INVALID_HANDLE;
        return false;
    }
    if (!FindData.SearchHandle->Listing.IsOpen()) {
        FindData.LastError = ERROR_NO_MORE_FILES;
        return false;
    }
    return NextAccepted(FindData, ERROR_NO_MORE_FILES);
}

void TFindingFiles::FindClose(TFindingFilesRec& FindData) {
    FindData.SearchHandle.reset();
    FindData.LastError = ERROR_SUCCESS;
    FindData.SystemError = 0;
}

} // namespace trawlex
