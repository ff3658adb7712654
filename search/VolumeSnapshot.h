#pragma once
// The volume snapshot route over the volume library libtvx.so: loaded from
// the executable's folder for each search path, it opens the path's volume,
// takes a compact snapshot with progress, and the walk hands every entry to
// the filter chain. Any failure while opening leaves the path to the folder walk.

#include <cstdint>
#include <functional>

#include <QList>
#include <QString>

#include "core/TreeData.h"
#include "platform/Drives.h"
#include "platform/FileTimes.h"
#include "search/MessageSink.h"
#include "search/VolumeSnapshotSearch.h"
#include "volume/UndelDLL.h"

namespace trawlex {

struct TSearchSettings;
class TSearchRun;

inline const QString SVolumeLibraryName = QStringLiteral(TVX_LIBRARY_NAME);
inline const QString SAllDeletedFiles = QStringLiteral("{All Deleted Files}");

// Whether a search tests a bound on every entry's record (size, dates,
// attributes): then the snapshot reads all records at once, else only those
// of entries whose names pass.
bool NeedsEveryRecord(const TSearchSettings& aSettings);

// The full name of the volume library in aFolder.
QString VolumeLibraryFileName(const QString& aFolder);

// Whether this user can take volume snapshots: the volume library is a file
// in aLibraryFolder and the block device of one fixed drive can be read.
bool CanReadVolumesDirectly(const QString& aLibraryFolder, const QList<TDrive>& aDrives,
                            const std::function<bool(const TDrive&)>& aCanReadDevice);
// The same for the program's folder and the system's drives (the search
// window's notion of an administrator).
bool CanReadVolumesDirectly();

class TVolumeSnapshot : public TVolumeSnapshotSearch {
public:
    // Reports through the run's progress sink, pumps messages and tests for
    // an abort through the run, and hands records to the run's filter chain.
    TVolumeSnapshot(const TSearchSettings& aSettings, TSearchRun& aRun, TMessageSink& aMessages);
    ~TVolumeSnapshot() override;
    TVolumeSnapshot(const TVolumeSnapshot&) = delete;
    TVolumeSnapshot& operator=(const TVolumeSnapshot&) = delete;

    // The folder the library is loaded from (the executable's folder unless set).
    void SetLibraryFolder(const QString& aFolder) { FLibraryFolder = aFolder; }
    // The drive part of a path and the text OpenVolume receives for a drive
    // root (DriveRootOfPath and the root itself unless set; tests map a folder
    // to an image file).
    void SetVolumeSource(std::function<QString(const QString&)> aDrivePart,
                         std::function<QString(const QString&)> aVolumeOfRoot);
    // The clock of the estimate (now as a TDate unless set).
    void SetClock(std::function<TDate()> aNow) { FNow = std::move(aNow); }

    bool LoadUndeleteLibrary(bool aQuiet);
    bool OpenVolumeSnapshot(const QString& aPath, bool aQuiet) override;
    bool UpdateVolumeSnapshot(TSnapshotRoot& aRoot) override;
    void SnapshotScan(const QString& aPath, TSnapshotRoot aRoot) override;
    void CloseVolumeSnapshot() override;

    // The library's error fields for the library error box; False when not loaded.
    bool ReadLibraryError(TLibraryErrorInfo& aInfo) const;
    // The callback the library calls during UpdateSnapshot; aUserData is the TVolumeSnapshot.
    static LONGBOOL UndeleteProgressCallback(std::int32_t aCmd, const char16_t* aMessage,
                                             std::int32_t aProgress, void* aUserData);

    bool IsLoaded() const { return FHandle != nullptr; }
    std::int32_t ClusterSize() const { return FClusterSize; }

private:
    bool ProgressCallback(std::int32_t aCmd, const char16_t* aMessage, std::int32_t aProgress);
    void WalkSnapshot(PTVX_ENTRY aRoot, const QString& aCur, const QString& aBase);
    // aDeleted: the entry lies below the library's folder of deleted files.
    void AddSnapshotEntry(TVX_ENTRY& aEntry, const QString& aCur, const QString& aBase, bool aDeleted);
    // The filter chain's details source for the entry FilterEntry is testing.
    bool ReadPendingDetails(TTreeData& aData);

    const TSearchSettings& FSettings;
    TSearchRun& FRun;
    TMessageSink& FMessages;
    QString FLibraryFolder;
    std::function<QString(const QString&)> FDrivePart;
    std::function<QString(const QString&)> FVolumeOfRoot;
    // Whether the volume of a root is its drive's device (no source was set).
    bool FVolumesAreDrives = true;
    std::function<TDate()> FNow;

    void* FHandle = nullptr;
    PUNDELETE_EXPORT_TABLE FDLLEntry = nullptr;
    void* FVol = nullptr;
    void* FSS = nullptr;
    bool FOpened = false;
    std::int32_t FClusterSize = 0;
    PTVX_ENTRY FPendingEntry = nullptr; // the entry being filtered
    TTreeData FProbe;                      // a record's details, tested before a row is made
};

} // namespace trawlex
