#include "volume/ExtVolume.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cerrno>
#include <cstddef>
#include <functional>
#include <queue>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <ext2fs/ext2fs.h>

#include "platform/ScopeExit.h"
#include "volume/VolumeErrors.h"
#include "volume/WideText.h"

namespace trawlex::volume {

namespace {

constexpr std::uint32_t AttrReadOnly = 0x1;
constexpr std::uint32_t AttrHidden = 0x2;
constexpr std::uint32_t AttrSystem = 0x4;
constexpr std::uint32_t AttrDirectory = 0x10;
constexpr std::uint32_t AttrSparse = 0x200;
constexpr std::uint32_t AttrReparsePoint = 0x400;
constexpr std::uint32_t AttrCompressed = 0x800;
constexpr std::uint32_t AttrNotIndexed = 0x2000;
constexpr std::uint32_t AttrEncrypted = 0x4000;

constexpr std::int64_t UnixEpochInFileTimeSeconds = 11644473600LL;

// libext2fs answers system errors as errno values and its own as codes of
// its com_err table, whose texts we keep here instead of registering it.
void SetExtError(errcode_t aCode, const char* aWhat) {
    if (aCode > 0 && aCode < 4096) {
        const std::uint32_t id = (aCode == EACCES || aCode == EPERM) ? TVX_ERROR_OPEN_DEVICE : TVX_ERROR_READ;
        SetError(id, aWhat, int(aCode));
        return;
    }
    switch (aCode) {
    case EXT2_ET_NO_MEMORY:
        SetError(TVX_ERROR_NO_MEMORY, aWhat, ENOMEM);
        return;
    case EXT2_ET_BAD_MAGIC:
        SetError(TVX_ERROR_UNKNOWN_FILE_SYSTEM, aWhat);
        return;
    case EXT2_ET_UNSUPP_FEATURE:
    case EXT2_ET_RO_UNSUPP_FEATURE:
        SetError(TVX_ERROR_UNKNOWN_FILE_SYSTEM, "the file system uses features this library does not read");
        return;
    case EXT2_ET_SHORT_READ:
        SetError(TVX_ERROR_DAMAGED, "the volume ends before its file system does");
        return;
    default:
        SetError(TVX_ERROR_DAMAGED, aWhat);
        return;
    }
}

bool HasField(const ext2_inode_large& aInode, std::size_t aInodeSize, std::size_t aOffset,
              std::size_t aSize) {
    if (aInodeSize <= EXT2_GOOD_OLD_INODE_SIZE)
        return false;
    return EXT2_GOOD_OLD_INODE_SIZE + std::size_t(aInode.i_extra_isize) >= aOffset + aSize;
}

// Attribute bits as the folder walk maps a stat record; hidden comes with the name.
std::uint32_t AttributesOf(ext2_filsys aFs, const ext2_inode_large& aInode) {
    std::uint32_t attr = 0;
    const unsigned type = aInode.i_mode & 0xF000;
    if (type == 0x4000) {
        attr |= AttrDirectory;
    } else if (type == 0xA000) {
        attr |= AttrReparsePoint;
    } else if (type == 0x8000) {
        const std::uint64_t size = EXT2_I_SIZE(&aInode);
        const std::uint64_t blocks = ext2fs_get_stat_i_blocks(
            aFs, reinterpret_cast<ext2_inode*>(const_cast<ext2_inode_large*>(&aInode)));
        // Data kept inside the inode has no blocks, yet no holes either (the
        // flag alone proves nothing: a file of holes may carry it too).
        const bool inlineData =
            (aInode.i_flags & EXT4_INLINE_DATA_FL) && size <= std::uint64_t(EXT2_INODE_SIZE(aFs->super));
        if (blocks * 512 < size && !inlineData)
            attr |= AttrSparse;
    } else {
        attr |= AttrSystem; // devices, FIFOs and sockets
    }
    if (type != 0xA000 && (aInode.i_mode & 0222) == 0)
        attr |= AttrReadOnly;
    if (aInode.i_flags & EXT2_COMPR_FL)
        attr |= AttrCompressed;
    if (aInode.i_flags & EXT4_ENCRYPT_FL)
        attr |= AttrEncrypted;
    if (aInode.i_flags & EXT2_NODUMP_FL)
        attr |= AttrNotIndexed;
    return attr;
}

struct TInodeRecord {
    ext2_ino_t Ino;
    PFILE_RECORD Record;
};

// A file listed from its folder alone: its inode number rides behind the
// record, where only this library looks, until its details are read.
struct TPendingRecord {
    TFILE_RECORD Record;
    ext2_ino_t Ino;
};
static_assert(offsetof(TPendingRecord, Record) == 0);

struct TDirEntry {
    ext2_ino_t Ino;
    std::uint32_t Offset; // of the name in TDirEntries::Names
    std::uint32_t Length;
    std::uint8_t Type;    // EXT2_FT_*, EXT2_FT_UNKNOWN where the folder does not say
    bool Removed;
};

class TExtVolume : public TBackEnd {
public:
    explicit TExtVolume(ext2_filsys aFs) : FFs(aFs) {
    }
    ~TExtVolume() override { ext2fs_close_free(&FFs); }

    std::int32_t ClusterSize() const override { return std::int32_t(FFs->blocksize); }
    PFILE_RECORD Build(TSnapshotBuilder& aBuilder, TProgress& aProgress, std::uint32_t aFlags) override;
    bool ReadDetails(TSnapshotBuilder& aBuilder, PFILE_RECORD aRecord, std::uint32_t aFlags) override;

private:
    void FillRecord(PFILE_RECORD aRecord, const ext2_inode_large& aInode) const;
    bool ReadInode(ext2_ino_t aIno, ext2_inode_large& aInode, errcode_t* aError = nullptr);
    // The same straight from the inode table, a run of its blocks at a time:
    // the files asked for one after the other mostly lie close together.
    bool ReadInodeNear(ext2_ino_t aIno, ext2_inode_large& aInode, errcode_t* aError);
    // The complete record of a live inode as the inode scan makes it; nullptr
    // when the scan would leave it out.
    PFILE_RECORD RecordOfInode(TSnapshotBuilder& aBuilder, ext2_ino_t aIno, const ext2_inode_large& aInode,
                               std::uint32_t aFlags);
    // Without an inode scan: the record of a live folder entry, read from its
    // inode only for folders, links and entries of unknown kind.
    PFILE_RECORD ListedRecord(TSnapshotBuilder& aBuilder, const TDirEntry& aEntry, std::uint32_t aFlags);
    // Fills a folder record made from its entry; False when its inode is no folder.
    bool ReadFolderInode(const TInodeRecord& aFolder);
    PFILE_RECORD Find(ext2_ino_t aIno) const;
    // A deleted name and the live folder it was found in.
    struct TDeletedItem {
        TChildLink Link;
        ext2_ino_t Folder;
    };
    // The record tree's root: from a scan of every inode, or read alone when
    // listing names only (the folders are then found from the root down).
    PFILE_RECORD ScanInodes(TSnapshotBuilder& aBuilder, TProgress& aProgress, std::uint32_t aFlags);
    PFILE_RECORD ReadRoot(TSnapshotBuilder& aBuilder, std::uint32_t aFlags);
    bool ReadFolders(TSnapshotBuilder& aBuilder, TProgress& aProgress, std::uint32_t aFlags,
                     std::vector<TDeletedItem>& aDeletedItems);
    // Hangs each deleted name below "{All Deleted Files}" in copies of the
    // folders it was found in, as far as their names reach the root, so that
    // two deleted files of one name keep apart.
    void PlaceDeletedItems(TSnapshotBuilder& aBuilder, PFILE_RECORD aDeletedFolder,
                           const std::vector<TDeletedItem>& aDeletedItems);

    ext2_filsys FFs;
    std::vector<TInodeRecord> FRecords; // by inode number (only folders when listing names only)
    std::vector<TInodeRecord> FFolders;
    std::unordered_set<ext2_ino_t> FFoldersPlaced; // when listing names only
    struct TLaterIno {
        bool operator()(const TInodeRecord& a, const TInodeRecord& b) const { return a.Ino > b.Ino; }
    };
    // Folders met and not yet read, lowest inode number first: the inode
    // tables and folder blocks are then read mostly front to back.
    std::priority_queue<TInodeRecord, std::vector<TInodeRecord>, TLaterIno> FFolderQueue;
    bool FNamesOnly = false;
    std::vector<char> FInodeBuffer;
    std::vector<char> FTableRun;  // blocks of an inode table, from FTableRunStart
    blk64_t FTableRunStart = 0;   // 0: nothing read
    unsigned FTableRunBlocks = 0;
    mutable std::size_t FLastFound = 0;
};

bool TExtVolume::ReadInode(ext2_ino_t aIno, ext2_inode_large& aInode, errcode_t* aError) {
    const std::size_t inodeSize = EXT2_INODE_SIZE(FFs->super);
    FInodeBuffer.resize(std::max<std::size_t>(inodeSize, sizeof(ext2_inode_large)));
    const errcode_t err =
        ext2fs_read_inode_full(FFs, aIno, reinterpret_cast<ext2_inode*>(FInodeBuffer.data()), int(inodeSize));
    if (aError)
        *aError = err;
    if (err)
        return false;
    std::memcpy(&aInode, FInodeBuffer.data(), sizeof aInode);
    return true;
}

bool TExtVolume::ReadInodeNear(ext2_ino_t aIno, ext2_inode_large& aInode, errcode_t* aError) {
    constexpr blk64_t RunBlocks = 16;
    if constexpr (std::endian::native != std::endian::little)
        return ReadInode(aIno, aInode, aError); // the library swaps the fields
    const ext2_super_block* super = FFs->super;
    if (aIno == 0 || aIno > super->s_inodes_count || super->s_inodes_per_group == 0)
        return ReadInode(aIno, aInode, aError);
    const dgrp_t group = dgrp_t((aIno - 1) / super->s_inodes_per_group);
    const blk64_t table = ext2fs_inode_table_loc(FFs, group);
    const std::size_t inodeSize = EXT2_INODE_SIZE(super);
    if (table == 0 || inodeSize == 0)
        return ReadInode(aIno, aInode, aError);
    const std::uint64_t byte = std::uint64_t((aIno - 1) % super->s_inodes_per_group) * inodeSize;
    const blk64_t block = table + byte / FFs->blocksize;
    const std::size_t offset = std::size_t(byte % FFs->blocksize);
    const blk64_t runStart = table + ((block - table) / RunBlocks) * RunBlocks;
    if (runStart != FTableRunStart || FTableRunBlocks == 0) {
        const blk64_t tableEnd = table + FFs->inode_blocks_per_group;
        const unsigned count = unsigned(std::min<blk64_t>(RunBlocks, tableEnd > runStart ? tableEnd - runStart : 0));
        FTableRun.resize(std::size_t(RunBlocks) * FFs->blocksize);
        FTableRunBlocks = 0;
        if (count == 0 || block >= runStart + count ||
            io_channel_read_blk64(FFs->io, runStart, int(count), FTableRun.data()) != 0)
            return ReadInode(aIno, aInode, aError); // the library tells what is wrong
        FTableRunStart = runStart;
        FTableRunBlocks = count;
    }
    std::memset(&aInode, 0, sizeof aInode);
    std::memcpy(&aInode, FTableRun.data() + (block - runStart) * FFs->blocksize + offset,
                std::min(inodeSize, sizeof aInode));
    if (aError)
        *aError = 0;
    return true;
}

PFILE_RECORD TExtVolume::RecordOfInode(TSnapshotBuilder& aBuilder, ext2_ino_t aIno, const ext2_inode_large& aInode,
                                       std::uint32_t aFlags) {
    if (aInode.i_links_count == 0 || aInode.i_mode == 0)
        return nullptr;
    if (aIno != EXT2_ROOT_INO && aIno < EXT2_FIRST_INODE(FFs->super))
        return nullptr; // reserved inodes (journal, resize) are no files
    const unsigned type = aInode.i_mode & 0xF000;
    const bool isDir = type == 0x4000;
    const std::uint64_t size = EXT2_I_SIZE(&aInode);
    if (type == 0x8000 && size == 0 && !(aFlags & TVX_UPDATE_EMPTY_FILES))
        return nullptr; // not wanted: the search asks for a minimum size
    PFILE_RECORD record = aBuilder.NewRecord(isDir);
    FillRecord(record, aInode);
    if (type == 0x8000)
        aBuilder.AddOnlyStream(record, size);
    if (isDir && !(aFlags & TVX_UPDATE_FOLDERS))
        record->Flags |= TVX_RECORD_NOT_LISTED;
    return record;
}

PFILE_RECORD TExtVolume::ListedRecord(TSnapshotBuilder& aBuilder, const TDirEntry& aEntry, std::uint32_t aFlags) {
    if (aEntry.Ino != EXT2_ROOT_INO && aEntry.Ino < EXT2_FIRST_INODE(FFs->super))
        return nullptr;
    if (aEntry.Type == EXT2_FT_DIR) {
        if (!FFoldersPlaced.insert(aEntry.Ino).second)
            return nullptr; // a folder has one place
        // Read in its turn (ReadFolder), in the order of the inode numbers.
        PFILE_RECORD record = aBuilder.NewRecord(true);
        if (!(aFlags & TVX_UPDATE_FOLDERS))
            record->Flags |= TVX_RECORD_NOT_LISTED;
        FFolders.push_back({aEntry.Ino, record});
        FFolderQueue.push({aEntry.Ino, record});
        FRecords.push_back({aEntry.Ino, record});
        return record;
    }
    // Most entries are files: their names are all a name mask needs. Links
    // come complete, as a link to a folder is told from its target.
    if (aEntry.Type != EXT2_FT_SYMLINK && aEntry.Type != EXT2_FT_UNKNOWN && aEntry.Type < EXT2_FT_MAX) {
        auto* pending = aBuilder.Arena().New<TPendingRecord>();
        pending->Ino = aEntry.Ino;
        pending->Record.Flags = TVX_RECORD_DETAILS_PENDING;
        return &pending->Record;
    }
    ext2_inode_large inode;
    if (!ReadInode(aEntry.Ino, inode))
        return nullptr; // a damaged inode is passed over, as the scan passes over it
    const bool isDir = (inode.i_mode & 0xF000) == 0x4000;
    if (isDir && FFoldersPlaced.count(aEntry.Ino))
        return nullptr;
    PFILE_RECORD record = RecordOfInode(aBuilder, aEntry.Ino, inode, aFlags);
    if (record && isDir) {
        FFoldersPlaced.insert(aEntry.Ino);
        FFolders.push_back({aEntry.Ino, record});
        FFolderQueue.push({aEntry.Ino, record});
        FRecords.push_back({aEntry.Ino, record});
    }
    return record;
}

bool TExtVolume::ReadFolderInode(const TInodeRecord& aFolder) {
    ext2_inode_large inode;
    const bool valid = ReadInodeNear(aFolder.Ino, inode, nullptr) && inode.i_links_count != 0 &&
                       (inode.i_mode & 0xF000) == 0x4000;
    if (!valid) {
        // Its entry said folder, its inode does not: left out, as the scan leaves it out.
        aFolder.Record->Flags |= TVX_RECORD_NOT_LISTED;
        return false;
    }
    const std::uint32_t hidden = aFolder.Record->Attr & AttrHidden;
    FillRecord(aFolder.Record, inode);
    aFolder.Record->Attr |= hidden;
    return true;
}

bool TExtVolume::ReadDetails(TSnapshotBuilder& aBuilder, PFILE_RECORD aRecord, std::uint32_t aFlags) {
    auto* pending = reinterpret_cast<TPendingRecord*>(aRecord);
    ext2_inode_large inode;
    errcode_t err = 0;
    if (!ReadInodeNear(pending->Ino, inode, &err)) {
        SetExtError(err, "the file's inode could not be read");
        return false;
    }
    const unsigned type = inode.i_mode & 0xF000;
    if (inode.i_links_count == 0 || inode.i_mode == 0 || type == 0x4000) {
        SetError(TVX_ERROR_DAMAGED, "the file is no longer where its folder said", ENOENT);
        return false;
    }
    const std::uint64_t size = EXT2_I_SIZE(&inode);
    if (type == 0x8000 && size == 0 && !(aFlags & TVX_UPDATE_EMPTY_FILES)) {
        SetError(TVX_ERROR_NOT_SUPPORTED, "an empty file, which the update left out", ENOENT);
        return false;
    }
    const std::uint32_t hidden = aRecord->Attr & AttrHidden;
    FillRecord(aRecord, inode);
    aRecord->Attr |= hidden;
    if (type == 0x8000)
        aBuilder.AddOnlyStream(aRecord, size);
    aRecord->Flags &= ~std::uint32_t(TVX_RECORD_DETAILS_PENDING);
    return true;
}

void TExtVolume::FillRecord(PFILE_RECORD aRecord, const ext2_inode_large& aInode) const {
    const std::size_t inodeSize = EXT2_INODE_SIZE(FFs->super);
    aRecord->Attr = AttributesOf(FFs, aInode);
    const auto extra = [&](std::size_t aOffset) { return HasField(aInode, inodeSize, aOffset, 4); };
    aRecord->TimeLastAccess =
        ExtFileTime(aInode.i_atime, aInode.i_atime_extra, extra(offsetof(ext2_inode_large, i_atime_extra)));
    aRecord->TimeLastWrite =
        ExtFileTime(aInode.i_mtime, aInode.i_mtime_extra, extra(offsetof(ext2_inode_large, i_mtime_extra)));
    if (extra(offsetof(ext2_inode_large, i_crtime)))
        aRecord->TimeCreation = ExtFileTime(aInode.i_crtime, aInode.i_crtime_extra,
                                            extra(offsetof(ext2_inode_large, i_crtime_extra)));
}

PFILE_RECORD TExtVolume::Find(ext2_ino_t aIno) const {
    // The names of one folder mostly point at neighbouring inodes: look next
    // to the last hit before searching the whole index.
    const std::size_t n = FRecords.size();
    if (FLastFound + 1 < n && FRecords[FLastFound + 1].Ino == aIno)
        return FRecords[++FLastFound].Record;
    const auto it = std::lower_bound(FRecords.begin(), FRecords.end(), aIno,
                                     [](const TInodeRecord& r, ext2_ino_t ino) { return r.Ino < ino; });
    if (it == FRecords.end() || it->Ino != aIno)
        return nullptr;
    FLastFound = std::size_t(it - FRecords.begin());
    return it->Record;
}

// One folder's entries; the names share one buffer, kept between folders.
struct TDirEntries {
    std::vector<TDirEntry> Entries;
    std::string Names;
    std::string_view Name(const TDirEntry& aEntry) const {
        return {Names.data() + aEntry.Offset, aEntry.Length};
    }
};

int CollectEntry(ext2_ino_t, int aEntry, ext2_dir_entry* aDirent, int, int, char*, void* aPrivate) {
    auto* entries = static_cast<TDirEntries*>(aPrivate);
    if (aEntry == DIRENT_DOT_FILE || aEntry == DIRENT_DOT_DOT_FILE || aDirent->inode == 0)
        return 0;
    const int length = ext2fs_dirent_name_len(aDirent);
    if (length <= 0)
        return 0;
    const std::string_view name(aDirent->name, std::size_t(length));
    // A name with a delimiter or NUL could never lead back to this file.
    if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos ||
        name == "." || name == "..")
        return 0;
    entries->Entries.push_back({aDirent->inode, std::uint32_t(entries->Names.size()), std::uint32_t(length),
                                std::uint8_t(ext2fs_dirent_file_type(aDirent)), aEntry == DIRENT_DELETED_FILE});
    entries->Names.append(name);
    return 0;
}

bool TExtVolume::ReadFolders(TSnapshotBuilder& aBuilder, TProgress& aProgress, std::uint32_t aFlags,
                             std::vector<TDeletedItem>& aDeletedItems) {
    TDirEntries entries;
    std::vector<TChildLink> children;
    std::unordered_set<ext2_ino_t> deletedSeen;
    std::vector<TInodeRecord> deletedFolders;
    std::u16string name;
    const ext2_ino_t inodeCount = FFs->super->s_inodes_count;
    const std::size_t inodeSize = EXT2_INODE_SIZE(FFs->super);
    std::vector<char> inodeBuffer(std::max<std::size_t>(inodeSize, sizeof(ext2_inode_large)));

    // The record of a deleted file or folder that a name still points at;
    // nullptr when the name is stale (renamed, or its inode reused).
    const auto deletedRecord = [&](ext2_ino_t aIno, std::string_view aName) -> PFILE_RECORD {
        if ((!FNamesOnly && Find(aIno)) || deletedSeen.count(aIno))
            return nullptr;
        auto* inode = reinterpret_cast<ext2_inode_large*>(inodeBuffer.data());
        if (ext2fs_read_inode_full(FFs, aIno, reinterpret_cast<ext2_inode*>(inode), int(inodeSize)) != 0)
            return nullptr;
        if (inode->i_mode == 0 || inode->i_links_count != 0 || inode->i_dtime == 0)
            return nullptr;
        const bool isDir = (inode->i_mode & 0xF000) == 0x4000;
        PFILE_RECORD record = aBuilder.NewRecord(isDir);
        FillRecord(record, *inode);
        record->Flags = TVX_RECORD_DELETED;
        if (!isDir && (inode->i_mode & 0xF000) == 0x8000)
            aBuilder.AddOnlyStream(record, EXT2_I_SIZE(inode));
        record->FileNames = aBuilder.NewName(name, {}, 0);
        if (aName[0] == '.')
            record->Attr |= AttrHidden;
        deletedSeen.insert(aIno);
        if (isDir)
            deletedFolders.push_back({aIno, record});
        return record;
    };

    // Listing names only, folders join the list as they are met; the group
    // descriptors tell how many there are.
    std::uint64_t folderCount = 0;
    if (FNamesOnly)
        for (dgrp_t group = 0; group < FFs->group_desc_count; ++group)
            folderCount += ext2fs_bg_used_dirs_count(FFs, group);
    std::size_t next = 0;
    for (std::uint64_t done = 1;; ++done) {
        if (FNamesOnly ? FFolderQueue.empty() : next >= FFolders.size())
            break;
        TInodeRecord folder;
        if (FNamesOnly) {
            folder = FFolderQueue.top();
            FFolderQueue.pop();
            if (folder.Ino != EXT2_ROOT_INO && !ReadFolderInode(folder))
                continue;
        } else {
            folder = FFolders[next++];
        }
        if (!aProgress.Step(done, std::max<std::uint64_t>(folderCount, FFolders.size())))
            return false;
        entries.Entries.clear();
        entries.Names.clear();
        children.clear();
        // A damaged folder keeps what could be read of it.
        ext2fs_dir_iterate2(FFs, folder.Ino, DIRENT_FLAG_INCLUDE_REMOVED, nullptr, CollectEntry, &entries);
        for (const TDirEntry& entry : entries.Entries) {
            const std::string_view entryName = entries.Name(entry);
            if (!aProgress.Tick())
                return false;
            if (entry.Ino < 1 || entry.Ino > inodeCount)
                continue;
            name.clear();
            AppendFileName(entryName, name);
            if (!entry.Removed) {
                if (entry.Ino == EXT2_ROOT_INO)
                    continue;
                PFILE_RECORD child = FNamesOnly ? ListedRecord(aBuilder, entry, aFlags) : Find(entry.Ino);
                if (!child)
                    continue;
                if (child->FileNames) {
                    // A folder has one place; another name of a file is another record.
                    if (child->IsDir)
                        continue;
                    child = aBuilder.CloneRecord(child);
                }
                child->FileNames = aBuilder.NewName(name, {}, folder.Ino);
                if (entryName[0] == '.')
                    child->Attr |= AttrHidden;
                children.push_back({child->FileNames, child});
                continue;
            }
            // A removed entry lists a deleted file only while its inode is
            // still freed: otherwise the name is stale (renamed, or reused).
            if (PFILE_RECORD record = deletedRecord(entry.Ino, entryName)) {
                record->FileNames->ParentRecord = folder.Ino;
                aDeletedItems.push_back({{record->FileNames, record}, folder.Ino});
            }
        }
        aBuilder.SetItems(folder.Record, children);
    }

    // A deleted folder's names stay in its blocks for as long as those are
    // not reused (ext4 forgets a deleted folder's blocks, ext2 keeps them):
    // its deleted files hang below it.
    for (std::size_t next = 0; next < deletedFolders.size(); ++next) {
        const TInodeRecord folder = deletedFolders[next];
        entries.Entries.clear();
        entries.Names.clear();
        children.clear();
        ext2fs_dir_iterate2(FFs, folder.Ino, DIRENT_FLAG_INCLUDE_REMOVED, nullptr, CollectEntry, &entries);
        for (const TDirEntry& entry : entries.Entries) {
            if (!aProgress.Tick())
                return false;
            if (entry.Ino < 1 || entry.Ino > inodeCount)
                continue;
            const std::string_view entryName = entries.Name(entry);
            name.clear();
            AppendFileName(entryName, name);
            if (PFILE_RECORD record = deletedRecord(entry.Ino, entryName)) {
                record->FileNames->ParentRecord = folder.Ino;
                children.push_back({record->FileNames, record});
            }
        }
        if (!children.empty())
            aBuilder.SetItems(folder.Record, children);
    }
    return true;
}

void TExtVolume::PlaceDeletedItems(TSnapshotBuilder& aBuilder, PFILE_RECORD aDeletedFolder,
                                   const std::vector<TDeletedItem>& aDeletedItems) {
    std::unordered_map<ext2_ino_t, PFILE_RECORD> copies{{EXT2_ROOT_INO, aDeletedFolder}};
    std::unordered_map<PFILE_RECORD, std::vector<TChildLink>> items;
    std::vector<PFILE_RECORD> order{aDeletedFolder};
    // The copy of a live folder below "{All Deleted Files}"; the deleted
    // folder itself where the chain of names breaks (or runs in a circle).
    const std::function<PFILE_RECORD(ext2_ino_t)> copyOf = [&](ext2_ino_t aIno) -> PFILE_RECORD {
        if (const auto it = copies.find(aIno); it != copies.end())
            return it->second;
        copies[aIno] = aDeletedFolder; // until made: a circle ends here
        const PFILE_RECORD live = Find(aIno);
        if (!live || !live->IsDir || !live->FileNames)
            return aDeletedFolder;
        const PFILE_RECORD parent = copyOf(ext2_ino_t(live->FileNames->ParentRecord));
        PFILE_RECORD copy = aBuilder.NewRecord(true);
        copy->Attr = live->Attr;
        copy->TimeCreation = live->TimeCreation;
        copy->TimeLastAccess = live->TimeLastAccess;
        copy->TimeLastWrite = live->TimeLastWrite;
        // It holds the tree only: the live folder is listed where it lives.
        copy->Flags = TVX_RECORD_DELETED | TVX_RECORD_NOT_LISTED;
        copy->FileNames = aBuilder.NewName(live->FileNames->Name, {}, live->FileNames->ParentRecord);
        items[parent].push_back({copy->FileNames, copy});
        order.push_back(copy);
        copies[aIno] = copy;
        return copy;
    };
    for (const TDeletedItem& item : aDeletedItems)
        items[copyOf(item.Folder)].push_back(item.Link);
    for (PFILE_RECORD folder : order)
        aBuilder.SetItems(folder, items[folder]);
}

PFILE_RECORD TExtVolume::Build(TSnapshotBuilder& aBuilder, TProgress& aProgress, std::uint32_t aFlags) {
    FRecords.clear();
    FFolders.clear();
    FFoldersPlaced.clear();
    FNamesOnly = (aFlags & TVX_UPDATE_NAMES_ONLY) != 0;
    FTableRunBlocks = 0; // a new snapshot reads the tables anew
    const TScopeExit clear([this] {
        FRecords.clear();
        FRecords.shrink_to_fit();
        FFolders.clear();
        FFolders.shrink_to_fit();
        FFoldersPlaced = {};
        FFolderQueue = {};
    });
    PFILE_RECORD root = FNamesOnly ? ReadRoot(aBuilder, aFlags) : ScanInodes(aBuilder, aProgress, aFlags);
    if (!root)
        return nullptr;
    if (!aProgress.Phase(u"Reading folders", FNamesOnly ? 0 : 600, 980)) {
        SetError(TVX_ERROR_STOPPED, nullptr);
        return nullptr;
    }
    std::vector<TDeletedItem> deletedItems;
    if (!ReadFolders(aBuilder, aProgress, aFlags, deletedItems)) {
        SetError(TVX_ERROR_STOPPED, nullptr);
        return nullptr;
    }
    if (FNamesOnly)
        std::sort(FRecords.begin(), FRecords.end(),
                  [](const TInodeRecord& a, const TInodeRecord& b) { return a.Ino < b.Ino; });
    if (!deletedItems.empty()) {
        PFILE_RECORD deleted = aBuilder.NewDeletedFolder();
        deleted->TimeCreation = root->TimeCreation;
        deleted->TimeLastAccess = root->TimeLastAccess;
        deleted->TimeLastWrite = root->TimeLastWrite;
        PlaceDeletedItems(aBuilder, deleted, deletedItems);
        std::vector<TChildLink> rootItems;
        for (std::int32_t i = 0; i < root->NumDirItems; ++i)
            rootItems.push_back({root->DirItems[i].FileName, root->DirItems[i].aRecord});
        rootItems.push_back({deleted->FileNames, deleted});
        aBuilder.SetItems(root, rootItems);
    }
    return root;
}

PFILE_RECORD TExtVolume::ReadRoot(TSnapshotBuilder& aBuilder, std::uint32_t aFlags) {
    ext2_inode_large inode;
    errcode_t err = 0;
    if (!ReadInode(EXT2_ROOT_INO, inode, &err)) {
        SetExtError(err, "the root folder could not be read");
        return nullptr;
    }
    PFILE_RECORD root = RecordOfInode(aBuilder, EXT2_ROOT_INO, inode, aFlags);
    if (!root || !root->IsDir) {
        SetError(TVX_ERROR_DAMAGED, "the root folder is missing");
        return nullptr;
    }
    FFoldersPlaced.insert(EXT2_ROOT_INO);
    FFolders.push_back({EXT2_ROOT_INO, root});
    FFolderQueue.push({EXT2_ROOT_INO, root});
    FRecords.push_back({EXT2_ROOT_INO, root});
    return root;
}

PFILE_RECORD TExtVolume::ScanInodes(TSnapshotBuilder& aBuilder, TProgress& aProgress, std::uint32_t aFlags) {
    if (!aProgress.Phase(u"Reading file records", 0, 600)) {
        SetError(TVX_ERROR_STOPPED, nullptr);
        return nullptr;
    }
    ext2_inode_scan scan = nullptr;
    errcode_t err = ext2fs_open_inode_scan(FFs, 256, &scan);
    if (err) {
        SetExtError(err, "the inode tables could not be read");
        return nullptr;
    }
    const TScopeExit closer([scan] { ext2fs_close_inode_scan(scan); });
    ext2fs_inode_scan_flags(scan, EXT2_SF_SKIP_MISSING_ITABLE, 0);

    const std::size_t inodeSize = EXT2_INODE_SIZE(FFs->super);
    std::vector<char> buffer(std::max<std::size_t>(inodeSize, sizeof(ext2_inode_large)));
    auto* inode = reinterpret_cast<ext2_inode_large*>(buffer.data());
    const ext2_ino_t inodeCount = FFs->super->s_inodes_count;
    for (;;) {
        ext2_ino_t ino = 0;
        err = ext2fs_get_next_inode_full(scan, &ino, reinterpret_cast<ext2_inode*>(inode), int(inodeSize));
        if (err == EXT2_ET_BAD_BLOCK_IN_INODE_TABLE || err == EXT2_ET_INODE_CSUM_INVALID ||
            err == EXT2_ET_INODE_IS_GARBAGE)
            continue; // a damaged inode (or block of them) is passed over
        if (err) {
            SetExtError(err, "the inode tables could not be read");
            return nullptr;
        }
        if (ino == 0)
            break;
        if (!aProgress.Step(ino, inodeCount) || !aProgress.Tick()) {
            SetError(TVX_ERROR_STOPPED, nullptr);
            return nullptr;
        }
        PFILE_RECORD record = RecordOfInode(aBuilder, ino, *inode, aFlags);
        if (!record)
            continue;
        FRecords.push_back({ino, record});
        if (record->IsDir)
            FFolders.push_back({ino, record});
    }

    PFILE_RECORD root = Find(EXT2_ROOT_INO);
    if (!root || !root->IsDir) {
        SetError(TVX_ERROR_DAMAGED, "the root folder is missing");
        return nullptr;
    }
    return root;
}

} // namespace

std::uint64_t ExtFileTime(std::uint32_t aSeconds, std::uint32_t aExtra, bool aHasExtra) {
    std::int64_t seconds = std::int32_t(aSeconds);
    std::uint32_t nanoseconds = 0;
    if (aHasExtra) {
        seconds += std::int64_t(aExtra & EXT4_EPOCH_MASK) << 32;
        nanoseconds = aExtra >> EXT4_EPOCH_BITS;
        if (nanoseconds > 999999999u)
            nanoseconds = 0;
    }
    const std::int64_t sinceFileTimeEpoch = seconds + UnixEpochInFileTimeSeconds;
    if (sinceFileTimeEpoch < 0)
        return 0;
    return std::uint64_t(sinceFileTimeEpoch) * 10000000u + nanoseconds / 100;
}

std::unique_ptr<TBackEnd> OpenExtVolume(const std::string& aDevice) {
    ext2_filsys fs = nullptr;
    const int flags = EXT2_FLAG_64BITS | EXT2_FLAG_SKIP_MMP | EXT2_FLAG_IGNORE_CSUM_ERRORS;
    const errcode_t err = ext2fs_open2(aDevice.c_str(), nullptr, flags, 0, 0, unix_io_manager, &fs);
    if (err) {
        SetExtError(err, aDevice.c_str());
        return nullptr;
    }
    if (fs->super->s_inodes_count == 0 || fs->blocksize == 0) {
        ext2fs_close_free(&fs);
        SetError(TVX_ERROR_DAMAGED, "the superblock describes no file system");
        return nullptr;
    }
    return std::make_unique<TExtVolume>(fs);
}

} // namespace trawlex::volume
