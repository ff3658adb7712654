#include "criteria/HintWindow.h"

#include <algorithm>
#include <climits>

#include <QPainter>
#include <QToolTip>

namespace trawlex {

namespace {

constexpr int TextMargin = 2;
constexpr int TextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

} // namespace

THintWindow::THintWindow(QWidget* aParent) : QFrame(aParent, Qt::ToolTip | Qt::FramelessWindowHint) {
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
    const int textWidth = std::max(1, aMaxWidth - padWidth);
    const QRect text = fontMetrics().boundingRect(QRect(0, 0, textWidth, INT_MAX / 2), TextFlags, aText);
    return QSize(std::min(text.width(), textWidth) + padWidth,
                 std::max(text.height(), fontMetrics().height()) + padHeight);
}

void THintWindow::ShowAt(const QString& aText, const QRect& aScreenRect) {
    FText = aText;
    setGeometry(aScreenRect);
    show();
    update();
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
