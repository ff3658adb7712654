#pragma once
// What the search run needs of the main window's controls: status bar,
// progress bar, Abort button, result list state, cursor, hint window and the
// message pump. The main window implements it; tests use a fake.

#include <QRect>
#include <QSize>
#include <QString>

namespace trawlex {

class TSearchUi {
public:
    virtual ~TSearchUi() = default;

    virtual void SetStatusText(const QString& aText) = 0;
    virtual void SetProgressPosition(int aPosition) = 0;
    virtual void SetProgressVisible(bool aVisible) = 0;
    virtual bool IsAbortVisible() const = 0;
    virtual void SetAbortVisible(bool aVisible) = 0;
    virtual void SetListEnabled(bool aEnabled) = 0;
    // The hourglass while True, the normal cursor again when False.
    virtual void SetBusyCursor(bool aBusy) = 0;
    // Lets queued window messages run (the Abort button and Esc among them).
    virtual void ProcessMessages() = 0;

    // Screen geometry the hints are placed by.
    virtual QRect AbortButtonScreenRect() const = 0;
    virtual QRect ListScreenRect() const = 0;
    // The size the hint window asks for the text within the screen width.
    virtual QSize HintSize(const QString& aText) const = 0;
    virtual void ShowHint(const QString& aText, const QRect& aScreenRect) = 0;
    // Sets the hide timer's interval and enables it; it hides the hint when it fires.
    virtual void StartHideHintTimer(int aIntervalMs) = 0;
    // Stops the hide timer and hides the hint window.
    virtual void HideHint() = 0;

    // The search description panel: its caption and its hint.
    virtual void SetDescription(const QString& aCaption, const QString& aHint) = 0;
};

} // namespace trawlex
