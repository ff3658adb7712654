#pragma once
// The small frameless window that shows a short hint on top of its
// window: plain text in the tooltip colours, one line as wide as the text
// needs, wrapped only at the given width (the screen's). It measures and
// paints its text the same way, so the size it asks for always holds it.

#include <QFrame>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QScreen;

namespace trawlex {

// The top-left corner of a hint about a control at aControl (screen
// coordinates): one control width to the left of and one control height above
// the control's own top-left corner.
QPoint HintTopLeftOfControl(const QRect& aControl);

// aRect moved as little as needed to lie within aArea; a rectangle larger than
// the area keeps its top-left corner inside it, so the start of the text shows.
QRect KeepWithin(const QRect& aRect, const QRect& aArea);

class THintWindow : public QFrame {
public:
    explicit THintWindow(QWidget* aParent = nullptr);

    const QString& Text() const { return FText; }
    // The size the window asks for aText within aMaxWidth.
    QSize HintSize(const QString& aText, int aMaxWidth) const;
    // Shows aText at aScreenRect (screen coordinates), without taking the focus
    // (a tooltip window stays on top by its kind).
    void ShowAt(const QString& aText, const QRect& aScreenRect);
    // Shows aText, wrapped only at aScreen's width, with its top-left corner at
    // aTopLeft and kept within aScreen's available area (no screen: as placed).
    void ShowOnScreen(const QString& aText, const QPoint& aTopLeft, const QScreen* aScreen);

protected:
    void paintEvent(QPaintEvent* aEvent) override;

private:
    QRect TextRect() const;

    QString FText;
};

} // namespace trawlex
