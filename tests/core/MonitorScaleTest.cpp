#include <gtest/gtest.h>

#include "core/MonitorScale.h"

namespace trawlex {
namespace {

TEST(MonitorScale, ScalesAndUnscales) {
    struct TCase {
        int Ppi;
        int Value;
        int Scaled;
        int Unscaled;
    };
    const TCase cases[] = {
        {144, 100, 150, 66},     {144, 151, 227, 100}, // 226.5 rounds away from zero
        {96, 280, 280, 280},     {120, 49, 61, 39},    // 61.25; 39.2
        {120, 2, 3, 1},                                // 2.5 rounds up
        {120, -2, -3, -1},                             // halves away from zero, truncation toward zero
        {144, -151, -227, -100}, {192, 0, 0, 0},
        {100, 25, 26, 24}, // exact arithmetic: 25 * 96 / 100 is 24, not 23.99...
        {0, 77, 77, 77},   // no density reported: taken as 96
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ScaleForMonitor(c.Ppi, c.Value), c.Scaled) << c.Ppi << " " << c.Value;
        EXPECT_EQ(UnscaleForMonitor(c.Ppi, c.Value), c.Unscaled) << c.Ppi << " " << c.Value;
    }
}

} // namespace
} // namespace trawlex
