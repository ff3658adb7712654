#pragma once
// An array that one thread appends to while others read the elements it has
// handed them: elements live in blocks that never move, found through a
// table of fixed size, so that a reader needs no lock. The appending thread
// hands over (publishes) elements by means of its own, which orders the
// appends before the reads.

#include <memory>
#include <stdexcept>

namespace trawlex {

template <typename T>
class TAppendOnlyArray {
public:
    static constexpr int BlockBits = 12;
    static constexpr int BlockSize = 1 << BlockBits;
    static constexpr int MaxBlocks = 1 << 14;
    static constexpr int Capacity = BlockSize * MaxBlocks;

    TAppendOnlyArray() : FBlocks(std::make_unique<std::unique_ptr<T[]>[]>(MaxBlocks)) {}

    // Appending thread only.
    int Size() const { return FSize; }
    // Appends aCount default elements (std::length_error beyond Capacity).
    void Grow(int aCount) {
        if (aCount <= 0)
            return;
        if (aCount > Capacity - FSize)
            throw std::length_error("too many elements for an append-only array");
        for (int block = (FSize + BlockSize - 1) >> BlockBits; block <= (FSize + aCount - 1) >> BlockBits;
             ++block)
            FBlocks[std::size_t(block)] = std::make_unique<T[]>(BlockSize);
        FSize += aCount;
    }
    T& Append() {
        Grow(1);
        return (*this)[FSize - 1];
    }

    // Any thread, for an element handed to it.
    T& operator[](int aIndex) const {
        return FBlocks[std::size_t(aIndex >> BlockBits)][std::size_t(aIndex & (BlockSize - 1))];
    }

private:
    std::unique_ptr<std::unique_ptr<T[]>[]> FBlocks;
    int FSize = 0;
};

} // namespace trawlex
