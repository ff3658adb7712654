/*
 * Memory and conversion support for the snapshot. TArena bump-allocates from anonymous mmap blocks
 * that it owns and unmaps when destroyed, and it never reuses memory. TSnapshotBuilder and
 * TEntryBuilder place records, names, streams and entries in that arena. HistoricTree converts an
 * entry tree into a tree of TFILE_RECORDs. In that conversion, entries marked details-pending
 * become records that remember their entry, which EntryOfPendingRecord returns. TProgress
 * throttles the caller's callback by tick counts and a 30 ms interval, and it latches a stop
 * answer.
 */
#include "volume/SnapshotTree.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <cstddef>
#include <new>
#include <utility>
#include <sys/mman.h>
#include <unistd.h>

namespace trawlex::volume {

namespace {

// Blocks are 1 MiB until 8 MiB has been reserved and 16 MiB after that: after eight small blocks
// FReserved reaches 8 MiB and the next block is 16 MiB.
constexpr std::size_t SmallBlockSize = std::size_t(1) << 20;
// A large tree takes big blocks that the kernel may back with huge pages: a
// million records would otherwise cost tens of thousands of page faults.
constexpr std::size_t LargeBlockSize = std::size_t(16) << 20;
constexpr std::size_t LargeFrom = std::size_t(8) << 20;
constexpr std::uint32_t TicksPerStopQuery = 4096;
constexpr auto MinCallInterval = std::chrono::milliseconds(30);

} // namespace

// Every block is unmapped, including adopted ones; any pointer handed out by the arena is dangling
// afterwards.
TArena::~TArena() {
    for (const TBlock& block : FBlocks)
        munmap(block.Data, block.Size);
}

void* TArena::Allocate(std::size_t aSize, std::size_t aAlignment) {
    // Negating the address and masking with aAlignment - 1 gives the bytes up to the next
    // multiple, which requires a power-of-two alignment: an address ending in 0x13 with alignment
    // 8 gives 5 and moves to 0x18.
    std::size_t pad = std::size_t(-reinterpret_cast<std::uintptr_t>(FNext)) & (aAlignment - 1);
    // The rest of the current block is abandoned. The new block is at least aSize, so an oversized
    // request gets a block of its own.
    if (pad + aSize > FLeft) {
        const std::size_t size = std::max(FReserved >= LargeFrom ? LargeBlockSize : SmallBlockSize, aSize);
        // Fresh anonymous memory is zeroed without a pass over it.
        void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            throw std::bad_alloc();
        if (size >= LargeBlockSize)
            madvise(block, size, MADV_HUGEPAGE); // a hint only: without it the block is just as good
        // If the bookkeeping cannot grow, the fresh block is unmapped so that it does not leak.
        try {
            FBlocks.push_back({block, size});
        } catch (...) {
            munmap(block, size);
            throw;
        }
        FNext = static_cast<std::byte*>(block);
        FLeft = size;
        FReserved += size;
        // mmap returns page-aligned memory, so any alignment up to a page needs no padding.
        pad = 0; // blocks start on a page
    }
    FNext += pad;
    FLeft -= pad;
    void* result = FNext;
    FNext += aSize;
    FLeft -= aSize;
    return result;
}

// Takes ownership of a block mapped elsewhere so that the destructor unmaps it; it does not become
// the block Allocate carves from. On a throw the block is already unmapped, so the caller must not
// use it.
void TArena::Adopt(void* aBlock, std::size_t aSize) {
    try {
        FBlocks.push_back({aBlock, aSize});
    } catch (...) {
        munmap(aBlock, aSize);
        throw;
    }
    FReserved += aSize;
}

std::size_t PageRounded(std::size_t aBytes) {
    // The page size is queried once; 5000 bytes with 4096-byte pages rounds to 8192.
    static const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    return (aBytes + page - 1) / page * page;
}

// A zero size unmaps and returns null, and a null aData maps fresh zeroed memory. mremap may move
// the block, so callers must use the returned pointer.
void* RemapBlock(void* aData, std::size_t aOld, std::size_t aNew) {
    if (aNew == 0) {
        UnmapBlock(aData, aOld);
        return nullptr;
    }
    void* block = aData ? mremap(aData, aOld, aNew, MREMAP_MAYMOVE)
                        : mmap(nullptr, aNew, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        throw std::bad_alloc(); // aData is still as it was
    return block;
}

void UnmapBlock(void* aData, std::size_t aBytes) {
    if (aData && aBytes)
        munmap(aData, aBytes);
}

char16_t* TArena::CopyText(std::u16string_view aText) {
    // Texts are packed at their own alignment: a million names would
    // otherwise waste a few bytes each.
    auto* text = static_cast<char16_t*>(Allocate((aText.size() + 1) * sizeof(char16_t), alignof(char16_t)));
    if (!aText.empty())
        std::memcpy(text, aText.data(), aText.size() * sizeof(char16_t));
    return text;
}

PFILE_RECORD TSnapshotBuilder::NewRecord(bool aIsDir) {
    auto* record = FArena.New<TFILE_RECORD>();
    // Folders are marked with -1, not 1.
    record->IsDir = aIsDir ? -1 : 0;
    return record;
}

PFILE_NAME TSnapshotBuilder::NewName(std::u16string_view aName, std::u16string_view aDosName,
                                     std::uint64_t aParent) {
    auto* name = FArena.New<TFILE_NAME>();
    name->Name = FArena.CopyText(aName);
    // An empty DOS name is stored as null.
    name->DOSName = aDosName.empty() ? nullptr : FArena.CopyText(aDosName);
    name->ParentRecord = aParent;
    return name;
}

PDATA_STREAM TSnapshotBuilder::AddStream(PFILE_RECORD aRecord, std::u16string_view aName, std::uint64_t aSize,
                                         std::uint64_t aValidSize) {
    auto* stream = FArena.New<TDATA_STREAM>();
    stream->Name = aName.empty() ? nullptr : FArena.CopyText(aName);
    stream->Size = aSize;
    stream->ValidSize = aValidSize;
    // Appends at the end by walking the list, so the stream order matches the call order.
    PDATA_STREAM* tail = &aRecord->Streams;
    while (*tail)
        tail = &(*tail)->Next;
    *tail = stream;
    return stream;
}

PDATA_STREAM TSnapshotBuilder::AddOnlyStream(PFILE_RECORD aRecord, std::uint64_t aSize) {
    // A zero-sized unnamed stream on a record with no streams is one arena object that
    // FEmptyStream shares across all such records.
    if (aSize != 0 || aRecord->Streams)
        return AddStream(aRecord, {}, aSize, aSize);
    if (!FEmptyStream)
        FEmptyStream = FArena.New<TDATA_STREAM>();
    aRecord->Streams = FEmptyStream;
    return FEmptyStream;
}

void TSnapshotBuilder::SetItems(PFILE_RECORD aFolder, const std::vector<TChildLink>& aChildren) {
    // With no children the folder keeps no item array.
    if (aChildren.empty())
        return;
    auto* items = FArena.NewArray<TDIR_ITEM>(aChildren.size());
    for (std::size_t i = 0; i < aChildren.size(); ++i)
        items[i] = {aChildren[i].Name, aChildren[i].Record};
    aFolder->DirItems = items;
    aFolder->NumDirItems = std::int32_t(aChildren.size());
}

PTVX_ENTRY TEntryBuilder::NewRoot() {
    auto* root = FArena.New<TVX_ENTRY>();
    root->Name = FArena.CopyText({});
    root->Flags = TVX_ENTRY_FOLDER;
    return root;
}

bool TEntryBuilder::SetNames(TVX_ENTRY& aEntry, std::u16string_view aName, std::u16string_view aDosName) {
    constexpr std::size_t MaxName = 255;
    // Lengths are stored in uint8 fields, hence 255. When the check fails the entry is left
    // unchanged.
    if (aName.size() > MaxName || aDosName.size() > MaxName)
        return false;
    // Both names in one piece of text: the DOS name after the long name's NUL.
    const std::size_t units = aName.size() + 1 + (aDosName.empty() ? 0 : aDosName.size() + 1);
    auto* text = static_cast<char16_t*>(FArena.Allocate(units * sizeof(char16_t), alignof(char16_t)));
    std::memcpy(text, aName.data(), aName.size() * sizeof(char16_t));
    if (!aDosName.empty())
        std::memcpy(text + aName.size() + 1, aDosName.data(), aDosName.size() * sizeof(char16_t));
    aEntry.Name = text;
    aEntry.NameLength = std::uint8_t(aName.size());
    aEntry.DOSNameLength = std::uint8_t(aDosName.size());
    return true;
}

PTVX_ENTRY TEntryBuilder::SetItems(PTVX_ENTRY aFolder, const std::vector<TVX_ENTRY>& aItems) {
    // Null for an empty list or one whose count does not fit NumItems. The copy is bytewise, so
    // TVX_ENTRY is treated as trivially copyable.
    if (aItems.empty() || aItems.size() > std::size_t(INT32_MAX))
        return nullptr;
    auto* items = FArena.NewArray<TVX_ENTRY>(aItems.size());
    std::memcpy(static_cast<void*>(items), aItems.data(), aItems.size() * sizeof(TVX_ENTRY));
    aFolder->u.Items = items;
    aFolder->NumItems = std::int32_t(aItems.size());
    return items;
}

void TEntryBuilder::KeepStreams(const TVX_ENTRY* aEntry, std::vector<TStreamDetail> aStreams) {
    // Keyed by the entry's address, so TakeEntryDetails finds the details only for an entry at
    // that same address.
    FStreams[aEntry] = std::move(aStreams);
}

namespace {

// A record made from a pending entry remembers the entry behind it, where
// only this library looks.
struct TPendingRecord {
    TFILE_RECORD Record;
    PTVX_ENTRY Entry;
};
// The record comes first, so a pointer to it is also a pointer to the wrapper, which
// EntryOfPendingRecord relies on.
static_assert(offsetof(TPendingRecord, Record) == 0);

std::uint32_t RecordFlags(std::uint16_t aEntryFlags) {
    std::uint32_t flags = 0;
    if (aEntryFlags & TVX_ENTRY_DELETED)
        flags |= TVX_RECORD_DELETED;
    if (aEntryFlags & TVX_ENTRY_VIRTUAL)
        flags |= TVX_RECORD_VIRTUAL;
    if (aEntryFlags & TVX_ENTRY_DETAILS_PENDING)
        flags |= TVX_RECORD_DETAILS_PENDING;
    if (aEntryFlags & TVX_ENTRY_NOT_LISTED)
        flags |= TVX_RECORD_NOT_LISTED;
    return flags;
}

PFILE_RECORD RecordOf(PTVX_ENTRY aEntry, TSnapshotBuilder& aBuilder, const TStreamDetails& aStreams) {
    const bool folder = aEntry->Flags & TVX_ENTRY_FOLDER;
    PFILE_RECORD record;
    // A pending entry gets only its folder bit and attributes here; its times and streams stay
    // with the entry.
    if (aEntry->Flags & TVX_ENTRY_DETAILS_PENDING) {
        auto* pending = aBuilder.Arena().New<TPendingRecord>();
        pending->Entry = aEntry;
        record = &pending->Record;
        record->IsDir = folder ? -1 : 0;
        record->Attr = aEntry->Attr;
    } else {
        record = aBuilder.NewRecord(folder);
        TakeEntryDetails(record, *aEntry, aBuilder, aStreams);
    }
    record->Flags = RecordFlags(aEntry->Flags);
    return record;
}

} // namespace

void TakeEntryDetails(PFILE_RECORD aRecord, const TVX_ENTRY& aEntry, TSnapshotBuilder& aBuilder,
                      const TStreamDetails& aStreams) {
    aRecord->Attr = aEntry.Attr;
    aRecord->TimeCreation = aEntry.TimeCreation;
    aRecord->TimeLastAccess = aEntry.TimeLastAccess;
    aRecord->TimeLastWrite = aEntry.TimeLastWrite;
    // Kept details replace the single-stream shortcut. Otherwise only an entry with exactly one
    // stream gets one, sized by the entry's Size; entries with zero streams, or several streams
    // and no details, get none.
    if (const auto it = aStreams.find(&aEntry); it != aStreams.end()) {
        for (const TStreamDetail& s : it->second)
            aBuilder.AddStream(aRecord, s.Name, s.Size, s.ValidSize);
    } else if (aEntry.Streams == 1) {
        aBuilder.AddOnlyStream(aRecord, aEntry.Size);
    }
}

// Precondition: aRecord was made by RecordOf from a details-pending entry; the cast reads the
// Entry field stored after the record.
PTVX_ENTRY EntryOfPendingRecord(PFILE_RECORD aRecord) {
    return reinterpret_cast<TPendingRecord*>(aRecord)->Entry;
}

PFILE_RECORD HistoricTree(PTVX_ENTRY aRoot, TSnapshotBuilder& aBuilder, const TStreamDetails& aStreams) {
    if (!aRoot)
        return nullptr;
    PFILE_RECORD root = RecordOf(aRoot, aBuilder, aStreams);
    // With a stack of our own: the depth of a tree is the volume's to choose.
    std::vector<std::pair<PTVX_ENTRY, PFILE_RECORD>> stack{{aRoot, root}};
    std::vector<TChildLink> children;
    while (!stack.empty()) {
        const auto [entry, record] = stack.back();
        stack.pop_back();
        // Non-folders and folders without an item array produce no children.
        if (!(entry->Flags & TVX_ENTRY_FOLDER) || entry->NumItems <= 0 || !entry->u.Items)
            continue;
        children.clear();
        for (std::int32_t i = 0; i < entry->NumItems; ++i) {
            PTVX_ENTRY item = &entry->u.Items[i];
            PFILE_RECORD child = RecordOf(item, aBuilder, aStreams);
            // Each child gets one name, carrying its DOS name, with parent reference 0.
            child->FileNames = aBuilder.NewName(EntryName(*item), EntryDosName(*item), 0);
            children.push_back({child->FileNames, child});
            stack.push_back({item, child});
        }
        // The children vector is reused across folders; SetItems copies it into the arena.
        aBuilder.SetItems(record, children);
    }
    return root;
}

bool TProgress::Send(int aCmd, const char16_t* aMessage, int aProgress) {
    // The time is stamped even without a callback, so Due also throttles when none is set.
    FLastCall = std::chrono::steady_clock::now();
    if (!FCallback)
        return true;
    const LONGBOOL answer = FCallback(aCmd, aMessage, aProgress, FUserData);
    // Only a stop query can set the latch; after that, every Send returns false.
    if (aCmd == TVX_CMD_STOP_QUERY && answer)
        FStopped = true;
    return !FStopped;
}

bool TProgress::Due() {
    return std::chrono::steady_clock::now() - FLastCall >= MinCallInterval;
}

bool TProgress::Phase(const char16_t* aMessage, int aFrom, int aTo) {
    FFrom = aFrom;
    FTo = aTo;
    if (FStopped)
        return false;
    // The message carries the last value sent, clamped at 0 before any progress has been reported.
    if (!Send(TVX_CMD_MESSAGE, aMessage, std::max(FLast, 0)))
        return false;
    if (aFrom != FLast) {
        FLast = aFrom;
        Send(TVX_CMD_PROGRESS, nullptr, aFrom);
    }
    return Send(TVX_CMD_STOP_QUERY, nullptr, FLast);
}

bool TProgress::Step(std::uint64_t aDone, std::uint64_t aTotal) {
    if (FStopped)
        return false;
    // The clock is read every few hundred steps only.
    if (aTotal == 0 || (++FSteps % 256 != 0 && aDone < aTotal) || !Due())
        return true;
    // For a phase from 0 to 700, 512 of 1024 done gives 350.
    const int value = FFrom + int((FTo - FFrom) * std::min<std::uint64_t>(aDone, aTotal) / aTotal);
    if (value != FLast) {
        FLast = value;
        Send(TVX_CMD_PROGRESS, nullptr, value);
    }
    return true;
}

bool TProgress::Tick() {
    if (FStopped)
        return false;
    // A stop query goes out every 4096 ticks, and only after 30 ms without a callback.
    if (++FTicks % TicksPerStopQuery != 0 || !Due())
        return true;
    return Send(TVX_CMD_STOP_QUERY, nullptr, std::max(FLast, 0));
}

bool TProgress::Finish() {
    if (FStopped)
        return false;
    // Completion jumps straight to 1000, whatever range the last phase ended at.
    if (FLast != 1000) {
        FLast = 1000;
        Send(TVX_CMD_PROGRESS, nullptr, 1000);
    }
    return Send(TVX_CMD_STOP_QUERY, nullptr, 1000);
}

} // namespace trawlex::volume
