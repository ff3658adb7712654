// The function table behind UndeleteDLLEntryW. Every slot is a function: the
// ones this library does not serve fail with a clear error.

#include <cerrno>
#include <new>

#include "volume/Volume.h"
#include "volume/VolumeErrors.h"

namespace trawlex::volume {

namespace {

// Records TVX_ERROR_NOT_SUPPORTED with the function's name as its text; each caller still picks
// its own return value.
void NotSupported(const char* aWhat) {
    SetError(TVX_ERROR_NOT_SUPPORTED, aWhat);
}

// Besides the library error, the count is zeroed and lastError is filled, because a caller may
// read either output.
PVOLUME_DETAILS ListVolumes(uint16_t* itemCount, uint32_t* lastError) {
    if (itemCount)
        *itemCount = 0;
    NotSupported("ListVolumes");
    if (lastError)
        *lastError = TVX_ERROR_NOT_SUPPORTED;
    return nullptr;
}

void FreeVolumeList(PVOLUME_DETAILS) {} // ListVolumes never hands out a list

// The error is cleared first so that GetError reports nothing stale after a success. A bad_alloc
// from creating or registering the volume becomes TVX_ERROR_NO_MEMORY with ENOMEM.
void* NewVolume() {
    try {
        ClearError();
        return RegisterVolume(std::make_unique<TVolume>());
    } catch (const std::bad_alloc&) {
        SetError(TVX_ERROR_NO_MEMORY, nullptr, ENOMEM);
        return nullptr;
    }
}

// Handles are checked through VolumeOfHandle, and an unknown one fails with TVX_ERROR_BAD_HANDLE
// and the function's name. The error is cleared only after this check, so what remains afterwards
// is whatever Open set.
LONGBOOL OpenVolume(void* volume, const char16_t* rootPath) {
    TVolume* v = VolumeOfHandle(volume);
    if (!v) {
        SetError(TVX_ERROR_BAD_HANDLE, "OpenVolume");
        return 0;
    }
    ClearError();
    return v->Open(rootPath) ? 1 : 0;
}

// 0 stands for failure: an unknown handle and a volume not yet opened each set their own error.
// The back end is asked only once the volume is open.
int32_t GetVolumeClusterSize(void* volume) {
    TVolume* v = VolumeOfHandle(volume);
    if (!v) {
        SetError(TVX_ERROR_BAD_HANDLE, "GetVolumeClusterSize");
        return 0;
    }
    if (!v->IsOpen()) {
        SetError(TVX_ERROR_NOT_OPEN, nullptr);
        return 0;
    }
    return v->BackEnd()->ClusterSize();
}

// An unknown handle is ignored silently, and no error is set.
void CloseVolume(void* volume) {
    if (TVolume* v = VolumeOfHandle(volume))
        v->Close();
}

void FreeVolume(void* volume) {
    ReleaseVolume(volume);
}

void* GetDriveIcon(const char16_t*, uint32_t, LONGBOOL, LONGBOOL) {
    NotSupported("GetDriveIcon");
    return nullptr;
}

// The buffer gets an empty text, so the caller always finds it terminated.
void GetVolumeName(const char16_t*, char16_t* volumeName) {
    if (volumeName)
        volumeName[0] = 0;
    NotSupported("GetVolumeName");
}

// The snapshot is made from the volume the handle names. Unlike NewVolume, a success here does not
// clear an earlier error.
void* NewSnapshot(void* volume) {
    TVolume* v = VolumeOfHandle(volume);
    if (!v) {
        SetError(TVX_ERROR_BAD_HANDLE, "NewSnapshot");
        return nullptr;
    }
    try {
        return RegisterSnapshot(std::make_unique<TSnapshot>(*v));
    } catch (const std::bad_alloc&) {
        SetError(TVX_ERROR_NO_MEMORY, nullptr, ENOMEM);
        return nullptr;
    }
}

// The cluster map is nulled before the handle check, so it is null on every path. The root is
// nulled here only for a bad handle; otherwise setting it is left to Update.
LONGBOOL UpdateSnapshot(void* snapshot, uint32_t flags, PPFILE_RECORD root, TUpdateProgressCallback callback,
                        void* userdata, PPCLUSTER_MAP clusterMap) {
    if (clusterMap)
        *clusterMap = nullptr; // cluster maps are not made
    TSnapshot* s = SnapshotOfHandle(snapshot);
    if (!s) {
        if (root)
            *root = nullptr;
        SetError(TVX_ERROR_BAD_HANDLE, "UpdateSnapshot");
        return 0;
    }
    ClearError();
    return s->Update(flags, root, callback, userdata) ? 1 : 0;
}

void FreeSnapshot(void* snapshot) {
    ReleaseSnapshot(snapshot);
}

void* NewStreamReader(void*, PDATA_STREAM) {
    NotSupported("NewStreamReader");
    return nullptr;
}

LONGBOOL ReadStreamClusters(void*, uint8_t*, int32_t) {
    NotSupported("ReadStreamClusters");
    return 0;
}

void FreeStreamReader(void*) {}

void* NewImportContext(void*, PDATA_STREAM, uint8_t*, int32_t, TImportProgressCallback, void*) {
    NotSupported("NewImportContext");
    return nullptr;
}

// The length is zeroed so the caller reads no data.
uint32_t EncryptedFileImportCallback(uint8_t*, void*, uint32_t* ulLength) {
    if (ulLength)
        *ulLength = 0;
    NotSupported("EncryptedFileImportCallback");
    return 50; // ERROR_NOT_SUPPORTED
}

void FreeImportContext(void*) {}

uint64_t GetFirstCluster(PDATA_STREAM) {
    NotSupported("GetFirstCluster");
    return 0;
}

// Reads the last error from fields kept in the export table itself; either output may be null.
void GetError(uint32_t* errorID, char16_t** errorStr) {
    const TUNDELETE_EXPORT_TABLE& table = ExportTable();
    if (errorID)
        *errorID = table.ErrorID;
    if (errorStr)
        *errorStr = table.ErrorStr;
}

void GetSysError(uint32_t* sysErrorID, char16_t** sysErrorStr) {
    const TUNDELETE_EXPORT_TABLE& table = ExportTable();
    if (sysErrorID)
        *sysErrorID = table.SysErrorID;
    if (sysErrorStr)
        *sysErrorStr = table.SysErrorStr;
}

void FreeClusterMap(PCLUSTER_MAP) {}

LONGBOOL ReadVolumeClusters(void*, uint8_t*, uint64_t, uint32_t) {
    NotSupported("ReadVolumeClusters");
    return 0;
}

// This and ReadEntryDetails share one ReadDetails name, with the record pointer type choosing
// between the two forms.
LONGBOOL ReadRecordDetails(void* snapshot, PFILE_RECORD record) {
    TSnapshot* s = SnapshotOfHandle(snapshot);
    if (!s) {
        SetError(TVX_ERROR_BAD_HANDLE, "ReadRecordDetails");
        return 0;
    }
    ClearError();
    return s->ReadDetails(record) ? 1 : 0;
}

// The same as UpdateSnapshot, but it builds the compact tree and has no cluster map to null.
LONGBOOL UpdateCompactSnapshot(void* snapshot, uint32_t flags, PTVX_ENTRY* root, TUpdateProgressCallback callback,
                               void* userdata) {
    TSnapshot* s = SnapshotOfHandle(snapshot);
    if (!s) {
        if (root)
            *root = nullptr;
        SetError(TVX_ERROR_BAD_HANDLE, "UpdateCompactSnapshot");
        return 0;
    }
    ClearError();
    return s->UpdateCompact(flags, root, callback, userdata) ? 1 : 0;
}

LONGBOOL ReadEntryDetails(void* snapshot, PTVX_ENTRY entry) {
    TSnapshot* s = SnapshotOfHandle(snapshot);
    if (!s) {
        SetError(TVX_ERROR_BAD_HANDLE, "ReadEntryDetails");
        return 0;
    }
    ClearError();
    return s->ReadDetails(entry) ? 1 : 0;
}

// A one-element empty text, so the error texts are valid strings before any error is set.
char16_t GNoText[1] = {0};

} // namespace

// A function-local static is built once, on the first call, and keeps one address, so the pointer
// that UndeleteDLLEntryW hands out stays valid. The initializers must follow the field order of
// TUNDELETE_EXPORT_TABLE, with the two texts and two zeros starting the error fields empty.
TUNDELETE_EXPORT_TABLE& ExportTable() {
    static TUNDELETE_EXPORT_TABLE table = {
        ListVolumes,
        FreeVolumeList,
        NewVolume,
        OpenVolume,
        GetVolumeClusterSize,
        CloseVolume,
        FreeVolume,
        GetDriveIcon,
        GetVolumeName,
        NewSnapshot,
        UpdateSnapshot,
        FreeSnapshot,
        NewStreamReader,
        ReadStreamClusters,
        FreeStreamReader,
        NewImportContext,
        EncryptedFileImportCallback,
        FreeImportContext,
        GetFirstCluster,
        GetError,
        GetSysError,
        FreeClusterMap,
        ReadVolumeClusters,
        GNoText,
        GNoText,
        0,
        0,
        ReadRecordDetails,
        UpdateCompactSnapshot,
        ReadEntryDetails,
    };
    return table;
}

} // namespace trawlex::volume
