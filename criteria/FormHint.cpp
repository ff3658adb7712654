/*
 * Shows a form's one hint window next to a control or at the mouse, and hides it when a
 * single-shot timer fires; each show first hides the current hint and then restarts the timer.
 */
#include "criteria/FormHint.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace trawlex {

namespace {

// A widget's rectangle in screen coordinates.
QRect GlobalRect(const QWidget& aWidget) {
    return QRect(aWidget.mapToGlobal(QPoint(0, 0)), aWidget.size());
}

} // namespace

// The hint window is a child of the form, so the form destroys it, and the QPointer then reads
// null.
TFormHint::TFormHint(QWidget* aForm) : QObject(aForm), FHint(new THintWindow(aForm)) {
    FHint->hide();
    HideHintTimer.setSingleShot(true);
    HideHintTimer.setInterval(FormHintHideMs);
    connect(&HideHintTimer, &QTimer::timeout, this, &TFormHint::HideHintTimerTimer);
}

void TFormHint::HideHint() {
    HideHintTimer.stop();
    // The form may already be tearing its children down.
    if (FHint)
        FHint->hide();
}

void TFormHint::ShowHintAtControl(QWidget* aControl, const QString& aText) {
    HideHint();
    if (!aControl || !FHint)
        return;
    const QScreen* screen = aControl->screen() ? aControl->screen() : QGuiApplication::primaryScreen();
    FHint->ShowOnScreen(aText, HintTopLeftOfControl(GlobalRect(*aControl)), screen);
    HideHintTimer.start();
}

void TFormHint::ShowHintAtCursor(const QString& aText) {
    HideHint();
    if (!FHint)
        return;
    const QPoint cursor = QCursor::pos();
    // The mouse may be on no screen, so the primary screen serves as the fallback.
    const QScreen* screen = QGuiApplication::screenAt(cursor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    FHint->ShowOnScreen(aText, cursor, screen);
    HideHintTimer.start();
}

} // namespace trawlex
