// Size boxes: numbers with units to byte counts and back.
#include <gtest/gtest.h>

#include <limits>

#include "common/Printers.h"
#include "criteria/logic/SizeUnits.h"

using namespace trawlex;

namespace {

// A product that overflows is clamped to one of these bounds.
constexpr std::int64_t Max64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t Min64 = std::numeric_limits<std::int64_t>::min();

// The unit index runs from 0 for bytes to 3 for GB.
TEST(SizeUnits, UnitTextsInIndexOrder) {
    EXPECT_EQ(SizeUnitTexts(), QStringList({"bytes", "KB", "MB", "GB"}));
}

// Indexes 1, 2 and 3 multiply by 1024, 1048576 and 1073741824, and any other index returns the
// value unchanged. For example, 8589934591 GB is 9223372035781033984 bytes and still fits, while
// 8589934592 GB would be 2^63 and clamps to Max64. Likewise, -(2^53+1) KB falls below Min64 and
// clamps to it.
TEST(SizeToBytes, MultipliesByTheUnitAndSaturates) {
    const struct {
        int Unit;
        std::int64_t Value;
        std::int64_t Bytes;
    } cases[] = {
        {1, 10, 10240},
        {0, 10, 10},
        {-1, 10, 10},
        {4, 10, 10}, // not a unit: the value as it is
        {3, 2, 2147483648},
        {2, -3, -3145728},
        {3, 8589934591, 9223372035781033984}, // the largest whole number of GB
        {3, 8589934592, Max64},
        {3, Max64, Max64},
        {1, -9007199254740993, Min64},
        {3, Min64, Min64},
        {2, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SizeToBytes(c.Unit, c.Value), c.Bytes) << c.Unit << " " << c.Value;
}

// Zero and negative byte counts give unit 1 with value 0. A count that 1024 does not divide, such
// as 1536 or 2^30+1, stays in bytes.
TEST(BytesToSizeUnit, LargestUnitThatDividesExactly) {
    const struct {
        std::int64_t Bytes;
        int Unit;
        std::int64_t Value;
    } cases[] = {
        {0, 1, 0},          {-1, 1, 0},
        {Min64, 1, 0},      {1536, 0, 1536},
        {2048, 1, 2},       {3145728, 2, 3},
        {2147483648, 3, 2}, {1073741825, 0, 1073741825},
        {Max64, 0, Max64},  {9223372035781033984, 3, 8589934591},
    };
    for (const auto& c : cases) {
        std::int64_t value = 12345;
        EXPECT_EQ(BytesToSizeUnit(value, c.Bytes), c.Unit) << c.Bytes;
        EXPECT_EQ(value, c.Value) << c.Bytes;
        // What the boxes show gives the bytes back.
        if (c.Bytes > 0) {
            EXPECT_EQ(SizeToBytes(c.Unit, value), c.Bytes) << c.Bytes;
        }
    }
}

// After trimming, the text must be an optionally signed integer within int64. Out-of-range
// numbers, decimals, thousands separators, trailing letters and empty text all give 0.
TEST(SizeTextNumber, IntegerOrZero) {
    const struct {
        const char* Text;
        std::int64_t Number;
    } cases[] = {
        {"10", 10},
        {" 42 ", 42},
        {"-7", -7},
        {"+5", 5},
        {"9223372036854775807", Max64},
        {"-9223372036854775808", Min64},
        {"9223372036854775808", 0}, // out of range
        {"", 0},
        {"1.5", 0},
        {"1,024", 0},
        {"12abc", 0},
        {"abc", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SizeTextNumber(QString::fromUtf8(c.Text)), c.Number) << c.Text;
}

} // namespace
