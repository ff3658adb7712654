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
    static bool FindFirst(const QString& aFilename, TFindingFilesRec& FindData, bool Directories);
    static bool FindNext(TFindingFilesRec& FindData);
    static void FindClose(TFindingFilesRec& FindData);
};

} // namespace trawlex
