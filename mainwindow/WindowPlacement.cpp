/*
 * Computes where the main and search windows open, and how a second copy's window is offset, from
 * stored bounds and a list of monitor areas with the primary first. Each placement picks one
 * monitor with MonitorOfBounds (the one overlapped most, else the one nearest the bounds' centre)
 * and clamps size and position into that monitor's work area. The fallback cases rely on
 * MonitorAreas putting the primary monitor first, since they centre on aMonitors.first().
 */
#include "mainwindow/WindowPlacement.h"

#include <climits>

#include <QGuiApplication>
#include <QScreen>

#include "core/LineFiles.h"
#include "core/StringList.h"

namespace trawlex {

namespace {

// Halves round toward zero, and a size larger than the area gives a negative offset: an area 1000
// wide at left 0 with a size 1200 wide gives left -100.
QRect CentredOn(const QRect& aArea, const QSize& aSize) {
    return QRect(aArea.left() + (aArea.width() - aSize.width()) / 2,
                 aArea.top() + (aArea.height() - aSize.height()) / 2, aSize.width(), aSize.height());
}

// Zero when the point lies inside the area; QRect's right() is left+width-1, so for an area at x 0
// to 99 and a point at x 110, dx is 10. 64-bit values keep the squares of large coordinates from
// overflowing int.
std::int64_t SquaredDistance(const QRect& aArea, const QPoint& aPoint) {
    const std::int64_t dx = aPoint.x() < aArea.left()    ? aArea.left() - aPoint.x()
                            : aPoint.x() > aArea.right() ? aPoint.x() - aArea.right()
                                                         : 0;
    const std::int64_t dy = aPoint.y() < aArea.top()      ? aArea.top() - aPoint.y()
                            : aPoint.y() > aArea.bottom() ? aPoint.y() - aArea.bottom()
                                                          : 0;
    return dx * dx + dy * dy;
}

// The monitor the bounds overlap most, else the nearest to their centre.
const TMonitorArea* MonitorOfBounds(const QRect& aBounds, const QList<TMonitorArea>& aMonitors) {
    const TMonitorArea* chosen = nullptr;
    // Starting at -1 makes the first monitor win even with no overlap; with strict comparisons the
    // earlier monitor, so the primary, wins ties.
    std::int64_t best = -1;
    for (const TMonitorArea& monitor : aMonitors) {
        const QRect overlap = monitor.Geometry.intersected(aBounds);
        const std::int64_t area = overlap.isEmpty() ? 0 : std::int64_t(overlap.width()) * overlap.height();
        if (area > best) {
            best = area;
            chosen = &monitor;
        }
    }
    // Null only for an empty list, which every caller rules out first.
    if (best <= 0) {
        std::int64_t nearest = LLONG_MAX;
        for (const TMonitorArea& monitor : aMonitors) {
            const std::int64_t d = SquaredDistance(monitor.Geometry, aBounds.center());
            if (d < nearest) {
                nearest = d;
                chosen = &monitor;
            }
        }
    }
    return chosen;
}

} // namespace

QRect PlaceMainWindow(int aLeft, int aTop, int aWidth, int aHeight, const QList<TMonitorArea>& aMonitors,
                      int aMinWidth) {
    // With no monitors the window goes to the origin, at least aMinWidth wide and 1 high.
    if (aMonitors.isEmpty())
        return QRect(0, 0, std::max(aWidth, aMinWidth), std::max(aHeight, 1));
    const TMonitorArea& primary = aMonitors.first();
    // For a 1920 by 1080 primary monitor this gives 1845 by 930, centred on its work area.
    if (aWidth < 1 || aHeight < 1 || aTop < 0 || aLeft < 0) {
        const QSize size(std::max(primary.Geometry.width() - 75, aMinWidth),
                         std::max(primary.Geometry.height() - 150, 1));
        return CentredOn(primary.WorkArea, size);
    }
    const int width = std::max(aWidth, aMinWidth);
    const int height = aHeight;
    QRect desktop;
    // The bounding rectangle of all monitors, gaps between them included.
    for (const TMonitorArea& monitor : aMonitors)
        desktop = desktop.united(monitor.Geometry);
    int top = aTop;
    int left = aLeft;
    // For a desktop 1080 high, a top of 2000 and a height of 600 give a top of 480.
    if (top > desktop.height())
        top = desktop.height() - height;
    else if (top < desktop.top())
        top = desktop.top();
    if (left > desktop.width())
        left = desktop.width() - width;
    else if (left < desktop.left())
        left = desktop.left();
    const TMonitorArea* chosen = MonitorOfBounds(QRect(left, top, width, height), aMonitors);
    // Bounds kept at another scale or on a larger monitor would reach off
    // the screen: the window never opens larger than its monitor's work area.
    const QRect& area = chosen->WorkArea;
    // aMinWidth beats a narrower work area, so the width can exceed the area; the height never
    // does.
    QRect bounds(left, top, std::min(width, std::max(area.width(), aMinWidth)), std::min(height, area.height()));
    // Where it was, as far as its monitor's work area allows.
    bounds.moveLeft(std::max(area.left(), std::min(bounds.left(), area.left() + area.width() - bounds.width())));
    bounds.moveTop(std::max(area.top(), std::min(bounds.top(), area.top() + area.height() - bounds.height())));
    return bounds;
}

QRect CascadeBounds(const QRect& aBounds, int aStep, const QList<TMonitorArea>& aMonitors, int aMinWidth) {
    QRect bounds = aBounds.translated(aStep, aStep);
    if (aMonitors.isEmpty())
        return bounds;
    // The monitor is chosen from the unshifted bounds, so a step across a monitor edge stays on
    // the first monitor.
    const QRect area = MonitorOfBounds(aBounds, aMonitors)->WorkArea;
    if (bounds.right() > area.right()) {
        // With an area whose right is 1919, a left of 1700 and an aMinWidth of 400, only 220
        // remain, so the window keeps its width and moves to the area's left.
        if (area.right() - bounds.left() + 1 >= aMinWidth)
            bounds.setRight(area.right());
        else
            bounds.moveLeft(area.left());
    }
    if (bounds.bottom() > area.bottom()) {
        if (area.bottom() - bounds.top() + 1 >= area.height() / 2)
            bounds.setBottom(area.bottom());
        else
            bounds.moveTop(area.top());
    }
    return bounds;
}

QRect PlaceSearchWindow(int aLeft, int aTop, const QSize& aSize, bool aStored,
                        const QList<TMonitorArea>& aMonitors) {
    if (aMonitors.isEmpty())
        return QRect(QPoint(std::max(aLeft, 0), std::max(aTop, 0)), aSize);
    if (!aStored)
        return CentredOn(aMonitors.first().WorkArea, aSize.boundedTo(aMonitors.first().WorkArea.size()));
    // Negative stored coordinates become 0 before the monitor is chosen.
    QRect bounds(QPoint(std::max(aLeft, 0), std::max(aTop, 0)), aSize);
    const QRect area = MonitorOfBounds(bounds, aMonitors)->WorkArea;
    bounds.setSize(aSize.boundedTo(area.size()));
    // Pulled back inside the work area, so the window never opens off the screen.
    bounds.moveLeft(
        std::max(area.left(), std::min(bounds.left(), area.left() + area.width() - bounds.width())));
    bounds.moveTop(
        std::max(area.top(), std::min(bounds.top(), area.top() + area.height() - bounds.height())));
    return bounds;
}

QList<TMonitorArea> MonitorAreas() {
    QList<TMonitorArea> monitors;
    // With no primary screen, the list holds every screen in Qt's order, and the placement
    // fallbacks use whichever comes first.
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        monitors.append({primary->geometry(), primary->availableGeometry()});
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            monitors.append({screen->geometry(), screen->availableGeometry()});
    return monitors;
}

} // namespace trawlex
