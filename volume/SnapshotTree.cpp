#include "volume/SnapshotTree.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace trawlex::volume {

namespace {

constexpr std::size_t SmallBlockSize = std::size_t(1) << 20;
// A large tree takes big blocks that the kernel may back with huge pages: a
// million records would otherwise cost tens of thousands of page faults.
constexpr std::size_t LargeBlockSize = std::size_t(16) << 20;
constexpr std::size_t LargeFrom = std::size_t(8) << 20;
constexpr std::uint32_t TicksPerStopQuery = 4096;
constexpr auto MinCallInterval = std::chrono::milliseconds(30);

} // namespace

TArena::~TArena() {
    for (const TBlock& block : FBlocks)
        munmap(block.Data, block.Size);
}

void* TArena::Allocate(std::size_t aSize, std::size_t aAlignment) {
    std::size_t pad = std::size_t(-reinterpret_cast<std::uintptr_t>(FNext)) & (aAlignment - 1);
    if (pad + aSize > FLeft) {
        const std::size_t size = std::max(FReserved >= LargeFrom ? LargeBlockSize : SmallBlockSize, aSize);
        // Fresh anonymous memory is zeroed without a pass over it.
        void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            throw std::bad_alloc();
        if (size >= LargeBlockSize)
            madvise(block, size, MADV_HUGEPAGE); // a hint only: without it the block is just as good
        try {
            FBlocks.push_back({block, size});
        } catch (...) {
            munmap(block, size);
            throw;
        }
        FNext = static_cast<std::byte*>(block);
        FLeft = size;
        FReserved += size;
        pad = 0; // blocks start on a page
    }
    FNext += pad;
    FLeft -= pad;
    void* result = FNext;
    FNext += aSize;
    FLeft -= aSize;
    return result;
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
    record->IsDir = aIsDir ? -1 : 0;
    return record;
}

PFILE_NAME TSnapshotBuilder::NewName(std::u16string_view aName, std::u16string_view aDosName,
                                     std::uint64_t aParent) {
    auto* name = FArena.New<TFILE_NAME>();
    name->Name = FArena.CopyText(aName);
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
    PDATA_STREAM* tail = &aRecord->Streams;
    while (*tail)
        tail = &(*tail)->Next;
    *tail = stream;
    return stream;
}

PDATA_STREAM TSnapshotBuilder::AddOnlyStream(PFILE_RECORD aRecord, std::uint64_t aSize) {
    if (aSize != 0 || aRecord->Streams)
        return AddStream(aRecord, {}, aSize, aSize);
    if (!FEmptyStream)
        FEmptyStream = FArena.New<TDATA_STREAM>();
    aRecord->Streams = FEmptyStream;
    return FEmptyStream;
}

PFILE_RECORD TSnapshotBuilder::CloneRecord(PFILE_RECORD aRecord) {
    auto* copy = FArena.New<TFILE_RECORD>();
    *copy = *aRecord;
    copy->FileNames = nullptr;
    copy->DirItems = nullptr;
    copy->NumDirItems = 0;
    return copy;
}

void TSnapshotBuilder::SetItems(PFILE_RECORD aFolder, const std::vector<TChildLink>& aChildren) {
    if (aChildren.empty())
        return;
    auto* items = FArena.NewArray<TDIR_ITEM>(aChildren.size());
    for (std::size_t i = 0; i < aChildren.size(); ++i)
        items[i] = {aChildren[i].Name, aChildren[i].Record};
    aFolder->DirItems = items;
    aFolder->NumDirItems = std::int32_t(aChildren.size());
}

PFILE_RECORD TSnapshotBuilder::NewDeletedFolder() {
    PFILE_RECORD folder = NewRecord(true);
    folder->Flags = TVX_RECORD_VIRTUAL;
    folder->FileNames = NewName(TVX_DELETED_FOLDER_NAME, {}, 0);
    return folder;
}

bool TProgress::Send(int aCmd, const char16_t* aMessage, int aProgress) {
    FLastCall = std::chrono::steady_clock::now();
    if (!FCallback)
        return true;
    const LONGBOOL answer = FCallback(aCmd, aMessage, aProgress, FUserData);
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
    if (++FTicks % TicksPerStopQuery != 0 || !Due())
        return true;
    return Send(TVX_CMD_STOP_QUERY, nullptr, std::max(FLast, 0));
}

bool TProgress::Finish() {
    if (FStopped)
        return false;
    if (FLast != 1000) {
        FLast = 1000;
        Send(TVX_CMD_PROGRESS, nullptr, 1000);
    }
    return Send(TVX_CMD_STOP_QUERY, nullptr, 1000);
}

} // namespace trawlex::volume
