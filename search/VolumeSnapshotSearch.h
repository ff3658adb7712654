#pragma once
// The volume snapshot route of one search path, as the search run drives it:
// open, (the script's SearchBegin,) update, walk, close. This base stands for
// a system without the volume library: opening fails quietly, so every path is
// walked folder by folder.

#include <QString>

namespace trawlex {

// The root record of a taken snapshot, owned by the snapshot.
using TSnapshotRoot = const void*;

class TVolumeSnapshotSearch {
public:
    virtual ~TVolumeSnapshotSearch() = default;

    // Loads the library and opens the volume of aPath with a new snapshot;
    // with aQuiet no box is shown on failure.
    virtual bool OpenVolumeSnapshot(const QString& aPath, bool aQuiet) {
        (void)aPath;
        (void)aQuiet;
        return false;
    }
    // Takes the snapshot; True with its root record unless it failed or was aborted.
    virtual bool UpdateVolumeSnapshot(TSnapshotRoot& aRoot) {
        aRoot = nullptr;
        return false;
    }
    // Hands every record below aPath to the filter chain.
    virtual void SnapshotScan(const QString& aPath, TSnapshotRoot aRoot) {
        (void)aPath;
        (void)aRoot;
    }
    // Releases snapshot, volume and library; harmless when nothing is open.
    virtual void CloseVolumeSnapshot() {}
};

} // namespace trawlex
