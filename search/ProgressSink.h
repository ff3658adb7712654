#pragma once
// How the engine's long jobs (the search run, the post-filter, hash and row
// passes, the export) report to whoever drives them: the status line, the
// progress range and position, the busy state, hints as text with the place
// they are about, the description panel, and the message pump, which also
// answers whether the user asked to abort. The engine deals in no screen
// geometry, cursors or widgets: the main window decides how each report
// shows, the unattended command line prints it or nothing, tests record it.
//
// The sink keeps what was reported (status text, progress, busy state), so
// every driver reads back the same values; a driver shows them by overriding
// the hooks. The abort flags and their test stay with the search run.

#include <QString>

namespace trawlex {

// What runs, as far as the user's controls are concerned.
enum class TBusyState {
    Idle,      // nothing runs
    Working,   // a job the user cannot abort (sorting, export, commands on rows): busy cursor
    Abortable, // a pass on rows the user may abort (hashes, tags, versions, quick refresh)
    Searching, // a search run: abortable, its progress shown and the result list locked
    Locked,    // rows are checked against the disk: the result list locked, nothing to abort
};

// What a hint is about; the driver decides where that is on the screen.
enum class THintPlace {
    AbortButton, // the Abort button
    ResultList,  // the result in the list
};

class TProgressSink {
public:
    virtual ~TProgressSink() = default;

    void SetStatusText(const QString& aText);
    const QString& StatusText() const { return FStatusText; }

    // The range and position behave as a progress bar's: the position always
    // lies within the range, and a range given backwards is empty at its minimum.
    void SetProgressRange(int aMin, int aMax);
    void SetProgressPosition(int aPosition);
    // One step forward (the export's row by row).
    void StepProgress();
    int ProgressMin() const { return FProgressMin; }
    int ProgressMax() const { return FProgressMax; }
    int ProgressPosition() const { return FProgressPosition; }

    void SetBusyState(TBusyState aState);
    TBusyState BusyState() const { return FBusyState; }
    // The Abort button is shown: a search or an abortable pass runs.
    bool AbortShown() const {
        return FBusyState == TBusyState::Abortable || FBusyState == TBusyState::Searching;
    }

    // A hint about aPlace. With aHideAfterMs above 0 it hides itself after that
    // long; with 0 it stays until HideHint or the next hint.
    virtual void ShowHint(const QString& aText, THintPlace aPlace, int aHideAfterMs) = 0;
    virtual void HideHint() = 0;

    // The search description panel: its caption and the caption wrapped for its tooltip.
    virtual void SetDescription(const QString& aCaption, const QString& aWrapped) = 0;

    // Lets queued events run (the Abort button and Esc among them). True when
    // the user asked to abort meanwhile; the caller records it.
    virtual bool ProcessMessages() = 0;

protected:
    // Called after every report, also one that changes nothing, except that
    // the busy state reports only changes.
    virtual void StatusTextChanged(const QString& aText) { (void)aText; }
    virtual void ProgressChanged(int aMin, int aMax, int aPosition) {
        (void)aMin;
        (void)aMax;
        (void)aPosition;
    }
    virtual void BusyStateChanged(TBusyState aState, TBusyState aPrevious) {
        (void)aState;
        (void)aPrevious;
    }

private:
    QString FStatusText;
    int FProgressMin = 0;
    int FProgressMax = 100;
    int FProgressPosition = 0;
    TBusyState FBusyState = TBusyState::Idle;
};

} // namespace trawlex
