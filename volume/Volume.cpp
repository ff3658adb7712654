/*
 * Turns a path into an open volume and builds its snapshots. ResolveVolumeSource maps a device, an
 * image file or a mounted folder to a device path: for a folder it reads /proc/self/mountinfo and
 * the block device's uevent. TVolume::Open then probes the boot sector and picks the ext or NTFS
 * back end. TSnapshot::UpdateCompact has the back end build entries in a fresh arena and patches
 * them with ApplyMountView. Update converts those entries into the historic record tree in the
 * same arena, and ReadDetails fills pending items later, so it needs a successful update first.
 * Volumes and snapshots are owned by maps keyed by their own address, which serves as the handle.
 */
#include "volume/Volume.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <malloc.h>
#include <map>
#include <new>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "volume/ExtVolume.h"
#include "volume/NtfsVolume.h"
#include "volume/VolumeErrors.h"
#include "volume/WideText.h"

namespace trawlex::volume {

namespace {

// Function-local statics, built on first use; each map owns its object, and the key is the raw
// address given out as the handle.
std::map<void*, std::unique_ptr<TVolume>>& Volumes() {
    static std::map<void*, std::unique_ptr<TVolume>> volumes;
    return volumes;
}

std::map<void*, std::unique_ptr<TSnapshot>>& Snapshots() {
    static std::map<void*, std::unique_ptr<TSnapshot>> snapshots;
    return snapshots;
}

// Mountinfo escapes blanks, tabs, new lines and backslashes as octal.
std::string Unescape(const std::string& aField) {
    // Turns each backslash followed by exactly three octal digits into one byte, so "\040" becomes
    // a blank; any other backslash is kept as it is.
    std::string out;
    for (std::size_t i = 0; i < aField.size(); ++i) {
        if (aField[i] == '\\' && i + 3 < aField.size()) {
            const std::string digits = aField.substr(i + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                out.push_back(char(std::stoi(digits, nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.push_back(aField[i]);
    }
    return out;
}

std::string ReadWholeFile(const char* aPath) {
    std::ifstream in(aPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool IsExtType(const std::string& aType) {
    return aType == "ext2" || aType == "ext3" || aType == "ext4";
}

// ntfs-3g mounts as "fuseblk" (a device) or "fuse" (an image file); the boot
// sector decides whether it is NTFS.
bool IsNtfsType(const std::string& aType) {
    return aType == "ntfs" || aType == "ntfs3" || aType == "fuseblk" || aType == "fuse" || aType == "ntfs-3g";
}

std::uint64_t UnixFileTime(std::int64_t aSeconds, std::uint32_t aNanoseconds) {
    // 11644473600 seconds separate 1601-01-01 from 1970-01-01, so Unix second 0 becomes
    // 116444736000000000 ticks; anything before 1601 clamps to 0.
    const std::int64_t seconds = aSeconds + 11644473600LL;
    return seconds < 0 ? 0 : std::uint64_t(seconds) * 10000000u + aNanoseconds / 100;
}

} // namespace

bool FindMount(const std::string& aMountInfoText, const std::string& aMountPath, TMountInfo& aMount) {
    std::istringstream lines(aMountInfoText);
    std::string line;
    bool found = false;
    // A mountinfo line reads "id parent major:minor root mountpoint options [optional fields] -
    // fstype source ...", and the optional fields vary in number.
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string id, parent, devices, root, mountPath;
        if (!(fields >> id >> parent >> devices >> root >> mountPath))
            continue;
        if (Unescape(mountPath) != aMountPath)
            continue;
        std::string field;
        // Skips the options and the optional fields up to the "-" separator; a line without one is
        // ignored.
        while (fields >> field && field != "-") {
        }
        std::string type, source;
        if (field != "-" || !(fields >> type >> source))
            continue;
        const auto colon = devices.find(':');
        // Without a "major:minor" pair the device cannot be found in /sys, so the line is skipped.
        if (colon == std::string::npos)
            continue;
        TMountInfo mount;
        try {
            mount.Major = unsigned(std::stoul(devices.substr(0, colon)));
            mount.Minor = unsigned(std::stoul(devices.substr(colon + 1)));
        } catch (...) {
            continue;
        }
        mount.Root = Unescape(root);
        mount.FileSystem = type;
        mount.Source = Unescape(source);
        aMount = mount; // the last one on a folder hides the others
        found = true;
    }
    return found;
}

std::vector<std::string> MountsBelow(const std::string& aMountInfoText, const std::string& aMountPath) {
    std::vector<std::string> below;
    // With the trailing "/", "/mnt" matches "/mnt/a/b" (giving "a/b") but not "/mntx"; the size
    // test leaves out the mount itself.
    const std::string prefix = aMountPath == "/" ? "/" : aMountPath + "/";
    std::istringstream lines(aMountInfoText);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string id, parent, devices, root, mountPath;
        if (!(fields >> id >> parent >> devices >> root >> mountPath))
            continue;
        mountPath = Unescape(mountPath);
        if (mountPath.size() > prefix.size() && mountPath.compare(0, prefix.size(), prefix) == 0)
            below.push_back(mountPath.substr(prefix.size()));
    }
    return below;
}

void ApplyMountView(PTVX_ENTRY aRoot, const TVolumeSource& aSource) {
    // With no mount path (a device or image was opened), names lead nowhere on disk, so there is
    // nothing to correct.
    if (aSource.MountPath.empty() || !aRoot)
        return;
    const std::set<std::string> nested(aSource.NestedMounts.begin(), aSource.NestedMounts.end());
    struct TFrame {
        PTVX_ENTRY Folder;
        std::int32_t Next;
        // Lets the shared path string be cut back to the parent's prefix when the walk returns to
        // this folder.
        std::size_t PathLength; // of the folder's path relative to the mount, with its "/"
    };
    std::string path; // relative to the mount
    std::vector<TFrame> stack{{aRoot, 0, 0}};
    // Each folder is entered at most once, even if it is reached through more than one entry.
    std::set<PTVX_ENTRY> entered{aRoot};
    const std::string base = aSource.MountPath == "/" ? "" : aSource.MountPath;
    while (!stack.empty()) {
        TFrame& top = stack.back();
        if (top.Next >= top.Folder->NumItems || !top.Folder->u.Items) {
            stack.pop_back();
            continue;
        }
        TVX_ENTRY& entry = top.Folder->u.Items[top.Next++];
        if (!entry.Name || entry.NameLength == 0 || (entry.Flags & (TVX_ENTRY_DELETED | TVX_ENTRY_VIRTUAL)))
            continue;
        const bool isDir = entry.Flags & TVX_ENTRY_FOLDER;
        // 0x400 is the Windows reparse-point attribute, which marks a link here.
        const bool isLink = !isDir && (entry.Attr & 0x400);
        if (!isDir && !isLink)
            continue;
        // Drops whatever the previous sibling appended: with the folder "a/" (length 2), a child
        // "b" gives "a/b".
        path.resize(top.PathLength);
        path += Utf16ToFileName(EntryName(entry));
        if (isLink) {
            struct stat st;
            // stat follows the link, so only a link that resolves to a folder on the live system
            // is flagged.
            if (stat((base + "/" + path).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                entry.Flags |= TVX_ENTRY_FOLDER; // a folder to the walk, which reports it but never enters it
            continue;
        }
        if (nested.count(path)) {
            // Another file system covers this folder: what lies below it here
            // is out of reach by path, and its names would lead elsewhere.
            entry.Attr |= 0x400;
            entry.u.Items = nullptr;
            entry.NumItems = 0;
            // By path the folder is the covering file system's root: its times and rights.
            struct statx cover;
            if (statx(AT_FDCWD, (base + "/" + path).c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &cover) ==
                0) {
                entry.TimeLastAccess = UnixFileTime(cover.stx_atime.tv_sec, cover.stx_atime.tv_nsec);
                entry.TimeLastWrite = UnixFileTime(cover.stx_mtime.tv_sec, cover.stx_mtime.tv_nsec);
                entry.TimeCreation = (cover.stx_mask & STATX_BTIME)
                                         ? UnixFileTime(cover.stx_btime.tv_sec, cover.stx_btime.tv_nsec)
                                         : 0;
                // Sets the read-only bit (1) exactly when no write bit is set in the covering
                // root's mode.
                entry.Attr = (entry.Attr & ~1u) | ((cover.stx_mode & 0222) == 0 ? 1u : 0u);
            }
            continue;
        }
        // The pushed length counts the "/" appended just below, so children see "path/"; the
        // append is harmless when nothing is pushed, because the next entry resizes the path.
        if (entered.insert(&entry).second && entry.NumItems > 0)
            stack.push_back({&entry, 0, path.size() + 1});
        path += '/';
    }
}

bool ResolveVolumeSource(const std::string& aPath, TVolumeSource& aSource) {
    if (aPath.empty()) {
        SetError(TVX_ERROR_NO_VOLUME, "empty path", ENOENT);
        return false;
    }
    struct stat st;
    if (stat(aPath.c_str(), &st) != 0) {
        const int err = errno;
        SetError(err == EACCES || err == EPERM ? TVX_ERROR_OPEN_DEVICE : TVX_ERROR_NO_VOLUME, aPath.c_str(),
                 err);
        return false;
    }
    // A device or image is used as given, and the empty FileSystem leaves the choice to Open's
    // magic probe.
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) {
        aSource.Device = aPath;
        aSource.FileSystem.clear();
        return true;
    }
    if (!S_ISDIR(st.st_mode)) {
        SetError(TVX_ERROR_NO_VOLUME, aPath.c_str(), EINVAL);
        return false;
    }
    std::string mountPath = aPath;
    // "/mnt/x//" becomes "/mnt/x", so it compares equal to mountinfo's text; "/" keeps its single
    // slash.
    while (mountPath.size() > 1 && mountPath.back() == '/')
        mountPath.pop_back();
    TMountInfo mount;
    const std::string mountInfo = ReadWholeFile("/proc/self/mountinfo");
    if (!FindMount(mountInfo, mountPath, mount)) {
        SetError(TVX_ERROR_NO_VOLUME, "the folder is not the root of a mounted file system");
        return false;
    }
    if (!IsExtType(mount.FileSystem) && !IsNtfsType(mount.FileSystem)) {
        SetError(TVX_ERROR_UNKNOWN_FILE_SYSTEM, mount.FileSystem.c_str());
        return false;
    }
    // A bind mount of a sub-folder shows only part of the file system; the
    // snapshot would name its files wrongly.
    if (mount.Root != "/") {
        SetError(TVX_ERROR_NOT_SUPPORTED, "the mount shows a sub-folder of its file system");
        return false;
    }
    std::string device;
    const std::string uevent =
        "/sys/dev/block/" + std::to_string(mount.Major) + ":" + std::to_string(mount.Minor) + "/uevent";
    std::istringstream ueventLines(ReadWholeFile(uevent.c_str()));
    std::string line;
    // uevent names the kernel's device, e.g. DEVNAME=sda1 gives /dev/sda1; the last such line
    // wins.
    while (std::getline(ueventLines, line))
        if (line.rfind("DEVNAME=", 0) == 0)
            device = "/dev/" + line.substr(8);
    // A FUSE mount (ntfs-3g) has a device number of its own: its source names
    // the device, or the image file it serves.
    const bool fromSource = device.empty() && !mount.Source.empty() && mount.Source[0] == '/';
    if (fromSource)
        device = mount.Source;
    struct stat dev;
    // A device found through uevent must be the very block device of the mount's numbers; a FUSE
    // source may be a block device or a regular image file.
    const bool usable = !device.empty() && stat(device.c_str(), &dev) == 0 &&
                        (fromSource ? S_ISBLK(dev.st_mode) || S_ISREG(dev.st_mode)
                                    : S_ISBLK(dev.st_mode) && major(dev.st_rdev) == mount.Major &&
                                          minor(dev.st_rdev) == mount.Minor);
    if (!usable) {
        SetError(TVX_ERROR_NO_VOLUME, "the mount's block device was not found", ENOENT);
        return false;
    }
    aSource.Device = device;
    aSource.FileSystem = mount.FileSystem;
    aSource.MountPath = mountPath;
    // Kept for ApplyMountView, which cuts the snapshot off at these folders.
    aSource.NestedMounts = MountsBelow(mountInfo, mountPath);
    return true;
}

bool TVolume::Open(const char16_t* aRootPath) {
    // Any previous back end is dropped first, so a failed Open leaves the volume closed.
    FBackEnd.reset();
    if (!aRootPath) {
        SetError(TVX_ERROR_NO_VOLUME, "no path", ENOENT);
        return false;
    }
    const std::string path = Utf16ToFileName(std::u16string_view(aRootPath, WideLength(aRootPath)));
    TVolumeSource& source = FSource;
    source = TVolumeSource{};
    if (!ResolveVolumeSource(path, source))
        return false;
    // Probe the device ourselves first: a clear access error beats a guess.
    const int fd = open(source.Device.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetError(TVX_ERROR_OPEN_DEVICE, source.Device.c_str(), errno);
        return false;
    }
    // Covers the ext superblock at offset 1024 as well as the NTFS boot sector at offset 0.
    unsigned char boot[1024 + 2048] = {};
    const ssize_t got = pread(fd, boot, sizeof boot, 0);
    close(fd);
    if (got < 0) {
        SetError(TVX_ERROR_READ, source.Device.c_str(), errno);
        return false;
    }
    // The ext magic 0xEF53 is stored little-endian at superblock offset 56; NTFS has "NTFS    " as
    // its OEM id at offset 3.
    const bool extMagic = got >= 1024 + 58 && boot[1024 + 56] == 0x53 && boot[1024 + 57] == 0xEF;
    const bool ntfsMagic = got >= 11 && std::memcmp(boot + 3, "NTFS    ", 8) == 0;
    try {
        // When the mount reported a type, the magic must agree with it; with no type, the magic
        // alone decides.
        if (extMagic && (source.FileSystem.empty() || IsExtType(source.FileSystem)))
            FBackEnd = OpenExtVolume(source.Device);
        else if (ntfsMagic && (source.FileSystem.empty() || IsNtfsType(source.FileSystem)))
            FBackEnd = OpenNtfsVolume(source.Device);
        else
            SetError(TVX_ERROR_UNKNOWN_FILE_SYSTEM, source.Device.c_str());
    } catch (const std::bad_alloc&) {
        SetError(TVX_ERROR_NO_MEMORY, nullptr, ENOMEM);
        FBackEnd.reset();
    }
    return bool(FBackEnd);
}

bool TSnapshot::UpdateCompact(std::uint32_t aFlags, PTVX_ENTRY* aRoot, TUpdateProgressCallback aCallback,
                              void* aUserData) {
    if (aRoot)
        *aRoot = nullptr;
    // The previous snapshot is released before anything is checked, so its root and records are
    // invalid even if this update fails.
    FArena.reset();
    FStreams.clear();
    if (!aRoot) {
        SetError(TVX_ERROR_NOT_SUPPORTED, "no place for the root record", EINVAL);
        return false;
    }
    if (!FVolume->IsOpen()) {
        SetError(TVX_ERROR_NOT_OPEN, nullptr);
        return false;
    }
    if (!(aFlags & TVX_UPDATE_LIST)) {
        SetError(TVX_ERROR_NOT_SUPPORTED, "only listing snapshots are made", EINVAL);
        return false;
    }
    // The new arena stays local until the build succeeds, and FArena is only replaced then.
    auto arena = std::make_unique<TArena>();
    TEntryBuilder builder(*arena);
    TProgress progress(aCallback, aUserData);
    PTVX_ENTRY root = nullptr;
    try {
        root = FVolume->BackEnd()->Build(builder, progress, aFlags);
        // A stop answer from the final progress call throws away a tree that is otherwise
        // complete.
        if (root && !progress.Finish()) {
            SetError(TVX_ERROR_STOPPED, nullptr);
            root = nullptr;
        }
        if (root)
            ApplyMountView(root, FVolume->Source());
    } catch (const std::bad_alloc&) {
        SetError(TVX_ERROR_NO_MEMORY, nullptr, ENOMEM);
        root = nullptr;
    }
    // What a back end held on the heap while reading goes back to the
    // system, not only to the heap.
    malloc_trim(0);
    if (!root)
        return false; // the partial tree goes with the arena
    FArena = std::move(arena);
    // The stream details are keyed by entry addresses inside this arena, so both move together.
    FStreams = std::move(builder.Streams());
    FFlags = aFlags;
    *aRoot = root;
    return true;
}

bool TSnapshot::Update(std::uint32_t aFlags, PPFILE_RECORD aRoot, TUpdateProgressCallback aCallback,
                       void* aUserData) {
    if (aRoot)
        *aRoot = nullptr;
    PTVX_ENTRY entries = nullptr;
    if (!aRoot) {
        FArena.reset();
        SetError(TVX_ERROR_NOT_SUPPORTED, "no place for the root record", EINVAL);
        return false;
    }
    if (!UpdateCompact(aFlags, &entries, aCallback, aUserData))
        return false;
    try {
        // The historic records go into the same arena as the entries, so pending records can lead
        // back to their entries for as long as the snapshot lives.
        TSnapshotBuilder builder(*FArena);
        *aRoot = HistoricTree(entries, builder, FStreams);
        return true;
    } catch (const std::bad_alloc&) {
        // Entries and records share one arena, so the whole snapshot goes; the caller gets no
        // root.
        FArena.reset();
        FStreams.clear();
        SetError(TVX_ERROR_NO_MEMORY, nullptr, ENOMEM);
        return false;
    }
}

bool TBackEnd::ReadDetails(TVX_ENTRY&, std::uint32_t) {
    SetError(TVX_ERROR_NOT_SUPPORTED, "this file system's records come complete", EINVAL);
    return false;
}

bool TSnapshot::ReadDetails(PTVX_ENTRY aEntry) {
    if (!aEntry) {
        SetError(TVX_ERROR_NOT_SUPPORTED, "no entry", EINVAL);
        return false;
    }
    // Complete entries succeed at once, even when no snapshot is held.
    if (!(aEntry->Flags & TVX_ENTRY_DETAILS_PENDING))
        return true;
    if (!FArena || !FVolume->IsOpen()) {
        SetError(TVX_ERROR_NOT_OPEN, nullptr);
        return false;
    }
    // The update's flags are passed on so the back end reads details the same way the listing was
    // made.
    return FVolume->BackEnd()->ReadDetails(*aEntry, FFlags);
}

bool TSnapshot::ReadDetails(PFILE_RECORD aRecord) {
    if (!aRecord) {
        SetError(TVX_ERROR_NOT_SUPPORTED, "no record", EINVAL);
        return false;
    }
    if (!(aRecord->Flags & TVX_RECORD_DETAILS_PENDING))
        return true;
    PTVX_ENTRY entry = EntryOfPendingRecord(aRecord);
    if (!ReadDetails(entry))
        return false;
    try {
        TSnapshotBuilder builder(*FArena);
        TakeEntryDetails(aRecord, *entry, builder, FStreams);
    } catch (const std::bad_alloc&) {
        SetError(TVX_ERROR_NO_MEMORY, nullptr, ENOMEM);
        return false;
    }
    // The flag is cleared only after the details were copied, so on any failure the record stays
    // pending and can be retried.
    aRecord->Flags &= ~std::uint32_t(TVX_RECORD_DETAILS_PENDING);
    return true;
}

TVolume* VolumeOfHandle(void* aHandle) {
    // An unknown or already-released handle gives nullptr rather than failing.
    const auto it = Volumes().find(aHandle);
    return it == Volumes().end() ? nullptr : it->second.get();
}

TSnapshot* SnapshotOfHandle(void* aHandle) {
    const auto it = Snapshots().find(aHandle);
    return it == Snapshots().end() ? nullptr : it->second.get();
}

void* RegisterVolume(std::unique_ptr<TVolume> aVolume) {
    void* handle = aVolume.get();
    Volumes()[handle] = std::move(aVolume);
    return handle;
}

void* RegisterSnapshot(std::unique_ptr<TSnapshot> aSnapshot) {
    void* handle = aSnapshot.get();
    Snapshots()[handle] = std::move(aSnapshot);
    return handle;
}

void ReleaseVolume(void* aHandle) {
    // Snapshots of the volume die with it.
    for (auto it = Snapshots().begin(); it != Snapshots().end();)
        it = it->second->Volume() == aHandle ? Snapshots().erase(it) : std::next(it);
    Volumes().erase(aHandle);
}

void ReleaseSnapshot(void* aHandle) {
    Snapshots().erase(aHandle);
}

} // namespace trawlex::volume
