/*
 * Checks TAppendOnlyArray<int>: elements read back by index across every block edge, keep the same
 * address while more are appended, give the same contents whether grown by one or several at a
 * time, and a growth past Capacity throws std::length_error and leaves the size unchanged.
 */
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "search/AppendOnlyArray.h"

using namespace trawlex;

namespace {

using TArray = TAppendOnlyArray<int>;

// Every index across the small first blocks and into the full-size ones
// keeps its own element, and no element moves while others are appended.
TEST(AppendOnlyArray, ElementsKeepTheirPlaceAcrossEveryBlockEdge) {
    TArray array;
    // The count passes the growing blocks, three full blocks and five more, so each kind of block
    // edge is crossed at least once.
    const int count = TArray::GrowingCapacity + 3 * TArray::BlockSize + 5;
    std::vector<const int*> places;
    for (int i = 0; i < count; ++i) {
        int& element = array.Append();
        // A newly appended element reads as zero.
        EXPECT_EQ(element, 0) << i;
        element = i;
        places.push_back(&element);
    }
    ASSERT_EQ(array.Size(), count);
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(array[i], i) << i;
        ASSERT_EQ(&array[i], places[std::size_t(i)]) << i;
    }
}

TEST(AppendOnlyArray, GrowingBySeveralMatchesAppendingOneByOne) {
    // The steps are chosen to land before, on and past block edges, including steps larger than
    // one block.
    for (const int step : {1, 7, TArray::FirstBlockSize, TArray::BlockSize - 1, TArray::BlockSize + 3}) {
        TArray array;
        int size = 0;
        while (size < 2 * TArray::BlockSize + TArray::GrowingCapacity) {
            array.Grow(step);
            for (int i = size; i < size + step; ++i)
                array[i] = i;
            size += step;
        }
        for (int i = 0; i < size; ++i)
            ASSERT_EQ(array[i], i) << "step " << step << " index " << i;
    }
}

TEST(AppendOnlyArray, RefusesToGrowBeyondItsCapacity) {
    TArray array;
    array.Grow(5);
    // 5 + (Capacity - 4) is Capacity + 1, one element over the limit.
    EXPECT_THROW(array.Grow(TArray::Capacity - 4), std::length_error);
    EXPECT_EQ(array.Size(), 5);
    array.Grow(0);
    EXPECT_EQ(array.Size(), 5);
}

} // namespace
