#pragma once
// The snapshot's records live in one arena, freed at once with the snapshot.
// The builder helpers make records, names, streams and folder item arrays;
// the progress reporter calls the program back in phases.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "volume/UndelDLL.h"

namespace trawlex::volume {

class TArena {
public:
    TArena() = default;
    ~TArena();
    TArena(const TArena&) = delete;
    TArena& operator=(const TArena&) = delete;

    // Zeroed memory at the alignment (a power of two up to 4096); throws std::bad_alloc.
    void* Allocate(std::size_t aSize, std::size_t aAlignment = 8);
    template <typename T> T* New() { return static_cast<T*>(Allocate(sizeof(T), alignof(T))); }
    template <typename T> T* NewArray(std::size_t aCount) {
        return static_cast<T*>(Allocate(sizeof(T) * aCount, alignof(T)));
    }
    char16_t* CopyText(std::u16string_view aText);
    // Takes over a block mapped with mmap; it is unmapped with the arena.
    void Adopt(void* aBlock, std::size_t aSize);
    // Bytes taken from the system.
    std::size_t Reserved() const { return FReserved; }

private:
    struct TBlock {
        void* Data;
        std::size_t Size;
    };
    std::vector<TBlock> FBlocks;
    std::byte* FNext = nullptr;
    std::size_t FLeft = 0;
    std::size_t FReserved = 0;
};

// Anonymous memory: a new block when aData is nullptr, else aData moved or
// resized (aNew 0 unmaps it). Throws std::bad_alloc.
void* RemapBlock(void* aData, std::size_t aOld, std::size_t aNew);
void UnmapBlock(void* aData, std::size_t aBytes);
std::size_t PageRounded(std::size_t aBytes);

// A growing array of plain values in memory of its own: it grows in place
// (mremap) without a copy, and what it held goes back to the system at once,
// leaving no holes in the heap. Throws std::bad_alloc.
template <typename T> class TMappedVector {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    TMappedVector() = default;
    ~TMappedVector() { UnmapBlock(FData, FBytes); }
    TMappedVector(const TMappedVector&) = delete;
    TMappedVector& operator=(const TMappedVector&) = delete;

    void push_back(const T& aValue) {
        if (FSize == FBytes / sizeof(T))
            Reserve(FSize + 1);
        FData[FSize++] = aValue;
    }
    // Zeroed values up to aSize (the array only grows here).
    void Grow(std::size_t aSize) {
        if (aSize <= FSize)
            return;
        Reserve(aSize);
        std::fill(FData + FSize, FData + aSize, T{});
        FSize = aSize;
    }
    T& operator[](std::size_t aIndex) { return FData[aIndex]; }
    const T& operator[](std::size_t aIndex) const { return FData[aIndex]; }
    T* data() { return FData; }
    std::size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }
    // Drops the values from aSize on and gives back their whole pages.
    void Shrink(std::size_t aSize);
    // Hands the memory to aArena, which unmaps it; the array is empty after.
    T* MoveTo(TArena& aArena);

private:
    void Reserve(std::size_t aCount);

    T* FData = nullptr;
    std::size_t FSize = 0;
    std::size_t FBytes = 0;
};

template <typename T> void TMappedVector<T>::Reserve(std::size_t aCount) {
    if (aCount <= FBytes / sizeof(T))
        return;
    if (aCount > SIZE_MAX / 2 / sizeof(T))
        throw std::bad_alloc();
    // Doubling keeps the moves few; pages never touched cost nothing.
    const std::size_t bytes = PageRounded(std::max(aCount, 2 * (FBytes / sizeof(T))) * sizeof(T));
    FData = static_cast<T*>(RemapBlock(FData, FBytes, bytes));
    FBytes = bytes;
}

template <typename T> void TMappedVector<T>::Shrink(std::size_t aSize) {
    if (aSize >= FSize)
        return;
    FSize = aSize;
    const std::size_t bytes = PageRounded(aSize * sizeof(T));
    if (bytes < FBytes) {
        FData = static_cast<T*>(RemapBlock(FData, FBytes, bytes));
        FBytes = bytes;
    }
}

template <typename T> T* TMappedVector<T>::MoveTo(TArena& aArena) {
    T* data = FData;
    if (data)
        aArena.Adopt(data, FBytes);
    FData = nullptr;
    FSize = FBytes = 0;
    return data;
}

// One folder's children while they are gathered, then copied into the arena.
struct TChildLink {
    PFILE_NAME Name;
    PFILE_RECORD Record;
};

class TSnapshotBuilder {
public:
    explicit TSnapshotBuilder(TArena& aArena) : FArena(aArena) {}

    PFILE_RECORD NewRecord(bool aIsDir);
    // A name entry; aDosName may be empty.
    PFILE_NAME NewName(std::u16string_view aName, std::u16string_view aDosName, std::uint64_t aParent);
    PDATA_STREAM AddStream(PFILE_RECORD aRecord, std::u16string_view aName, std::uint64_t aSize,
                           std::uint64_t aValidSize);
    // The unnamed stream of a file that has no other; empty files share one.
    PDATA_STREAM AddOnlyStream(PFILE_RECORD aRecord, std::uint64_t aSize);
    void SetItems(PFILE_RECORD aFolder, const std::vector<TChildLink>& aChildren);

    TArena& Arena() { return FArena; }

private:
    TArena& FArena;
    PDATA_STREAM FEmptyStream = nullptr;
};

// A stream of an entry beyond what the entry's Size and Streams tell (named
// streams, a valid size short of the size): kept for the historic records.
struct TStreamDetail {
    std::u16string Name;
    std::uint64_t Size = 0;
    std::uint64_t ValidSize = 0;
};
using TStreamDetails = std::unordered_map<const TVX_ENTRY*, std::vector<TStreamDetail>>;

// Makes the compact snapshot: entries are gathered by value, one folder at a
// time, then placed side by side; a placed entry keeps its address.
class TEntryBuilder {
public:
    explicit TEntryBuilder(TArena& aArena) : FArena(aArena) {}

    // The root folder's entry, on its own; its name is empty.
    PTVX_ENTRY NewRoot();
    // Copies the names into the arena; False (and nothing set) when one is
    // longer than a file system allows (255 units).
    bool SetNames(TVX_ENTRY& aEntry, std::u16string_view aName, std::u16string_view aDosName = {});
    // Places aItems as aFolder's entries and answers where (nullptr for none).
    PTVX_ENTRY SetItems(PTVX_ENTRY aFolder, const std::vector<TVX_ENTRY>& aItems);
    // The streams of a placed entry, when its Size and Streams do not tell them.
    void KeepStreams(const TVX_ENTRY* aEntry, std::vector<TStreamDetail> aStreams);
    TStreamDetails& Streams() { return FStreams; }
    TArena& Arena() { return FArena; }

private:
    TArena& FArena;
    TStreamDetails FStreams;
};

// The compact entry's name as a view; the DOS name, empty when it has none.
inline std::u16string_view EntryName(const TVX_ENTRY& aEntry) {
    return aEntry.Name ? std::u16string_view(aEntry.Name, aEntry.NameLength) : std::u16string_view();
}
inline std::u16string_view EntryDosName(const TVX_ENTRY& aEntry) {
    return aEntry.Name && aEntry.DOSNameLength
               ? std::u16string_view(aEntry.Name + aEntry.NameLength + 1, aEntry.DOSNameLength)
               : std::u16string_view();
}

// The historic record tree of a compact snapshot, in aBuilder's arena. A file
// waiting for its details becomes a pending record that remembers its entry.
PFILE_RECORD HistoricTree(PTVX_ENTRY aRoot, TSnapshotBuilder& aBuilder, const TStreamDetails& aStreams);
// The entry behind a pending record of HistoricTree.
PTVX_ENTRY EntryOfPendingRecord(PFILE_RECORD aRecord);
// Copies an entry's details (attributes, times, streams) into its record.
void TakeEntryDetails(PFILE_RECORD aRecord, const TVX_ENTRY& aEntry, TSnapshotBuilder& aBuilder,
                      const TStreamDetails& aStreams);

// Calls the program back: progress 0..1000 only when the value changes and at
// most every ~30 ms; "stop?" every few thousand items, at the same pace.
class TProgress {
public:
    TProgress(TUpdateProgressCallback aCallback, void* aUserData)
        : FCallback(aCallback), FUserData(aUserData) {}

    // Starts a phase covering progress aFrom..aTo with its status text; False to stop.
    bool Phase(const char16_t* aMessage, int aFrom, int aTo);
    // aDone of aTotal items of the phase; False when the program asked to stop.
    bool Step(std::uint64_t aDone, std::uint64_t aTotal);
    // One item; asks "stop?" every few thousand.
    bool Tick();
    bool Stopped() const { return FStopped; }
    // The final 1000.
    bool Finish();

private:
    bool Due();
    bool Send(int aCmd, const char16_t* aMessage, int aProgress);

    TUpdateProgressCallback FCallback;
    void* FUserData;
    int FFrom = 0;
    int FTo = 1000;
    int FLast = -1;
    std::uint32_t FTicks = 0;
    std::uint32_t FSteps = 0;
    bool FStopped = false;
    std::chrono::steady_clock::time_point FLastCall{};
};

} // namespace trawlex::volume
