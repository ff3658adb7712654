#pragma once
// Where the main window opens, from the bounds the settings file kept (the
// column layout of the result list is in mainwindow/unattended/ColumnLayout.h).

#include <QList>
#include <QRect>
#include <QString>

#include "mainwindow/unattended/ColumnLayout.h"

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

// How far a second copy's window stands from the first: about a title bar,
// as window managers cascade.
inline constexpr int CascadeStep = 30;

// aBounds moved aStep right and down, so a second copy of the program does
// not open exactly over the first. Where that would leave the work area of
// its monitor the window is made smaller, down to aMinWidth wide and half
// the area high; a window that cannot shrink so far starts again at the
// area's top left corner.
QRect CascadeBounds(const QRect& aBounds, int aStep, const QList<TMonitorArea>& aMonitors, int aMinWidth);

// The search window's rectangle (left and top of its frame, size of its
// client area): centred on the primary monitor's work area when nothing was
// stored yet (aStored False); otherwise at the stored left and top, not below
// 0. Either way no larger than its monitor's work area and moved inside it.
QRect PlaceSearchWindow(int aLeft, int aTop, const QSize& aSize, bool aStored,
                        const QList<TMonitorArea>& aMonitors);

// The monitors of the running system, the primary one first.
QList<TMonitorArea> MonitorAreas();

} // namespace trawlex
