#pragma once
// An array that one thread appends to while others read the elements it has
// handed them: elements live in blocks that never move, found through a
// table of fixed size, so that a reader needs no lock. The appending thread
// hands over (publishes) elements by means of its own, which orders the
// appends before the reads.

#include <bit>
#include <memory>
#include <stdexcept>

namespace trawlex {

template <typename T>
class TAppendOnlyArray {
public:
    // The first blocks double from FirstBlockSize up to BlockSize, so that a
    // run of a few elements builds a few, not thousands; the rest are BlockSize.
    static constexpr int FirstBlockBits = 4;
    static constexpr int FirstBlockSize = 1 << FirstBlockBits;
    static constexpr int BlockBits = 12;
    static constexpr int BlockSize = 1 << BlockBits;
    static constexpr int GrowingBlocks = BlockBits - FirstBlockBits;
    // Elements in the growing blocks: FirstBlockSize + ... + BlockSize / 2.
    static constexpr int GrowingCapacity = BlockSize - FirstBlockSize;
    static constexpr int MaxBlocks = 1 << 14;
    static constexpr int Capacity = GrowingCapacity + BlockSize * (MaxBlocks - GrowingBlocks);

    TAppendOnlyArray() : FBlocks(std::make_unique<std::unique_ptr<T[]>[]>(MaxBlocks)) {}

    // Appending thread only.
    int Size() const { return FSize; }
    // Appends aCount default elements (std::length_error beyond Capacity).
    void Grow(int aCount) {
        if (aCount <= 0)
            return;
        if (aCount > Capacity - FSize)
            throw std::length_error("too many elements for an append-only array");
        const int last = FSize + aCount - 1;
        for (int block = FSize == 0 ? 0 : Locate(FSize - 1).Block + 1; block <= Locate(last).Block; ++block)
            FBlocks[std::size_t(block)] = std::make_unique<T[]>(std::size_t(SizeOfBlock(block)));
        FSize += aCount;
    }
    T& Append() {
        Grow(1);
        return (*this)[FSize - 1];
    }

    // Any thread, for an element handed to it.
    T& operator[](int aIndex) const {
        const TPlace place = Locate(aIndex);
        return FBlocks[std::size_t(place.Block)][std::size_t(place.Offset)];
    }

private:
    struct TPlace {
        int Block;
        int Offset;
    };
    static constexpr int SizeOfBlock(int aBlock) {
        return aBlock < GrowingBlocks ? FirstBlockSize << aBlock : BlockSize;
    }
    static constexpr TPlace Locate(int aIndex) {
        if (aIndex >= GrowingCapacity) {
            const int rest = aIndex - GrowingCapacity;
            return {GrowingBlocks + (rest >> BlockBits), rest & (BlockSize - 1)};
        }
        // Growing block b starts at FirstBlockSize * (2^b - 1).
        const int block = std::bit_width(unsigned(aIndex / FirstBlockSize + 1)) - 1;
        return {block, aIndex - FirstBlockSize * ((1 << block) - 1)};
    }

    std::unique_ptr<std::unique_ptr<T[]>[]> FBlocks;
    int FSize = 0;
};

} // namespace trawlex
