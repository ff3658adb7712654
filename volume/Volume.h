#pragma once
// A volume opened by path, and snapshots of it. The path is a mount's root
// folder (its block device is found from the mount table and sysfs), or an
// image file or block device opened directly.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "volume/SnapshotTree.h"
#include "volume/UndelDLL.h"

namespace trawlex::volume {

// One file system format's reader.
class TBackEnd {
public:
    virtual ~TBackEnd() = default;
    virtual std::int32_t ClusterSize() const = 0;
    // The compact snapshot of the whole volume (its root entry), or nullptr
    // with the error set (also when the program asked to stop).
    virtual PTVX_ENTRY Build(TEntryBuilder& aBuilder, TProgress& aProgress, std::uint32_t aFlags) = 0;
    // Completes an entry that Build left with TVX_ENTRY_DETAILS_PENDING;
    // False with the error set when its file is gone or cannot be read.
    virtual bool ReadDetails(TVX_ENTRY& aEntry, std::uint32_t aFlags);
};

// What a path given to OpenVolume leads to.
struct TVolumeSource {
    std::string Device;     // image file or block device
    std::string FileSystem; // the mount's type; empty when opened directly
    std::string MountPath;  // the mount's folder without trailing "/"; empty when opened directly
    std::vector<std::string> NestedMounts; // folders of other mounts below it, relative to it
};

// What the folder walk of a mounted volume sees and the records alone cannot
// tell: a link to a folder is a folder (the link is followed to learn it), and
// a folder on which another file system is mounted is a reparse point.
void ApplyMountView(PTVX_ENTRY aRoot, const TVolumeSource& aSource);

// Resolves aPath (bytes); False with the error set when it names no volume we
// could read.
bool ResolveVolumeSource(const std::string& aPath, TVolumeSource& aSource);

// The mount entry of the folder aMountPath in a mountinfo text: device
// numbers, file-system type, source and the root of the mount in its file
// system. False when no mount is on that folder.
struct TMountInfo {
    unsigned Major = 0;
    unsigned Minor = 0;
    std::string Root;
    std::string FileSystem;
    std::string Source;
};
bool FindMount(const std::string& aMountInfoText, const std::string& aMountPath, TMountInfo& aMount);
// The mount folders strictly below aMountPath, relative to it.
std::vector<std::string> MountsBelow(const std::string& aMountInfoText, const std::string& aMountPath);

class TVolume {
public:
    bool Open(const char16_t* aRootPath);
    void Close() { FBackEnd.reset(); }
    bool IsOpen() const { return bool(FBackEnd); }
    TBackEnd* BackEnd() const { return FBackEnd.get(); }
    const TVolumeSource& Source() const { return FSource; }

private:
    std::unique_ptr<TBackEnd> FBackEnd;
    TVolumeSource FSource;
};

class TSnapshot {
public:
    explicit TSnapshot(TVolume& aVolume) : FVolume(&aVolume) {}
    // The historic record tree (made from the compact snapshot).
    bool Update(std::uint32_t aFlags, PPFILE_RECORD aRoot, TUpdateProgressCallback aCallback,
                void* aUserData);
    bool UpdateCompact(std::uint32_t aFlags, PTVX_ENTRY* aRoot, TUpdateProgressCallback aCallback,
                       void* aUserData);
    bool ReadDetails(PFILE_RECORD aRecord);
    bool ReadDetails(PTVX_ENTRY aEntry);
    TVolume* Volume() const { return FVolume; }
    std::size_t ArenaBytes() const { return FArena ? FArena->Reserved() : 0; }

private:
    TVolume* FVolume;
    std::unique_ptr<TArena> FArena;
    TStreamDetails FStreams;
    std::uint32_t FFlags = 0; // of the last update
};

// Handle bookkeeping, so a stale or foreign handle fails instead of crashing.
TVolume* VolumeOfHandle(void* aHandle);
TSnapshot* SnapshotOfHandle(void* aHandle);
void* RegisterVolume(std::unique_ptr<TVolume> aVolume);
void* RegisterSnapshot(std::unique_ptr<TSnapshot> aSnapshot);
void ReleaseVolume(void* aHandle);
void ReleaseSnapshot(void* aHandle);

} // namespace trawlex::volume
