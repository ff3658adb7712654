#pragma once
// The find functions: list the entries of a folder that match a mask, one at a time.

#include <cstdint>
#include <memory>

#include <QString>

#include "platform/DirectoryListing.h"
#include "platform/WinTypes.h"

namespace trawlex {

struct TFindState;

// The state of one enumeration. No handle is open while SearchHandle is empty.
struct TFindingFilesRec {
    QString Name;
    QString ShortName;
    std::uint32_t Attr = 0;
    FILETIME LastWriteTime = 0;
    FILETIME CreationTime = 0;
    FILETIME LastAccessTime = 0;
    std::int64_t Size = 0;
    std::shared_ptr<TFindState> SearchHandle;
    std::uint32_t LastError = 0;
    // The errno behind a LastError of a failed listing read, for a message in
    // the system's own words; 0 otherwise.
    int SystemError = 0;
    // The entry's size, times and further attributes are not read yet
    // (FindFirst with DeferFileDetails); CompleteDetails reads them.
    bool DetailsPending = false;
    // Listed, but its size, times and further attributes cannot be read.
    bool DetailsUnknown = false;
    // The errno that kept them unknown.
    int DetailsError = 0;

    TFindingFilesRec();
    ~TFindingFilesRec();
};

class TFindingFiles {
public:
    TFindingFiles() = delete;
    // aFilename is a folder path followed by a mask ("*.*" lists everything; a
    // name without wildcards finds that entry). Directories limits the result to folders.
    // DeferFileDetails leaves regular files of a listing unqueried until
    // CompleteDetails asks for them.
    static bool FindFirst(const QString& aFilename, TFindingFilesRec& FindData, bool Directories,
                          bool DeferFileDetails = false);
    // The same for every entry of the folder that aFolder holds, reached
    // through that handle rather than a path.
    static bool FindFirst(const TFolderHandle& aFolder, TFindingFilesRec& FindData,
                          bool DeferFileDetails = false);
    static bool FindNext(TFindingFilesRec& FindData);
    static void FindClose(TFindingFilesRec& FindData);
    // Reads the pending details of the entry Entry.Name of the folder that
    // FindData is listing (it must still be open); 0 or a Windows error code.
    static std::uint32_t CompleteDetails(const TFindingFilesRec& FindData, TFileEntryInfo& Entry);
};

} // namespace trawlex
