/*
 * Lays out and paints a frameless hint window in tooltip style. HintSize measures the text with
 * the same flags and margins that paintEvent draws it with. ShowOnScreen sizes the window to the
 * screen's width and moves it into the available area with KeepWithin, and ShowAt stores the text
 * and shows the window.
 */
#include "criteria/HintWindow.h"

#include <algorithm>
#include <climits>

#include <QPainter>
#include <QScreen>
#include <QToolTip>

namespace trawlex {

namespace {

constexpr int TextMargin = 2;
constexpr int TextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

} // namespace

QPoint HintTopLeftOfControl(const QRect& aControl) {
    // For a control at (100, 200) sized 80 by 20 this gives (20, 180).
    return QPoint(aControl.left() - aControl.width(), aControl.top() - aControl.height());
}

QRect KeepWithin(const QRect& aRect, const QRect& aArea) {
    QRect r = aRect;
    // Right and bottom are pulled in first and left and top last, so an oversized rectangle ends
    // with its top-left inside the area. In an area from 0 to 1919, a rectangle 300 wide at x 1800
    // moves to x 1620.
    if (r.right() > aArea.right())
        r.moveRight(aArea.right());
    if (r.bottom() > aArea.bottom())
        r.moveBottom(aArea.bottom());
    if (r.left() < aArea.left())
        r.moveLeft(aArea.left());
    if (r.top() < aArea.top())
        r.moveTop(aArea.top());
    return r;
}

THintWindow::THintWindow(QWidget* aParent)
    : QFrame(aParent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::WindowText, palette.color(QPalette::ToolTipText));
    setPalette(palette);
    setFont(QToolTip::font());
    setAutoFillBackground(true);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

QSize THintWindow::HintSize(const QString& aText, int aMaxWidth) const {
    // The contents margins hold the frame.
    const QMargins m = contentsMargins();
    const int padWidth = m.left() + m.right() + 2 * TextMargin;
    const int padHeight = m.top() + m.bottom() + 2 * TextMargin;
    // At least 1 pixel of width is left for the text, and the very tall box lets the height grow
    // freely with wrapping.
    const int textWidth = std::max(1, aMaxWidth - padWidth);
    const QRect text = fontMetrics().boundingRect(QRect(0, 0, textWidth, INT_MAX / 2), TextFlags, aText);
    // Empty text still gets one line's height.
    return QSize(std::min(text.width(), textWidth) + padWidth,
                 std::max(text.height(), fontMetrics().height()) + padHeight);
}

void THintWindow::ShowAt(const QString& aText, const QRect& aScreenRect) {
    FText = aText;
    setGeometry(aScreenRect);
    show();
    update();
}

void THintWindow::ShowOnScreen(const QString& aText, const QPoint& aTopLeft, const QScreen* aScreen) {
    if (!aScreen) {
        ShowAt(aText, QRect(aTopLeft, HintSize(aText, QWIDGETSIZE_MAX)));
        return;
    }
    const QRect area = aScreen->availableGeometry();
    const QSize size = HintSize(aText, aScreen->geometry().width());
    ShowAt(aText, KeepWithin(QRect(aTopLeft, size), area));
}

QRect THintWindow::TextRect() const {
    return contentsRect().marginsRemoved(QMargins(TextMargin, TextMargin, TextMargin, TextMargin));
}

void THintWindow::paintEvent(QPaintEvent* aEvent) {
    QFrame::paintEvent(aEvent);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(TextRect(), TextFlags, FText);
}

} // namespace trawlex
