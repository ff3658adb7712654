// Small ext2/ext4 images from hostile bytes, read the way the volume library
// reads a volume: an error or a sound tree, never a crash or a hang. The
// compact snapshot and the historic records say the same, with every record
// at once and names first; and what they list agrees with a plain reading of
// the folders (a name that is one of a kind in its folder names the inode the
// entry describes).
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <ext2fs/ext2fs.h>

#include "VolumeTreeCheck.h"
#include "volume/SnapshotTree.h"
#include "volume/Volume.h"
#include "volume/WideText.h"

using namespace trawlex::volume;

namespace {

// The live names of a folder and the inodes they lead to, as libext2fs reads
// them (removed names are read too, as the library reads them, and left out).
int CollectName(ext2_ino_t, int aEntry, ext2_dir_entry* aDirent, int, int, char*, void* aPrivate) {
    auto* names = static_cast<std::multimap<std::string, ext2_ino_t>*>(aPrivate);
    if (aEntry != DIRENT_DELETED_FILE && aDirent->inode != 0)
        names->emplace(std::string(aDirent->name, std::size_t(ext2fs_dirent_name_len(aDirent))), aDirent->inode);
    return 0;
}

// Each live, complete entry whose name is one of a kind in its folder
// describes the inode that name leads to.
void CheckAgainstPlainReading(ext2_filsys aFs, TVX_ENTRY& aRoot) {
    std::vector<std::pair<TVX_ENTRY*, ext2_ino_t>> stack{{&aRoot, EXT2_ROOT_INO}};
    while (!stack.empty()) {
        const auto [folder, ino] = stack.back();
        stack.pop_back();
        std::multimap<std::string, ext2_ino_t> names;
        // A damaged folder keeps what could be read of it, in both readings.
        ext2fs_dir_iterate2(aFs, ino, DIRENT_FLAG_INCLUDE_REMOVED, nullptr, CollectName, &names);
        ext2fs_flush_icache(aFs); // as the library does: a damaged folder can spoil the inode cache
        for (std::int32_t i = 0; i < folder->NumItems; ++i) {
            TVX_ENTRY& e = folder->u.Items[i];
            if (e.Flags & (TVX_ENTRY_DELETED | TVX_ENTRY_VIRTUAL | TVX_ENTRY_NOT_LISTED | TVX_ENTRY_DETAILS_PENDING))
                continue;
            const std::string bytes = Utf16ToFileName(EntryName(e));
            if (names.count(bytes) == 0)
                abort(); // a live name the folder does not hold
            if (names.count(bytes) != 1)
                continue;
            const ext2_ino_t target = names.find(bytes)->second;
            ext2_inode inode;
            if (ext2fs_read_inode(aFs, target, &inode) != 0)
                abort(); // listed, yet its inode cannot be read
            const bool isDir = (inode.i_mode & 0xF000) == 0x4000;
            if (isDir != ((e.Flags & TVX_ENTRY_FOLDER) != 0) && !(e.Attr & 0x400))
                abort();
            if ((inode.i_mode & 0xF000) == 0x8000 && e.Size != EXT2_I_SIZE(&inode))
                abort();
            if (isDir && (e.Flags & TVX_ENTRY_FOLDER))
                stack.push_back({&e, target});
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* aData, std::size_t aSize) {
    if (aSize < 2048 || aSize > (1 << 20))
        return 0;
    const int fd = memfd_create("image", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (write(fd, aData, aSize) != ssize_t(aSize)) {
        close(fd);
        return 0;
    }
    const std::string device = "/proc/self/fd/" + std::to_string(fd);
    const std::u16string path = Utf8ToUtf16(device);
    TVolume volume;
    ext2_filsys fs = nullptr;
    // Both ways of reading: every record at once, and names first with each
    // file's record read on its own afterwards.
    for (const std::uint32_t names : {0u, std::uint32_t(TVX_UPDATE_NAMES_ONLY)}) {
        if (!volume.IsOpen() && !volume.Open(path.c_str()))
            break;
        const std::uint32_t flags = TVX_UPDATE_LIST | TVX_UPDATE_EMPTY_FILES | TVX_UPDATE_FOLDERS | names;
        auto plain = std::make_unique<TSnapshot>(volume);
        auto compact = std::make_unique<TSnapshot>(volume);
        PFILE_RECORD root = nullptr;
        PTVX_ENTRY entries = nullptr;
        const bool plainOk = plain->Update(flags, &root, nullptr, nullptr);
        const bool compactOk = compact->UpdateCompact(flags, &entries, nullptr, nullptr);
        if (plainOk != compactOk || (!plainOk && root) || (!compactOk && entries))
            abort(); // a failed snapshot hands out no tree
        if (!plainOk)
            continue;
        trawlex::fuzz::CheckSnapshot(root, aSize);
        trawlex::fuzz::CheckEntries(*entries, aSize);
        trawlex::fuzz::ForEachRecord(root, aSize, [&](PFILE_RECORD aRecord) {
            if (!(aRecord->Flags & TVX_RECORD_DETAILS_PENDING))
                return;
            if (!names || aRecord->IsDir)
                abort(); // only files wait for their records, and only when asked
            if (plain->ReadDetails(aRecord) && (aRecord->Flags & TVX_RECORD_DETAILS_PENDING))
                abort(); // read, yet still pending
        });
        trawlex::fuzz::ForEachEntry(*entries, [&](TVX_ENTRY& e, const std::u16string&, bool) {
            if (!(e.Flags & TVX_ENTRY_DETAILS_PENDING))
                return;
            if (!names || (e.Flags & TVX_ENTRY_FOLDER))
                abort();
            if (compact->ReadDetails(&e) && (e.Flags & TVX_ENTRY_DETAILS_PENDING))
                abort();
        });
        if (trawlex::fuzz::RowsOf(root) != trawlex::fuzz::RowsOf(*entries))
            abort(); // the two layouts disagree
        if (!fs && ext2fs_open2(device.c_str(), nullptr,
                                EXT2_FLAG_64BITS | EXT2_FLAG_SKIP_MMP | EXT2_FLAG_IGNORE_CSUM_ERRORS, 0, 0,
                                unix_io_manager, &fs) != 0)
            fs = nullptr;
        if (fs)
            CheckAgainstPlainReading(fs, *entries);
    }
    if (fs)
        ext2fs_close_free(&fs);
    close(fd);
    return 0;
}
