#include "mainwindow/WindowProgressSink.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>

namespace trawlex {

namespace {

// The hide timer's interval until a hint sets its own.
constexpr int DefaultHideHintMs = 2000;

} // namespace

QRect ScreenRect(const QWidget& aWidget) {
    return QRect(aWidget.mapToGlobal(QPoint(0, 0)), aWidget.size());
}

QPoint HintTopLeft(THintPlace aPlace, const QRect& aControl, const QSize& aHint) {
    switch (aPlace) {
    case THintPlace::AbortButton:
        return HintTopLeftOfControl(aControl);
    case THintPlace::ResultList:
        return QPoint(aControl.left() + aControl.width() / 2 - aHint.width() / 2,
                      aControl.top() + aControl.height() / 2);
    }
    return aControl.topLeft();
}

bool TProgressBar::event(QEvent* aEvent) {
    // A frame of the style's animation: accepted, so the animation goes on,
    // but painted only when the last painted frame is old enough.
    if (aEvent->type() == QEvent::StyleAnimationUpdate && isVisible() && !window()->isMinimized()) {
        aEvent->accept();
        if (FScreenBeat) {
            if (FScreenBeat())
                update();
        } else if (!FLastFrame.isValid() || FLastFrame.elapsed() >= ScreenUpdateMs) {
            FLastFrame.start();
            update();
        }
        return true;
    }
    return QProgressBar::event(aEvent);
}

TWindowProgressSink::TWindowProgressSink(const TProgressWidgets& aWidgets)
    : FStatusBar(aWidgets.StatusBar), FProgress(aWidgets.Progress), FAbort(aWidgets.Abort),
      FList(aWidgets.List), FDescription(aWidgets.Description) {
    if (FStatusBar) {
        FStatusLabel = new QLabel(FStatusBar);
        FStatusLabel->setTextFormat(Qt::PlainText);
        // A long path is cut, never widens the window, and a new text needs no new layout.
        FStatusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        FStatusBar->addWidget(FStatusLabel, 1);
    }
    if (FDescription)
        FDescription->setTextFormat(Qt::PlainText);
    if (FAbort) {
        FAbort->hide();
        connect(FAbort, &QAbstractButton::clicked, this, [this] { FAbortClicked = true; });
    }
    if (FProgress) {
        FProgress->hide();
        FProgress->setRange(ProgressMin(), ProgressMax());
        FProgress->setValue(ProgressPosition());
        // The bar's frames go with the status text: two beats of twenty a
        // second each would paint the window up to forty times.
        if (auto* bar = dynamic_cast<TProgressBar*>(FProgress.data()))
            bar->SetScreenBeat([this] { return BarFrameDue(); });
    }
    FHideHintTimer.setInterval(DefaultHideHintMs);
    FHideHintTimer.setSingleShot(true);
    connect(&FHideHintTimer, &QTimer::timeout, this, [this] { HideHint(); });
    FScreenTimer.setSingleShot(true);
    connect(&FScreenTimer, &QTimer::timeout, this, [this] { UpdateScreen(); });
}

TWindowProgressSink::~TWindowProgressSink() {
    if (auto* bar = dynamic_cast<TProgressBar*>(FProgress.data()))
        bar->SetScreenBeat({});
    if (FCursorSet)
        QApplication::restoreOverrideCursor();
}

QWidget* TWindowProgressSink::ControlOf(THintPlace aPlace) const {
    return aPlace == THintPlace::AbortButton ? static_cast<QWidget*>(FAbort) : FList.data();
}

void TWindowProgressSink::ShowHint(const QString& aText, THintPlace aPlace, int aHideAfterMs) {
    HideHint();
    const QWidget* control = ControlOf(aPlace);
    if (!control)
        return;
    const QScreen* screen = control->screen() ? control->screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->geometry().width() : 0;
    const QSize size = FHint.HintSize(aText, screenWidth);
    // Placed by its control, then kept on that control's screen.
    FHint.ShowOnScreen(aText, HintTopLeft(aPlace, ScreenRect(*control), size), screen);
    if (aHideAfterMs > 0) {
        FHideHintTimer.setInterval(aHideAfterMs);
        FHideHintTimer.start();
    }
}

void TWindowProgressSink::HideHint() {
    FHideHintTimer.stop();
    FHint.hide();
}

void TWindowProgressSink::SetDescription(const QString& aCaption, const QString& aWrapped) {
    if (!FDescription)
        return;
    FDescription->setText(aCaption);
    FDescription->setToolTip(aWrapped);
}

bool TWindowProgressSink::ProcessMessages() {
    QCoreApplication::processEvents();
    const bool clicked = FAbortClicked;
    FAbortClicked = false;
    return clicked;
}

void TWindowProgressSink::StatusTextChanged(const QString& aText) {
    (void)aText;
    ScheduleScreenUpdate();
}

void TWindowProgressSink::ProgressChanged(int aMin, int aMax, int aPosition) {
    (void)aPosition;
    // A new range is rare and changes the bar's form (busy or filling): at once.
    if (FProgress && (FProgress->minimum() != aMin || FProgress->maximum() != aMax))
        UpdateScreen();
    else
        ScheduleScreenUpdate();
}

void TWindowProgressSink::ScheduleScreenUpdate() {
    // Reports of an idle window come from the user's own actions: at once.
    if (BusyState() == TBusyState::Idle || !FLastScreenUpdate.isValid() ||
        FLastScreenUpdate.elapsed() >= ScreenUpdateMs) {
        UpdateScreen();
        return;
    }
    if (!FScreenTimer.isActive())
        FScreenTimer.start(int(std::max<qint64>(1, ScreenUpdateMs - FLastScreenUpdate.elapsed())));
}

void TWindowProgressSink::UpdateScreen() {
    FScreenTimer.stop();
    FLastScreenUpdate.start();
    ++FScreenUpdates;
    if (FStatusLabel && FStatusLabel->text() != StatusText())
        FStatusLabel->setText(StatusText());
    if (FProgress) {
        if (FProgress->minimum() != ProgressMin() || FProgress->maximum() != ProgressMax())
            FProgress->setRange(ProgressMin(), ProgressMax());
        FProgress->setValue(ProgressPosition());
        // A busy bar shows its current frame in the same paint.
        if (FProgress->minimum() == FProgress->maximum())
            FProgress->update();
    }
}

bool TWindowProgressSink::BarFrameDue() {
    if (FLastScreenUpdate.isValid() && FLastScreenUpdate.elapsed() < ScreenUpdateMs)
        return false;
    UpdateScreen();
    return true;
}

void TWindowProgressSink::BusyStateChanged(TBusyState aState, TBusyState aPrevious) {
    (void)aPrevious;
    // A new state shows with what was last reported.
    UpdateScreen();
    const bool searching = aState == TBusyState::Searching;
    // Showing a control lays out its parents at once, so a hint placed by it
    // right after finds it where it is drawn.
    if (FAbort)
        FAbort->setVisible(AbortShown());
    if (FProgress)
        FProgress->setVisible(searching);
    if (FList)
        FList->setEnabled(!searching && aState != TBusyState::Locked);

    const bool busy = aState != TBusyState::Idle;
    if (busy && !FCursorSet)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (!busy && FCursorSet)
        QApplication::restoreOverrideCursor();
    FCursorSet = busy;

    // A click that came after its job ended must not abort the next one.
    if (!busy)
        FAbortClicked = false;
}

} // namespace trawlex
