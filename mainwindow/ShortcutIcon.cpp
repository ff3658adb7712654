/*
 * Draws the Shortcut tool bar picture with QPainter. LinkedPage paints one pixmap of a white page
 * with a folded corner and a blue bent arrow, with every coordinate a fraction of the logical
 * size. ShortcutIcon gathers pixmaps of several sizes and pixel ratios into one QIcon, so each use
 * can pick a sharp one.
 */
#include "mainwindow/ShortcutIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace trawlex {

namespace {

QPixmap LinkedPage(int aSize, qreal aRatio) {
    // The pixmap has aSize × aRatio device pixels but, with the ratio set, paints in aSize logical
    // units, so the same fractions serve both ratios.
    QPixmap pixmap(QSize(aSize, aSize) * aRatio);
    pixmap.setDevicePixelRatio(aRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline width grows with the size but never drops below 1: 1 unit at 24, 2 at 48.
    const qreal line = qMax(1.0, aSize / 24.0);
    const QColor ink(0x4a, 0x4a, 0x4a);
    // A page with a folded corner.
    const QRectF page(aSize * 0.2, aSize * 0.06, aSize * 0.66, aSize * 0.88);
    // At size 24 the page spans 4.8 to 20.64 across and the fold cuts 5.28 off the top right
    // corner.
    const qreal fold = aSize * 0.22;
    QPainterPath sheet(page.topLeft());
    sheet.lineTo(page.right() - fold, page.top());
    sheet.lineTo(page.right(), page.top() + fold);
    sheet.lineTo(page.bottomRight());
    sheet.lineTo(page.bottomLeft());
    sheet.closeSubpath();
    painter.setPen(QPen(ink, line, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::white);
    painter.drawPath(sheet);
    QPainterPath corner(QPointF(page.right() - fold, page.top()));
    corner.lineTo(page.right() - fold, page.top() + fold);
    corner.lineTo(page.right(), page.top() + fold);
    painter.setBrush(QColor(0xdd, 0xdd, 0xdd));
    painter.drawPath(corner);
    // A bent arrow from the page's lower left to its middle, as file
    // managers mark links.
    const QColor blue(0x1f, 0x5f, 0xbf);
    const QPointF from(page.left() + aSize * 0.12, page.bottom() - aSize * 0.1);
    const QPointF tip(page.left() + aSize * 0.5, page.top() + aSize * 0.42);
    QPainterPath bend(from);
    bend.cubicTo(QPointF(from.x(), tip.y() + aSize * 0.08), QPointF(from.x() + aSize * 0.08, tip.y()), tip);
    painter.setBrush(Qt::NoBrush);
    // The arrow's stroke is a tenth of the size but at least 1.5, so it stays visible at 16 (1.6)
    // and bold at 48 (4.8).
    painter.setPen(QPen(blue, qMax(1.5, aSize * 0.1), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(bend);
    const qreal head = aSize * 0.2;
    QPainterPath arrowHead(tip + QPointF(head * 0.35, 0));
    arrowHead.lineTo(tip + QPointF(-head * 0.5, -head * 0.6));
    arrowHead.lineTo(tip + QPointF(-head * 0.5, head * 0.6));
    arrowHead.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(blue);
    painter.drawPath(arrowHead);
    return pixmap;
}

} // namespace

QIcon ShortcutIcon() {
    QIcon icon;
    // Five sizes at two ratios each add ten pixmaps.
    for (const int size : {16, 22, 24, 32, 48})
        for (const qreal ratio : {1.0, 2.0})
            icon.addPixmap(LinkedPage(size, ratio));
    return icon;
}

} // namespace trawlex
