#pragma once
// The small frameless window that shows a short hint on top of the main
// window: plain text in the tooltip colours, one line as wide as the text
// needs, wrapped only at the given width (the screen's). It measures and
// paints its text the same way, so the size it asks for always holds it.

#include <QFrame>
#include <QRect>
#include <QSize>
#include <QString>

namespace trawlex {

class THintWindow : public QFrame {
public:
    explicit THintWindow(QWidget* aParent = nullptr);

    const QString& Text() const { return FText; }
    // The size the window asks for aText within aMaxWidth.
    QSize HintSize(const QString& aText, int aMaxWidth) const;
    // Shows aText at aScreenRect (screen coordinates), without taking the focus
    // (a tooltip window stays on top by its kind).
    void ShowAt(const QString& aText, const QRect& aScreenRect);

protected:
    void paintEvent(QPaintEvent* aEvent) override;

private:
    QRect TextRect() const;

    QString FText;
};

} // namespace trawlex
