#pragma once
// The main window's side of the progress sink. The engine reports what runs
// and what to say; this decides how it shows: the status text in the status
// bar, the progress bar, the Abort button, the locked result list, the busy
// cursor, the description panel, and the hint window placed by the Abort
// button or over the middle of the list and hidden by its timer. The Abort
// button's clicks are the pump's answer to "abort?". (Esc as the Abort
// button's key is the window's to bind: it clicks the button.)
//
// While a job runs the engine reports for every entry or block; laying out
// text that often would cost more than the job. So while busy the status
// text and the progress reach the screen at most every ScreenUpdateMs (the
// last report always arrives), while the pump still runs at every call.

#include <functional>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

#include "criteria/HintWindow.h"
#include "search/ProgressSink.h"

class QAbstractButton;
class QLabel;
class QStatusBar;
class QWidget;

namespace trawlex {

// The least time between two screen updates of status and progress while busy.
inline constexpr int ScreenUpdateMs = 50;

// The main window's progress bar. The style animates a busy bar (one whose
// range is 0 to 0) at its own frame rate, each frame a repaint of the bar;
// here the frames reach the screen at most every ScreenUpdateMs, like the
// rest of what a job reports, and the bar still moves.
class TProgressBar : public QProgressBar {
public:
    using QProgressBar::QProgressBar;

    // Hands the frames to the window's screen beat: aBeat answers whether a
    // frame may be painted now (it paints what else is due with it); empty,
    // the bar keeps a beat of its own.
    void SetScreenBeat(std::function<bool()> aBeat) { FScreenBeat = std::move(aBeat); }

protected:
    bool event(QEvent* aEvent) override;

private:
    QElapsedTimer FLastFrame;
    std::function<bool()> FScreenBeat;
};

// The controls the sink drives, all of one main window.
struct TProgressWidgets {
    QStatusBar* StatusBar = nullptr;  // the status text goes into a label of its own there
    QProgressBar* Progress = nullptr; // shown while a search runs
    QAbstractButton* Abort = nullptr; // shown while a search or an abortable pass runs
    QWidget* List = nullptr;          // the result list: locked while a search runs
    QLabel* Description = nullptr;    // the search description panel
};

// A widget's rectangle in screen coordinates.
QRect ScreenRect(const QWidget& aWidget);

// The top-left corner of a hint of aHint's size about aPlace, whose control
// lies at aControl (screen coordinates): one button width left of and one
// button height above the Abort button's corner; over the list, centred
// across and with its top at half the list's height (halves rounded toward zero).
QPoint HintTopLeft(THintPlace aPlace, const QRect& aControl, const QSize& aHint);

class TWindowProgressSink : public QObject, public TProgressSink {
public:
    // The widgets must outlive the sink or be deleted by their window first;
    // the hint window is the sink's own.
    explicit TWindowProgressSink(const TProgressWidgets& aWidgets);
    ~TWindowProgressSink() override;

    void ShowHint(const QString& aText, THintPlace aPlace, int aHideAfterMs) override;
    // Stops the hide timer and hides the hint window.
    void HideHint() override;
    void SetDescription(const QString& aCaption, const QString& aWrapped) override;
    bool ProcessMessages() override;

    THintWindow& HintWindow() { return FHint; }
    QTimer& HideHintTimer() { return FHideHintTimer; }
    QLabel* StatusLabel() const { return FStatusLabel; }
    // How often status and progress reached the screen.
    int ScreenUpdates() const { return FScreenUpdates; }

protected:
    void StatusTextChanged(const QString& aText) override;
    void ProgressChanged(int aMin, int aMax, int aPosition) override;
    void BusyStateChanged(TBusyState aState, TBusyState aPrevious) override;

private:
    QWidget* ControlOf(THintPlace aPlace) const;
    // Shows the reported status and progress now, or as soon as the interval allows.
    void ScheduleScreenUpdate();
    // Status, progress and the busy bar's frame, in one paint of the window.
    void UpdateScreen();
    // A frame of the busy bar may be painted: the screen's beat is due.
    bool BarFrameDue();

    QPointer<QStatusBar> FStatusBar;
    QPointer<QLabel> FStatusLabel;
    QPointer<QProgressBar> FProgress;
    QPointer<QAbstractButton> FAbort;
    QPointer<QWidget> FList;
    QPointer<QLabel> FDescription;
    THintWindow FHint;
    QTimer FHideHintTimer;
    QTimer FScreenTimer;
    QElapsedTimer FLastScreenUpdate;
    int FScreenUpdates = 0;
    bool FAbortClicked = false;
    bool FCursorSet = false;
};

} // namespace trawlex
