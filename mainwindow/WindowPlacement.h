#pragma once
// Where the main window opens, from the bounds the settings file kept, and
// the column layout of the result list as the settings file writes it.

#include <QList>
#include <QRect>
#include <QString>

namespace trawlex {

// One monitor: its whole area and the part windows may use.
struct TMonitorArea {
    QRect Geometry;
    QRect WorkArea;
};

// The window's rectangle on its first showing: with no usable stored bounds
// (a width or height below 1, a negative left or top) the primary monitor's
// size less 75 by 150, centred on its work area; otherwise the stored bounds,
// at least aMinWidth wide, pulled back onto the desktop and then inside the
// work area of the monitor they overlap most (or lie nearest to), and never
// larger than that work area. (Window systems that place windows themselves,
// as Wayland does, keep only the size.)
QRect PlaceMainWindow(int aLeft, int aTop, int aWidth, int aHeight, const QList<TMonitorArea>& aMonitors,
                      int aMinWidth);

// The search window's rectangle (left and top of its frame, size of its
// client area): centred on the primary monitor's work area when nothing was
// stored yet (aStored False); otherwise at the stored left and top, not below
// 0. Either way no larger than its monitor's work area and moved inside it.
QRect PlaceSearchWindow(int aLeft, int aTop, const QSize& aSize, bool aStored,
                        const QList<TMonitorArea>& aMonitors);

// The monitors of the running system, the primary one first.
QList<TMonitorArea> MonitorAreas();

inline constexpr int ColumnCount = 19;

// The visibility, width and position of every result column.
struct TColumnLayout {
    bool Visible[ColumnCount] = {};
    int Width[ColumnCount] = {};
    int Position[ColumnCount] = {};
};

// The visibility of the first start: Full Filename, Size, Attributes, Created, Modified.
inline const QString DefaultColumnVisibility = QStringLiteral("-1,0,0,-1,-1,-1,-1,0,0,0,0,0,0,0,0,0,0,0,0");

// Applies the stored comma texts over aLayout: an empty visibility text is
// the default one; item i sets column i (visibility "-1" or "0"; widths and
// positions as integers); an item that does not read keeps the current
// value; items beyond the columns are ignored.
void ApplyColumnTexts(const QString& aVisibility, const QString& aWidths, const QString& aPositions,
                      TColumnLayout& aLayout);
// The three comma texts of a layout.
void BuildColumnTexts(const TColumnLayout& aLayout, QString& aVisibility, QString& aWidths,
                      QString& aPositions);

} // namespace trawlex
