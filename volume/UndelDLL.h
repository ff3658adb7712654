/* The volume library's interface, shared by the program and libtvx.so.
 * Plain C: one export, UndeleteDLLEntryW, returns the function table; the
 * snapshot is a tree of records that stays valid until FreeSnapshot; its
 * parts are read-only (records may share a stream, as empty files do).
 * Layouts keep the historic field order with native pointer sizes and
 * natural alignment; wide text is NUL-terminated UTF-16. Added after the
 * historic table: a compact snapshot of TVX_ENTRY items, one per name. */
#ifndef TRAWLEX_VOLUME_UNDELDLL_H
#define TRAWLEX_VOLUME_UNDELDLL_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* 0 is False, any other value True; the program answers -1 for True. */
typedef int32_t LONGBOOL;
/* 100-nanosecond ticks since 1601-01-01 UTC. */
typedef uint64_t TVX_FILETIME;

/* Bits of UpdateSnapshot's flags. */
enum {
    TVX_UPDATE_LIST = 1,        /* always given: list the volume's records */
    TVX_UPDATE_EMPTY_FILES = 4, /* files of size 0 are wanted too */
    TVX_UPDATE_FOLDERS = 8,     /* folders are rows; without it they only hold the tree */
    /* Where the file system lists names in its folders, files are listed from
     * those alone: their records carry TVX_RECORD_DETAILS_PENDING until
     * ReadRecordDetails reads the rest. Folders and links come complete. */
    TVX_UPDATE_NAMES_ONLY = 16
};

/* Bits of a record's Flags. */
enum {
    TVX_RECORD_DELETED = 0x1,           /* removed from the volume; its data may be gone */
    TVX_RECORD_VIRTUAL = 0x2,           /* made by the library ("{All Deleted Files}") */
    TVX_RECORD_DETAILS_PENDING = 0x4,   /* name and kind only; the hidden bit is the only attribute */
    TVX_RECORD_NOT_LISTED = 0x80000000u /* holds the tree only; never a row */
};

/* Commands of the progress callback. */
enum {
    TVX_CMD_STOP_QUERY = 0, /* answer True to stop */
    TVX_CMD_MESSAGE = 1,    /* amessage is the phase text */
    TVX_CMD_PROGRESS = 2,   /* progress runs 0..1000 */
    TVX_CMD_QUESTION = 3    /* a yes/no question in amessage */
};

/* The library's error numbers (ErrorID). SysErrorID holds the system error
 * as a Windows code (5: access denied). */
enum {
    TVX_ERROR_NONE = 0,
    TVX_ERROR_BAD_HANDLE = 1,
    TVX_ERROR_NOT_SUPPORTED = 2,
    TVX_ERROR_NO_VOLUME = 3,
    TVX_ERROR_UNKNOWN_FILE_SYSTEM = 4,
    TVX_ERROR_DAMAGED = 5,
    TVX_ERROR_NO_MEMORY = 6,
    TVX_ERROR_STOPPED = 7,
    TVX_ERROR_NOT_OPEN = 8,
    TVX_ERROR_READ = 9,
    TVX_ERROR_OPEN_DEVICE = 14
};

typedef enum VOLUMETYPE {
    VTP_DRIVE_UNKNOWN,
    VTP_DRIVE_NO_ROOT_DIR,
    VTP_DRIVE_REMOVABLE,
    VTP_DRIVE_FIXED,
    VTP_DRIVE_REMOTE,
    VTP_DRIVE_CDROM,
    VTP_DRIVE_RAMDISK
} VOLUMETYPE;

typedef struct TFILE_NAME {
    char16_t* Name;    /* long name */
    char16_t* DOSName; /* 8.3 name */
    uint64_t ParentRecord;
    struct TFILE_NAME* Next;
} TFILE_NAME, *PFILE_NAME;

typedef struct TDATA_STREAM {
    char16_t* Name; /* nil or empty for the unnamed data stream */
    uint8_t* ResidentData;
    void* Ptrs;
    uint64_t Size;
    uint64_t ValidSize;
    struct TDATA_STREAM* Next;
} TDATA_STREAM, *PDATA_STREAM;

struct TFILE_RECORD;

typedef struct TDIR_ITEM {
    PFILE_NAME FileName;
    struct TFILE_RECORD* aRecord;
} TDIR_ITEM, *PDIR_ITEM;

typedef struct TFILE_RECORD {
    LONGBOOL IsDir;
    uint32_t Attr; /* Windows attribute bits */
    uint32_t Flags;
    PFILE_NAME FileNames;
    TVX_FILETIME TimeCreation;
    TVX_FILETIME TimeLastAccess;
    TVX_FILETIME TimeLastWrite;
    PDATA_STREAM Streams;
    PDIR_ITEM DirItems;
    int32_t NumDirItems;
} TFILE_RECORD, *PFILE_RECORD, **PPFILE_RECORD;

/* Bits of an entry's Flags (the compact snapshot). */
enum {
    TVX_ENTRY_DELETED = 0x1,
    TVX_ENTRY_VIRTUAL = 0x2,
    TVX_ENTRY_DETAILS_PENDING = 0x4, /* name, kind and hidden bit only, until ReadEntryDetails */
    TVX_ENTRY_FOLDER = 0x8,
    TVX_ENTRY_NOT_LISTED = 0x8000 /* holds the tree only; never a row */
};

/* One name of a file or folder in a compact snapshot: 64 bytes before its
 * name's text. A folder's entries lie side by side in one array. */
typedef struct TVX_ENTRY {
    /* The long name (may be empty), NUL-terminated; when DOSNameLength is not
     * 0, the 8.3 name follows its NUL, NUL-terminated too. */
    const char16_t* Name;
    uint64_t Size; /* of the unnamed data stream; 0 for folders */
    TVX_FILETIME TimeCreation;
    TVX_FILETIME TimeLastAccess;
    TVX_FILETIME TimeLastWrite;
    union {
        struct TVX_ENTRY* Items; /* a folder's entries */
        uint64_t Reference;      /* a pending file: the library's own reference */
    } u;
    uint32_t Attr; /* Windows attribute bits, without the folder bit */
    int32_t NumItems;
    uint16_t Flags;
    uint16_t Streams; /* data streams, named ones included */
    uint8_t NameLength;    /* in UTF-16 units, without the NUL */
    uint8_t DOSNameLength; /* 0: none */
} TVX_ENTRY, *PTVX_ENTRY;

typedef struct TCLUSTER_MAP {
    uint32_t Items;
    uint64_t* FirstCluster;
    uint64_t* ClustersCount;
} TCLUSTER_MAP, *PCLUSTER_MAP, **PPCLUSTER_MAP;

typedef struct TVOLUME_DETAILS {
    char16_t PathName[260];
    char16_t GUID[260];
    char16_t FSType[50];
    char16_t VolumeName[100];
    VOLUMETYPE VolType;
    uint64_t BytesTotal;
    uint64_t BytesFree;
} TVOLUME_DETAILS, *PVOLUME_DETAILS;

typedef LONGBOOL (*TUpdateProgressCallback)(int32_t cmd, const char16_t* amessage, int32_t progress,
                                            void* userdata);
typedef LONGBOOL (*TImportProgressCallback)(int32_t delta, void* userdata);

typedef PVOLUME_DETAILS (*TListVolumes)(uint16_t* itemCount, uint32_t* lastError);
typedef void (*TFreeVolumeList)(PVOLUME_DETAILS volumeList);
typedef void* (*TNewVolume)(void);
typedef LONGBOOL (*TOpenVolume)(void* volume, const char16_t* rootPath);
typedef int32_t (*TGetVolumeClusterSize)(void* volume);
typedef void (*TCloseVolume)(void* volume);
typedef void (*TFreeVolume)(void* volume);
typedef void* (*TGetDriveIcon)(const char16_t* rootPath, uint32_t aType, LONGBOOL accessible, LONGBOOL large);
typedef void (*TGetVolumeName)(const char16_t* rootPath, char16_t* volumeName);
typedef void* (*TNewSnapshot)(void* volume);
typedef LONGBOOL (*TUpdateSnapshot)(void* snapshot, uint32_t flags, PPFILE_RECORD root,
                                    TUpdateProgressCallback callback, void* userdata,
                                    PPCLUSTER_MAP clusterMap);
typedef void (*TFreeSnapshot)(void* snapshot);
typedef void* (*TNewStreamReader)(void* volume, PDATA_STREAM stream);
typedef LONGBOOL (*TReadStreamClusters)(void* reader, uint8_t* buffer, int32_t num);
typedef void (*TFreeStreamReader)(void* reader);
typedef void* (*TNewImportContext)(void* volume, PDATA_STREAM stream, uint8_t* buffer, int32_t bufsize,
                                   TImportProgressCallback callback, void* userdata);
typedef uint32_t (*TEncryptedFileImportCallback)(uint8_t* data, void* context, uint32_t* ulLength);
typedef void (*TFreeImportContext)(void* context);
typedef uint64_t (*TGetFirstCluster)(PDATA_STREAM stream);
typedef void (*TGetError)(uint32_t* errorID, char16_t** errorStr);
typedef void (*TGetSysError)(uint32_t* sysErrorID, char16_t** sysErrorStr);
typedef void (*TFreeClusterMap)(PCLUSTER_MAP clusterMap);
typedef LONGBOOL (*TReadVolumeClusters)(void* volume, uint8_t* buffer, uint64_t firstCluster,
                                        uint32_t clustersCount);
/* Fills the attributes, times and streams of a record of the snapshot's tree
 * that carries TVX_RECORD_DETAILS_PENDING, and clears the flag; True at once
 * for a complete record. False with the error set when the file is gone or
 * its inode cannot be read (the record stays pending). */
typedef LONGBOOL (*TReadRecordDetails)(void* snapshot, PFILE_RECORD record);
/* The same snapshot in the compact form: *root is a folder entry holding
 * the volume's root. Flags, progress and errors as UpdateSnapshot. */
typedef LONGBOOL (*TUpdateCompactSnapshot)(void* snapshot, uint32_t flags, PTVX_ENTRY* root,
                                           TUpdateProgressCallback callback, void* userdata);
/* ReadRecordDetails for an entry of the compact snapshot. */
typedef LONGBOOL (*TReadEntryDetails)(void* snapshot, PTVX_ENTRY entry);

typedef struct TUNDELETE_EXPORT_TABLE {
    TListVolumes ListVolumes;
    TFreeVolumeList FreeVolumeList;
    TNewVolume NewVolume;
    TOpenVolume OpenVolume;
    TGetVolumeClusterSize GetVolumeClusterSize;
    TCloseVolume CloseVolume;
    TFreeVolume FreeVolume;
    TGetDriveIcon GetDriveIcon;
    TGetVolumeName GetVolumeName;
    TNewSnapshot NewSnapshot;
    TUpdateSnapshot UpdateSnapshot;
    TFreeSnapshot FreeSnapshot;
    TNewStreamReader NewStreamReader;
    TReadStreamClusters ReadStreamClusters;
    TFreeStreamReader FreeStreamReader;
    TNewImportContext NewImportContext;
    TEncryptedFileImportCallback EncryptedFileImportCallback;
    TFreeImportContext FreeImportContext;
    TGetFirstCluster GetFirstCluster;
    TGetError GetError;
    TGetSysError GetSysError;
    TFreeClusterMap FreeClusterMap;
    TReadVolumeClusters ReadVolumeClusters;
    char16_t* ErrorStr;    /* text of the library's last error */
    char16_t* SysErrorStr; /* text of the last system error */
    uint32_t ErrorID;
    uint32_t SysErrorID;
    /* Added after the historic table, which keeps its layout. */
    TReadRecordDetails ReadRecordDetails;
    TUpdateCompactSnapshot UpdateCompactSnapshot;
    TReadEntryDetails ReadEntryDetails;
} TUNDELETE_EXPORT_TABLE, *PUNDELETE_EXPORT_TABLE;

typedef PUNDELETE_EXPORT_TABLE (*TUndeleteDLLEntryW)(void);

#define TVX_ENTRY_NAME "UndeleteDLLEntryW"
#define TVX_LIBRARY_NAME "libtvx.so"
#define TVX_DELETED_FOLDER_NAME u"{All Deleted Files}"

#ifdef __cplusplus
} /* extern "C" */

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
static_assert(offsetof(TFILE_RECORD, Attr) == 4 && offsetof(TFILE_RECORD, Flags) == 8 &&
              offsetof(TFILE_RECORD, FileNames) == 16 && offsetof(TFILE_RECORD, TimeCreation) == 24 &&
              offsetof(TFILE_RECORD, TimeLastAccess) == 32 && offsetof(TFILE_RECORD, TimeLastWrite) == 40 &&
              offsetof(TFILE_RECORD, Streams) == 48 && offsetof(TFILE_RECORD, DirItems) == 56 &&
              offsetof(TFILE_RECORD, NumDirItems) == 64 && sizeof(TFILE_RECORD) == 72);
static_assert(offsetof(TFILE_NAME, DOSName) == 8 && offsetof(TFILE_NAME, ParentRecord) == 16 &&
              offsetof(TFILE_NAME, Next) == 24 && sizeof(TFILE_NAME) == 32);
static_assert(offsetof(TDATA_STREAM, ResidentData) == 8 && offsetof(TDATA_STREAM, Ptrs) == 16 &&
              offsetof(TDATA_STREAM, Size) == 24 && offsetof(TDATA_STREAM, ValidSize) == 32 &&
              offsetof(TDATA_STREAM, Next) == 40 && sizeof(TDATA_STREAM) == 48);
static_assert(offsetof(TDIR_ITEM, aRecord) == 8 && sizeof(TDIR_ITEM) == 16);
static_assert(offsetof(TCLUSTER_MAP, FirstCluster) == 8 && offsetof(TCLUSTER_MAP, ClustersCount) == 16 &&
              sizeof(TCLUSTER_MAP) == 24);
static_assert(offsetof(TVOLUME_DETAILS, GUID) == 520 && offsetof(TVOLUME_DETAILS, FSType) == 1040 &&
              offsetof(TVOLUME_DETAILS, VolumeName) == 1140 && offsetof(TVOLUME_DETAILS, VolType) == 1340 &&
              offsetof(TVOLUME_DETAILS, BytesTotal) == 1344 && offsetof(TVOLUME_DETAILS, BytesFree) == 1352 &&
              sizeof(TVOLUME_DETAILS) == 1360);
static_assert(offsetof(TUNDELETE_EXPORT_TABLE, FreeVolumeList) == 8 &&
              offsetof(TUNDELETE_EXPORT_TABLE, UpdateSnapshot) == 80 &&
              offsetof(TUNDELETE_EXPORT_TABLE, ReadVolumeClusters) == 176 &&
              offsetof(TUNDELETE_EXPORT_TABLE, ErrorStr) == 184 &&
              offsetof(TUNDELETE_EXPORT_TABLE, SysErrorStr) == 192 &&
              offsetof(TUNDELETE_EXPORT_TABLE, ErrorID) == 200 &&
              offsetof(TUNDELETE_EXPORT_TABLE, SysErrorID) == 204 &&
              offsetof(TUNDELETE_EXPORT_TABLE, ReadRecordDetails) == 208 &&
              offsetof(TUNDELETE_EXPORT_TABLE, UpdateCompactSnapshot) == 216 &&
              offsetof(TUNDELETE_EXPORT_TABLE, ReadEntryDetails) == 224 && sizeof(TUNDELETE_EXPORT_TABLE) == 232);
static_assert(offsetof(TVX_ENTRY, Size) == 8 && offsetof(TVX_ENTRY, u) == 40 && offsetof(TVX_ENTRY, Attr) == 48 &&
              offsetof(TVX_ENTRY, NumItems) == 52 && offsetof(TVX_ENTRY, Flags) == 56 &&
              offsetof(TVX_ENTRY, Streams) == 58 && offsetof(TVX_ENTRY, NameLength) == 60 &&
              offsetof(TVX_ENTRY, DOSNameLength) == 61 && sizeof(TVX_ENTRY) == 64);
#endif
#endif

#endif /* TRAWLEX_VOLUME_UNDELDLL_H */
