// Where the main and search windows open and how the column layout is read and written.
#include <gtest/gtest.h>

#include "common/Printers.h"
#include "mainwindow/WindowPlacement.h"

namespace trawlex {
namespace {

// Full monitor bounds first, then the work area: this one loses 40 pixels at the bottom, and the
// Right monitor loses 24 at the top.
const TMonitorArea Primary{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}};
const TMonitorArea Right{{1920, 0, 1280, 1024}, {1920, 24, 1280, 1000}};

// With no settings on Primary, the window is 1920−75 = 1845 wide and 1080−150 = 930 high; centred
// in the 1920×1040 work area, that gives left 37 (37.5 truncated) and top 55. With Right listed
// first, the window is 1205×874 placed at 1920+37, 24+63.
TEST(PlaceMainWindow, StoredBoundsAndDefaults) {
    const struct {
        const char* Name;
        int Left, Top, Width, Height;
        QList<TMonitorArea> Monitors;
        QRect Expected;
    } cases[] = {
        {"no settings yet: primary less 75 by 150, centred",
         -1,
         -1,
         -1,
         -1,
         {Primary, Right},
         {37, 55, 1845, 930}},
        {"a zero height counts as none", 10, 10, 800, 0, {Primary}, {37, 55, 1845, 930}},
        {"a negative left counts as none", -5, 10, 800, 600, {Right, Primary}, {1957, 87, 1205, 874}},
        {"stored bounds, where they were", 100, 100, 800, 600, {Primary, Right}, {100, 100, 800, 600}},
        {"narrower than the minimum", 100, 100, 300, 600, {Primary}, {100, 100, 702, 600}},
        {"on the second monitor", 2000, 50, 800, 600, {Primary, Right}, {2000, 50, 800, 600}},
        {"above the second monitor's work area", 2000, 10, 800, 600, {Primary, Right}, {2000, 24, 800, 600}},
        {"reaching past the bottom of its monitor", 100, 900, 800, 600, {Primary}, {100, 440, 800, 600}},
        {"far beyond the right and bottom edge",
         9000,
         9000,
         800,
         600,
         {Primary, Right},
         {2400, 424, 800, 600}},
        {"larger than the monitor: its work area", 0, 0, 2400, 1200, {Primary}, {0, 0, 1920, 1040}},
        {"a tiny monitor keeps the minimum width",
         0,
         0,
         800,
         300,
         {{{0, 0, 640, 480}, {0, 0, 640, 480}}},
         {0, 0, 702, 300}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaceMainWindow(c.Left, c.Top, c.Width, c.Height, c.Monitors, 702), c.Expected) << c.Name;
}

// Each step is 30 pixels. A copy that would cross the work area's edge first shrinks; if the width
// would fall below the minimum of 702 (720−30 = 690), it moves back to the edge. On Right, the
// height is cut to the work bottom: 1024−430 = 594.
TEST(CascadeBounds, ASecondCopyStandsAStepAwayOnItsMonitor) {
    const struct {
        const char* Name;
        QRect Bounds;
        QList<TMonitorArea> Monitors;
        QRect Expected;
    } cases[] = {
        {"room for the step", {100, 100, 800, 600}, {Primary}, {130, 130, 800, 600}},
        {"the first start's size has room", {37, 55, 1845, 930}, {Primary}, {67, 85, 1845, 930}},
        {"the whole work area shrinks", {0, 0, 1920, 1040}, {Primary}, {30, 30, 1890, 1010}},
        {"at the right edge, too narrow to shrink: back to the left",
         {1200, 100, 720, 600},
         {Primary},
         {0, 130, 720, 600}},
        {"at the bottom, too low to shrink: back to the top", {100, 600, 800, 440}, {Primary}, {130, 0, 800, 440}},
        {"on the second monitor, within its work area", {2500, 400, 600, 600}, {Primary, Right}, {2530, 430, 600, 594}},
        {"no monitor known", {10, 10, 800, 600}, {}, {40, 40, 800, 600}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CascadeBounds(c.Bounds, CascadeStep, c.Monitors, 702), c.Expected) << c.Name;
}

// Unstored windows are centred: (1920−612)/2 = 654 and (1040−750)/2 = 145. Stored ones off the
// bottom right are pulled back to 1920−612 = 1308 and 1040−750 = 290. With no monitor known, only
// negative values are raised to 0.
TEST(PlaceSearchWindow, CentredFirstThenWhereItWasButOnTheScreen) {
    const struct {
        const char* Name;
        int Left, Top;
        QSize Size;
        bool Stored;
        QList<TMonitorArea> Monitors;
        QRect Expected;
    } cases[] = {
        {"nothing stored: centred on the primary work area",
         0,
         0,
         {612, 750},
         false,
         {Primary, Right},
         {654, 145, 612, 750}},
        {"stored: where it was", 300, 200, {612, 750}, true, {Primary, Right}, {300, 200, 612, 750}},
        {"stored at 0,0: a place like any other", 0, 0, {612, 750}, true, {Primary}, {0, 0, 612, 750}},
        {"a negative place counts from 0", -40, -10, {612, 750}, true, {Primary}, {0, 0, 612, 750}},
        {"off the bottom right: pulled back onto the work area",
         1800,
         900,
         {612, 750},
         true,
         {Primary},
         {1308, 290, 612, 750}},
        {"on the second monitor, below its bar",
         2000,
         0,
         {612, 750},
         true,
         {Primary, Right},
         {2000, 24, 612, 750}},
        {"taller than the work area: cut to it", 10, 10, {612, 1500}, true, {Primary}, {10, 0, 612, 1040}},
        {"no monitor known", -5, 7, {612, 750}, true, {}, {0, 7, 612, 750}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaceSearchWindow(c.Left, c.Top, c.Size, c.Stored, c.Monitors), c.Expected) << c.Name;
}

TEST(ColumnTexts, ReadOverTheCurrentLayoutAndWrittenBack) {
    TColumnLayout layout;
    // Every column starts visible, 50 wide, in its own position, so the values each text leaves
    // alone remain visible.
    for (int i = 0; i < ColumnCount; ++i) {
        layout.Visible[i] = true;
        layout.Width[i] = 50;
        layout.Position[i] = i;
    }
    // Empty visibility: the first start's columns; bad items keep the current
    // values; items beyond the columns are ignored.
    ApplyColumnTexts("", "120,x,,80", "1,0,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20", layout);
    QString visible, widths, positions;
    BuildColumnTexts(layout, visible, widths, positions);
    EXPECT_EQ(visible, DefaultColumnVisibility);
    EXPECT_EQ(widths, "120,50,50,80,50,50,50,50,50,50,50,50,50,50,50,50,50,50,50");
    EXPECT_EQ(positions, "1,0,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18");

    // "0" hides a column; "True" and "-1" show one. Columns 4 and 7 keep the default visibility
    // set by the empty text above.
    ApplyColumnTexts("0,True,-1,maybe", "", "", layout);
    EXPECT_FALSE(layout.Visible[0]);
    EXPECT_TRUE(layout.Visible[1]); // a Boolean text
    EXPECT_TRUE(layout.Visible[2]); // "-1"
    EXPECT_TRUE(layout.Visible[3]); // "maybe" keeps the column as it was
    EXPECT_TRUE(layout.Visible[4]); // no item: as it was
    EXPECT_FALSE(layout.Visible[7]);

    // Reading the written texts into a fresh layout and writing it again must reproduce them
    // exactly.
    TColumnLayout again;
    ApplyColumnTexts(visible, widths, positions, again);
    QString visible2, widths2, positions2;
    BuildColumnTexts(again, visible2, widths2, positions2);
    EXPECT_EQ(visible2, visible);
    EXPECT_EQ(widths2, widths);
    EXPECT_EQ(positions2, positions);
}

} // namespace
} // namespace trawlex
