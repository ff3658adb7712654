#pragma once
// The search window's own hint window: short validation texts and the
// slowdown reasons, shown next to a control or at the mouse and hidden again
// after a while. The hint window is a tool tip whose transient parent is the
// form; it stays on the screen its control (or the mouse) is on.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "criteria/HintWindow.h"

class QWidget;

namespace trawlex {

// How long a hint stays, unless tests shorten it.
inline constexpr int FormHintHideMs = 2500;

class TFormHint : public QObject {
public:
    // aForm owns the hint window and this object.
    explicit TFormHint(QWidget* aForm);

    // Stops the timer and hides the hint window.
    void HideHint();
    // aText with its top-left corner one control width left of and one
    // control height above aControl's top-left corner; hidden after the timer.
    void ShowHintAtControl(QWidget* aControl, const QString& aText);
    // aText with its top-left corner at the mouse; hidden after the timer.
    void ShowHintAtCursor(const QString& aText);
    void HideHintTimerTimer() { HideHint(); }

    QPointer<THintWindow> FHint;
    // Single shot; each hint starts it again.
    QTimer HideHintTimer;
};

} // namespace trawlex
