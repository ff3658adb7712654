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

// What the inode scan keeps of a live inode until the folders are read.
struct TInodeDetails {
    ext2_ino_t Ino;
    std::uint32_t Attr; // the kind follows from it: folder, link, special, else a regular file
    std::uint64_t Size;
    TVX_FILETIME Creation;
    TVX_FILETIME Access;
    TVX_FILETIME Write;
};

bool IsRegular(std::uint32_t aAttr) {
    return !(aAttr & (AttrDirectory | AttrReparsePoint | AttrSystem));
}

struct TDirEntry {
    ext2_ino_t Ino;
    std::uint32_t Offset; // of the name in TDirEntries::Names
    std::uint32_t Length;
    std::uint8_t Type;    // EXT2_FT_*, EXT2_FT_UNKNOWN where the folder does not say
    bool Removed;
};

struct TDirEntries;

// A deleted name: its entry, its inode and the folder it was found in.
struct TDeletedItem {
    TVX_ENTRY Entry;
    ext2_ino_t Ino;
    ext2_ino_t Folder;
};

class TExtVolume : public TBackEnd {
public:
    explicit TExtVolume(ext2_filsys aFs) : FFs(aFs) {
    }
    ~TExtVolume() override { ext2fs_close_free(&FFs); }

    std::int32_t ClusterSize() const override { return std::int32_t(FFs->blocksize); }
    PTVX_ENTRY Build(TEntryBuilder& aBuilder, TProgress& aProgress, std::uint32_t aFlags) override;
    bool ReadDetails(TVX_ENTRY& aEntry, std::uint32_t aFlags) override;

private:
    // Attributes (the hidden bit kept), times, size and stream of an inode.
    void FillEntry(TVX_ENTRY& aEntry, const ext2_inode_large& aInode) const;
    void FillEntry(TVX_ENTRY& aEntry, const TInodeDetails& aDetails) const;
    bool ReadInode(ext2_ino_t aIno, ext2_inode_large& aInode, errcode_t* aError = nullptr);
    // The same straight from the inode table, a run of its blocks at a time:
    // the files asked for one after the other mostly lie close together.
    bool ReadInodeNear(ext2_ino_t aIno, ext2_inode_large& aInode, errcode_t* aError);
    // Whether the snapshot lists a live inode (the scan keeps only those).
    bool Listed(ext2_ino_t aIno, const ext2_inode_large& aInode, std::uint32_t aFlags) const;
    // The entry of a live folder entry; False when it is left out. aFolder
    // tells whether it is a folder met for the first time (to be read).
    bool LiveEntry(const TDirEntry& aEntry, std::uint32_t aFlags, TVX_ENTRY& aOut, bool& aFolder);
    const TInodeDetails* Find(ext2_ino_t aIno) const;
    // Fills a folder's entry from its inode when listing names only; False
    // when its inode is no folder (the entry is then left out).
    bool ReadFolderInode(ext2_ino_t aIno, TVX_ENTRY& aEntry);
    bool ScanInodes(TProgress& aProgress, std::uint32_t aFlags);
    // A folder's entries, removed ones included.
    void IterateFolder(ext2_ino_t aIno, TDirEntries& aEntries);
    PTVX_ENTRY ReadRoot(TEntryBuilder& aBuilder, std::uint32_t aFlags);
    bool ReadFolders(TEntryBuilder& aBuilder, TProgress& aProgress, std::uint32_t aFlags,
                     std::vector<TDeletedItem>& aDeletedItems,
                     std::unordered_map<ext2_ino_t, std::vector<TDeletedItem>>& aDeletedChildren);
    // Hangs each deleted name below "{All Deleted Files}" in copies of the
    // folders it was found in, as far as their names reach the root, so that
    // two deleted files of one name keep apart; a deleted folder's own
    // deleted names below it.
    void PlaceDeletedItems(TEntryBuilder& aBuilder, PTVX_ENTRY aRoot, const std::vector<TDeletedItem>& aDeletedItems,
                           std::unordered_map<ext2_ino_t, std::vector<TDeletedItem>>& aDeletedChildren);

    ext2_filsys FFs;
    std::vector<TInodeDetails> FDetails; // by inode number, from the scan (not when listing names only)
    // Each folder's entry once placed, and its parent folder: a folder has one place.
    struct TPlaced {
        PTVX_ENTRY Entry;
        ext2_ino_t Parent;
    };
    std::unordered_map<ext2_ino_t, TPlaced> FPlaced;
    struct TQueued {
        ext2_ino_t Ino;
        PTVX_ENTRY Entry;
    };
    struct TLaterIno {
        bool operator()(const TQueued& a, const TQueued& b) const { return a.Ino > b.Ino; }
    };
    // Folders placed and not yet read, lowest inode number first: the inode
    // tables and folder blocks are then read mostly front to back.
    std::priority_queue<TQueued, std::vector<TQueued>, TLaterIno> FFolderQueue;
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
    if (err)
        ext2fs_flush_icache(FFs); // a failed read can leave another inode's cached copy spoilt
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

bool TExtVolume::Listed(ext2_ino_t aIno, const ext2_inode_large& aInode, std::uint32_t aFlags) const {
    if (aInode.i_links_count == 0 || aInode.i_mode == 0)
        return false;
    if (aIno != EXT2_ROOT_INO && aIno < EXT2_FIRST_INODE(FFs->super))
        return false; // reserved inodes (journal, resize) are no files
    // Empty files are not wanted when the search asks for a minimum size.
    return (aInode.i_mode & 0xF000) != 0x8000 || EXT2_I_SIZE(&aInode) != 0 || (aFlags & TVX_UPDATE_EMPTY_FILES);
}

void TExtVolume::FillEntry(TVX_ENTRY& aEntry, const ext2_inode_large& aInode) const {
    const std::size_t inodeSize = EXT2_INODE_SIZE(FFs->super);
    aEntry.Attr = AttributesOf(FFs, aInode) | (aEntry.Attr & AttrHidden);
    const auto extra = [&](std::size_t aOffset) { return HasField(aInode, inodeSize, aOffset, 4); };
    aEntry.TimeLastAccess =
        ExtFileTime(aInode.i_atime, aInode.i_atime_extra, extra(offsetof(ext2_inode_large, i_atime_extra)));
    aEntry.TimeLastWrite =
        ExtFileTime(aInode.i_mtime, aInode.i_mtime_extra, extra(offsetof(ext2_inode_large, i_mtime_extra)));
    aEntry.TimeCreation = extra(offsetof(ext2_inode_large, i_crtime))
                              ? ExtFileTime(aInode.i_crtime, aInode.i_crtime_extra,
                                            extra(offsetof(ext2_inode_large, i_crtime_extra)))
                              : 0;
    const bool regular = (aInode.i_mode & 0xF000) == 0x8000;
    aEntry.Size = regular ? EXT2_I_SIZE(&aInode) : 0;
    aEntry.Streams = regular ? 1 : 0;
}

void TExtVolume::FillEntry(TVX_ENTRY& aEntry, const TInodeDetails& aDetails) const {
    aEntry.Attr = aDetails.Attr | (aEntry.Attr & AttrHidden);
    aEntry.TimeCreation = aDetails.Creation;
    aEntry.TimeLastAccess = aDetails.Access;
    aEntry.TimeLastWrite = aDetails.Write;
    const bool regular = IsRegular(aDetails.Attr);
    aEntry.Size = regular ? aDetails.Size : 0;
    aEntry.Streams = regular ? 1 : 0;
}

const TInodeDetails* TExtVolume::Find(ext2_ino_t aIno) const {
    // The names of one folder mostly point at neighbouring inodes: look next
    // to the last hit before searching the whole index.
    const std::size_t n = FDetails.size();
    if (FLastFound + 1 < n && FDetails[FLastFound + 1].Ino == aIno)
        return &FDetails[++FLastFound];
    const auto it = std::lower_bound(FDetails.begin(), FDetails.end(), aIno,
                                     [](const TInodeDetails& d, ext2_ino_t ino) { return d.Ino < ino; });
    if (it == FDetails.end() || it->Ino != aIno)
        return nullptr;
    FLastFound = std::size_t(it - FDetails.begin());
    return &*it;
}

bool TExtVolume::LiveEntry(const TDirEntry& aEntry, std::uint32_t aFlags, TVX_ENTRY& aOut, bool& aFolder) {
    aFolder = false;
    if (aEntry.Ino != EXT2_ROOT_INO && aEntry.Ino < EXT2_FIRST_INODE(FFs->super))
        return false;
    const std::uint16_t notListed = (aFlags & TVX_UPDATE_FOLDERS) ? 0 : TVX_ENTRY_NOT_LISTED;
    if (!FNamesOnly) {
        const TInodeDetails* details = Find(aEntry.Ino);
        if (!details)
            return false;
        if (details->Attr & AttrDirectory) {
            if (FPlaced.count(aEntry.Ino))
                return false; // a folder has one place
            aOut.Flags = TVX_ENTRY_FOLDER | notListed;
            aFolder = true;
        }
        FillEntry(aOut, *details);
        return true;
    }
    if (aEntry.Type == EXT2_FT_DIR) {
        if (FPlaced.count(aEntry.Ino))
            return false;
        // Read in its turn, in the order of the inode numbers.
        aOut.Flags = TVX_ENTRY_FOLDER | notListed;
        aFolder = true;
        return true;
    }
    // Most entries are files: their names are all a name mask needs. Links
    // come complete, as a link to a folder is told from its target.
    if (aEntry.Type != EXT2_FT_SYMLINK && aEntry.Type != EXT2_FT_UNKNOWN && aEntry.Type < EXT2_FT_MAX) {
        aOut.Flags = TVX_ENTRY_DETAILS_PENDING;
        aOut.u.Reference = aEntry.Ino;
        return true;
    }
    ext2_inode_large inode;
    if (!ReadInode(aEntry.Ino, inode) || !Listed(aEntry.Ino, inode, aFlags))
        return false; // a damaged inode is passed over, as the scan passes over it
    if ((inode.i_mode & 0xF000) == 0x4000) {
        if (FPlaced.count(aEntry.Ino))
            return false;
        aOut.Flags = TVX_ENTRY_FOLDER | notListed;
        aFolder = true;
    }
    FillEntry(aOut, inode);
    return true;
}

bool TExtVolume::ReadFolderInode(ext2_ino_t aIno, TVX_ENTRY& aEntry) {
    ext2_inode_large inode;
    if (!ReadInodeNear(aIno, inode, nullptr) || inode.i_links_count == 0 || (inode.i_mode & 0xF000) != 0x4000) {
        // Its entry said folder, its inode does not: left out, as the scan leaves it out.
        aEntry.Flags |= TVX_ENTRY_NOT_LISTED;
        return false;
    }
    FillEntry(aEntry, inode);
    return true;
}

bool TExtVolume::ReadDetails(TVX_ENTRY& aEntry, std::uint32_t aFlags) {
    const auto ino = ext2_ino_t(aEntry.u.Reference);
    ext2_inode_large inode;
    errcode_t err = 0;
    if (aEntry.u.Reference > FFs->super->s_inodes_count || !ReadInodeNear(ino, inode, &err)) {
        SetExtError(err, "the file's inode could not be read");
        return false;
    }
    const unsigned type = inode.i_mode & 0xF000;
    if (inode.i_links_count == 0 || inode.i_mode == 0 || type == 0x4000) {
        SetError(TVX_ERROR_DAMAGED, "the file is no longer where its folder said", ENOENT);
        return false;
    }
    if (type == 0x8000 && EXT2_I_SIZE(&inode) == 0 && !(aFlags & TVX_UPDATE_EMPTY_FILES)) {
        SetError(TVX_ERROR_NOT_SUPPORTED, "an empty file, which the update left out", ENOENT);
        return false;
    }
    FillEntry(aEntry, inode);
    aEntry.u.Items = nullptr;
    aEntry.Flags &= std::uint16_t(~TVX_ENTRY_DETAILS_PENDING);
    return true;
}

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


void TExtVolume::IterateFolder(ext2_ino_t aIno, TDirEntries& aEntries) {
    // A damaged folder keeps what could be read of it.
    ext2fs_dir_iterate2(FFs, aIno, DIRENT_FLAG_INCLUDE_REMOVED, nullptr, CollectEntry, &aEntries);
    // Walking a damaged folder's blocks can leave another inode's cached
    // copy spoilt (the library updates its cache even where the write back
    // then fails on a read-only volume): the next folder starts afresh.
    ext2fs_flush_icache(FFs);
}

bool TExtVolume::ReadFolders(TEntryBuilder& aBuilder, TProgress& aProgress, std::uint32_t aFlags,
                             std::vector<TDeletedItem>& aDeletedItems,
                             std::unordered_map<ext2_ino_t, std::vector<TDeletedItem>>& aDeletedChildren) {
    TDirEntries entries;
    std::vector<TVX_ENTRY> items;
    std::vector<std::pair<std::size_t, ext2_ino_t>> subfolders; // index in items, inode
    std::unordered_set<ext2_ino_t> deletedSeen;
    std::vector<ext2_ino_t> deletedFolders;
    std::u16string name;
    const ext2_ino_t inodeCount = FFs->super->s_inodes_count;
    const std::size_t inodeSize = EXT2_INODE_SIZE(FFs->super);
    std::vector<char> inodeBuffer(std::max<std::size_t>(inodeSize, sizeof(ext2_inode_large)));

    // The entry of a deleted file or folder that a name still points at;
    // False when the name is stale (renamed, or its inode reused).
    const auto deletedEntry = [&](ext2_ino_t aIno, std::string_view aName, ext2_ino_t aFolder,
                                  TDeletedItem& aOut) {
        if ((!FNamesOnly && Find(aIno)) || deletedSeen.count(aIno))
            return false;
        auto* inode = reinterpret_cast<ext2_inode_large*>(inodeBuffer.data());
        if (ext2fs_read_inode_full(FFs, aIno, reinterpret_cast<ext2_inode*>(inode), int(inodeSize)) != 0) {
            ext2fs_flush_icache(FFs);
            return false;
        }
        if (inode->i_mode == 0 || inode->i_links_count != 0 || inode->i_dtime == 0)
            return false;
        const bool isDir = (inode->i_mode & 0xF000) == 0x4000;
        aOut = TDeletedItem{{}, aIno, aFolder};
        if (!aBuilder.SetNames(aOut.Entry, name))
            return false;
        FillEntry(aOut.Entry, *inode);
        aOut.Entry.Flags = TVX_ENTRY_DELETED | (isDir ? TVX_ENTRY_FOLDER : 0);
        if (aName[0] == '.')
            aOut.Entry.Attr |= AttrHidden;
        deletedSeen.insert(aIno);
        if (isDir)
            deletedFolders.push_back(aIno);
        return true;
    };

    std::uint64_t folderCount = 0;
    for (dgrp_t group = 0; group < FFs->group_desc_count; ++group)
        folderCount += ext2fs_bg_used_dirs_count(FFs, group);
    for (std::uint64_t done = 1; !FFolderQueue.empty(); ++done) {
        const TQueued folder = FFolderQueue.top();
        FFolderQueue.pop();
        if (FNamesOnly && folder.Ino != EXT2_ROOT_INO && !ReadFolderInode(folder.Ino, *folder.Entry))
            continue;
        if (!aProgress.Step(done, std::max<std::uint64_t>(folderCount, done)))
            return false;
        entries.Entries.clear();
        entries.Names.clear();
        items.clear();
        subfolders.clear();
        IterateFolder(folder.Ino, entries);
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
                TVX_ENTRY item{};
                bool isFolder = false;
                if (!LiveEntry(entry, aFlags, item, isFolder) || !aBuilder.SetNames(item, name))
                    continue;
                if (entryName[0] == '.')
                    item.Attr |= AttrHidden;
                if (isFolder) {
                    FPlaced[entry.Ino] = {nullptr, folder.Ino};
                    subfolders.push_back({items.size(), entry.Ino});
                }
                items.push_back(item);
                continue;
            }
            // A removed entry lists a deleted file only while its inode is
            // still freed: otherwise the name is stale (renamed, or reused).
            TDeletedItem deleted;
            if (deletedEntry(entry.Ino, entryName, folder.Ino, deleted))
                aDeletedItems.push_back(deleted);
        }
        PTVX_ENTRY placed = aBuilder.SetItems(folder.Entry, items);
        for (const auto& [index, ino] : subfolders) {
            FPlaced[ino].Entry = &placed[index];
            FFolderQueue.push({ino, &placed[index]});
        }
    }

    // A deleted folder's names stay in its blocks for as long as those are
    // not reused (ext4 forgets a deleted folder's blocks, ext2 keeps them):
    // its deleted files hang below it.
    for (std::size_t next = 0; next < deletedFolders.size(); ++next) {
        const ext2_ino_t folder = deletedFolders[next];
        entries.Entries.clear();
        entries.Names.clear();
        IterateFolder(folder, entries);
        for (const TDirEntry& entry : entries.Entries) {
            if (!aProgress.Tick())
                return false;
            if (entry.Ino < 1 || entry.Ino > inodeCount)
                continue;
            const std::string_view entryName = entries.Name(entry);
            name.clear();
            AppendFileName(entryName, name);
            TDeletedItem deleted;
            if (deletedEntry(entry.Ino, entryName, folder, deleted))
                aDeletedChildren[folder].push_back(deleted);
        }
    }
    return true;
}

void TExtVolume::PlaceDeletedItems(TEntryBuilder& aBuilder, PTVX_ENTRY aRoot,
                                   const std::vector<TDeletedItem>& aDeletedItems,
                                   std::unordered_map<ext2_ino_t, std::vector<TDeletedItem>>& aDeletedChildren) {
    // Below "{All Deleted Files}" (the root's place here) each live folder
    // that holds a deleted name has a copy, under the copy of its parent.
    struct TCopy {
        std::vector<ext2_ino_t> Copies;
        std::vector<const TDeletedItem*> Items;
    };
    std::unordered_map<ext2_ino_t, TCopy> copies;
    std::unordered_map<ext2_ino_t, ext2_ino_t> copyOf{{EXT2_ROOT_INO, EXT2_ROOT_INO}};
    // The copy a folder's deleted names go to; the top where the chain of
    // names breaks (or runs in a circle).
    const auto copyFor = [&](ext2_ino_t aIno) {
        std::vector<ext2_ino_t> chain;
        ext2_ino_t top = EXT2_ROOT_INO;
        for (ext2_ino_t at = aIno;;) {
            if (const auto it = copyOf.find(at); it != copyOf.end()) {
                top = it->second;
                break;
            }
            const auto placed = FPlaced.find(at);
            copyOf[at] = EXT2_ROOT_INO; // until made: a circle ends here
            if (placed == FPlaced.end() || !placed->second.Entry)
                break;
            chain.push_back(at);
            at = placed->second.Parent;
        }
        for (std::size_t k = chain.size(); k-- > 0;) {
            copies[k + 1 < chain.size() ? chain[k + 1] : top].Copies.push_back(chain[k]);
            copyOf[chain[k]] = chain[k];
        }
        return copyOf[aIno];
    };
    for (const TDeletedItem& item : aDeletedItems)
        copies[copyFor(item.Folder)].Items.push_back(&item);

    std::vector<TVX_ENTRY> rootItems(aRoot->u.Items, aRoot->u.Items + std::max(aRoot->NumItems, 0));
    TVX_ENTRY all{};
    all.Flags = TVX_ENTRY_FOLDER | TVX_ENTRY_VIRTUAL;
    all.TimeCreation = aRoot->TimeCreation;
    all.TimeLastAccess = aRoot->TimeLastAccess;
    all.TimeLastWrite = aRoot->TimeLastWrite;
    aBuilder.SetNames(all, TVX_DELETED_FOLDER_NAME);
    rootItems.push_back(all);
    PTVX_ENTRY placedRoot = aBuilder.SetItems(aRoot, rootItems);

    // From the top down: a folder's entries are placed before their own.
    struct TWork {
        PTVX_ENTRY Entry;
        ext2_ino_t Ino;
        bool Copy; // a copy of a live folder, else a deleted folder
    };
    std::vector<TWork> work{{&placedRoot[rootItems.size() - 1], EXT2_ROOT_INO, true}};
    std::vector<TVX_ENTRY> items;
    std::vector<TWork> below;
    while (!work.empty()) {
        const TWork at = work.back();
        work.pop_back();
        items.clear();
        below.clear();
        const auto addDeleted = [&](const TDeletedItem& aItem) {
            if ((aItem.Entry.Flags & TVX_ENTRY_FOLDER) && aDeletedChildren.count(aItem.Ino))
                below.push_back({nullptr, aItem.Ino, false});
            else
                below.push_back({nullptr, 0, false});
            items.push_back(aItem.Entry);
        };
        if (at.Copy) {
            const TCopy& copy = copies[at.Ino];
            for (const ext2_ino_t ino : copy.Copies) {
                const TVX_ENTRY& live = *FPlaced[ino].Entry;
                TVX_ENTRY entry{};
                entry.Name = live.Name;
                entry.NameLength = live.NameLength;
                entry.Attr = live.Attr;
                entry.TimeCreation = live.TimeCreation;
                entry.TimeLastAccess = live.TimeLastAccess;
                entry.TimeLastWrite = live.TimeLastWrite;
                // It holds the tree only: the live folder is listed where it lives.
                entry.Flags = TVX_ENTRY_FOLDER | TVX_ENTRY_DELETED | TVX_ENTRY_NOT_LISTED;
                items.push_back(entry);
                below.push_back({nullptr, ino, true});
            }
            for (const TDeletedItem* item : copy.Items)
                addDeleted(*item);
        } else {
            for (const TDeletedItem& item : aDeletedChildren[at.Ino])
                addDeleted(item);
        }
        PTVX_ENTRY placed = aBuilder.SetItems(at.Entry, items);
        for (std::size_t i = 0; i < below.size(); ++i)
            if (below[i].Ino != 0)
                work.push_back({&placed[i], below[i].Ino, below[i].Copy});
    }
}

PTVX_ENTRY TExtVolume::Build(TEntryBuilder& aBuilder, TProgress& aProgress, std::uint32_t aFlags) {
    FNamesOnly = (aFlags & TVX_UPDATE_NAMES_ONLY) != 0;
    FTableRunBlocks = 0; // a new snapshot reads the tables anew
    FLastFound = 0;
    const TScopeExit clear([this] {
        // Swapped out, as assigning {} would keep their memory.
        std::vector<TInodeDetails>().swap(FDetails);
        std::unordered_map<ext2_ino_t, TPlaced>().swap(FPlaced);
        decltype(FFolderQueue)().swap(FFolderQueue);
    });
    if (!FNamesOnly && !ScanInodes(aProgress, aFlags))
        return nullptr;
    PTVX_ENTRY root = ReadRoot(aBuilder, aFlags);
    if (!root)
        return nullptr;
    if (!aProgress.Phase(u"Reading folders", FNamesOnly ? 0 : 600, 980)) {
        SetError(TVX_ERROR_STOPPED, nullptr);
        return nullptr;
    }
    std::vector<TDeletedItem> deletedItems;
    std::unordered_map<ext2_ino_t, std::vector<TDeletedItem>> deletedChildren;
    if (!ReadFolders(aBuilder, aProgress, aFlags, deletedItems, deletedChildren)) {
        SetError(TVX_ERROR_STOPPED, nullptr);
        return nullptr;
    }
    if (!deletedItems.empty())
        PlaceDeletedItems(aBuilder, root, deletedItems, deletedChildren);
    return root;
}

PTVX_ENTRY TExtVolume::ReadRoot(TEntryBuilder& aBuilder, std::uint32_t aFlags) {
    ext2_inode_large inode;
    errcode_t err = 0;
    if (!ReadInode(EXT2_ROOT_INO, inode, &err)) {
        SetExtError(err, "the root folder could not be read");
        return nullptr;
    }
    if (!Listed(EXT2_ROOT_INO, inode, aFlags) || (inode.i_mode & 0xF000) != 0x4000 ||
        (!FNamesOnly && !Find(EXT2_ROOT_INO))) {
        SetError(TVX_ERROR_DAMAGED, "the root folder is missing");
        return nullptr;
    }
    PTVX_ENTRY root = aBuilder.NewRoot();
    FillEntry(*root, inode);
    if (!(aFlags & TVX_UPDATE_FOLDERS))
        root->Flags |= TVX_ENTRY_NOT_LISTED;
    FPlaced[EXT2_ROOT_INO] = {root, EXT2_ROOT_INO};
    FFolderQueue.push({EXT2_ROOT_INO, root});
    return root;
}

bool TExtVolume::ScanInodes(TProgress& aProgress, std::uint32_t aFlags) {
    if (!aProgress.Phase(u"Reading file records", 0, 600)) {
        SetError(TVX_ERROR_STOPPED, nullptr);
        return false;
    }
    ext2_inode_scan scan = nullptr;
    errcode_t err = ext2fs_open_inode_scan(FFs, 256, &scan);
    if (err) {
        SetExtError(err, "the inode tables could not be read");
        return false;
    }
    const TScopeExit closer([scan] { ext2fs_close_inode_scan(scan); });
    ext2fs_inode_scan_flags(scan, EXT2_SF_SKIP_MISSING_ITABLE, 0);

    const std::size_t inodeSize = EXT2_INODE_SIZE(FFs->super);
    std::vector<char> buffer(std::max<std::size_t>(inodeSize, sizeof(ext2_inode_large)));
    auto* inode = reinterpret_cast<ext2_inode_large*>(buffer.data());
    const ext2_ino_t inodeCount = FFs->super->s_inodes_count;
    // The superblock's count of inodes in use spares the table its growth
    // (a damaged count only costs a regrowth).
    const ext2_ino_t free = FFs->super->s_free_inodes_count;
    FDetails.reserve(std::min<std::size_t>(free < inodeCount ? inodeCount - free : 0, std::size_t(1) << 22));
    TVX_ENTRY entry{};
    for (;;) {
        ext2_ino_t ino = 0;
        err = ext2fs_get_next_inode_full(scan, &ino, reinterpret_cast<ext2_inode*>(inode), int(inodeSize));
        if (err == EXT2_ET_BAD_BLOCK_IN_INODE_TABLE || err == EXT2_ET_INODE_CSUM_INVALID ||
            err == EXT2_ET_INODE_IS_GARBAGE)
            continue; // a damaged inode (or block of them) is passed over
        if (err) {
            SetExtError(err, "the inode tables could not be read");
            return false;
        }
        if (ino == 0)
            break;
        if (!aProgress.Step(ino, inodeCount) || !aProgress.Tick()) {
            SetError(TVX_ERROR_STOPPED, nullptr);
            return false;
        }
        if (!Listed(ino, *inode, aFlags))
            continue;
        entry.Attr = 0;
        FillEntry(entry, *inode);
        FDetails.push_back(
            {ino, entry.Attr, entry.Size, entry.TimeCreation, entry.TimeLastAccess, entry.TimeLastWrite});
    }
    return true;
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
