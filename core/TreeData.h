#pragma once
// One found file or folder (a result row's data), its ID3v1 tag block and
// the enumerations the rows and the search description use.

#include <array>
#include <cstdint>
#include <memory>

#include <QString>

#include "core/Filename.h"
#include "platform/WinTypes.h"

namespace trawlex {

// How TSearchSettings::Attribs applies to an item's attributes.
enum EAttribsChoice : int {
    EAttrsDoNotCare = 0,
    EAttrsMustHaveOneOf = 1,
    EAttrsMustNotHaveOneOf = 2,
    EAttrsMustHaveAllOf = 3,
    EAttrsMustNotHaveAllOf = 4,
    EAttrsExact = 5,
    EAttrsNotExact = 6,
};

// Whether a row's file has a duplicate among the rows.
enum TCachedIsDupeStatus : int {
    EDupe_No = 0,
    EDupe_Yes = 1,
    EDupe_DontKnow = 2,
};

// The 128-byte ID3v1 block, byte for byte the last 128 bytes of an audio file.
#pragma pack(push, 1)
struct TID3v1Tag {
    char TAGID[3];
    char Title[30];
    char Artist[30];
    char Album[30];
    char Year[4];
    char Comment[30];
    std::uint8_t Genre;
};
#pragma pack(pop)
static_assert(sizeof(TID3v1Tag) == 128);
using PID3v1Tag = TID3v1Tag*;

struct TTreeData {
    // Full path; a folder's ends with the path delimiter. Rows of one folder
    // share its path (see TFilename).
    TFilename Filename;
    QString DOSFilename;
    std::int64_t CachedSize = 0; // 0 for folders
    std::uint32_t Attr = 0;
    int Streams = 0;
    FILETIME TimeCreation = 0; // UTC
    FILETIME TimeLastAccess = 0;
    FILETIME TimeLastWrite = 0;
    int Icon = -2; // -2: not fetched yet
    TCachedIsDupeStatus CachedIsDupe = EDupe_No;
    QString Hash;
    QString Version;
    std::unique_ptr<TID3v1Tag> MP3; // owned by the row
    // Set by a walk that defers reading a file's size, times and attributes
    // beyond the folder and hidden bits until a filter needs them.
    bool DetailsPending = false;
    // Listed but not queryable (its folder may be read but not searched): the
    // size, times and attributes beyond the folder and hidden bits are not
    // zero but unknown, and fail every size, date and attribute test.
    bool DetailsUnknown = false;
    // A deleted file that a volume's own records list (below "{All Deleted
    // Files}"): its name is no path the file system opens, so its contents
    // are not read (no content match, hash, tag or version, and no failure).
    bool Deleted = false;
};
using PTreeData = TTreeData*;

// A row whose contents are never read: a folder, a symbolic link (which
// may point anywhere, outside the searched tree too), or a deleted file of a
// volume's records. Such a row has no contents to search, no hash, tag or
// version, and is never a duplicate.
inline bool HasNoContents(const TTreeData& aData) {
    return aData.Deleted || (aData.Attr & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0;
}

// A row the walk saw as a regular file: a FIFO, socket or device is a system
// entry, and an entry it could not look at may be anything. Readers open the
// former at once and look at the others before opening them.
inline bool SeenAsRegularFile(const TTreeData& aData) {
    return (aData.Attr & FILE_ATTRIBUTE_SYSTEM) == 0 && !aData.DetailsUnknown;
}

} // namespace trawlex
