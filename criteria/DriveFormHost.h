#pragma once
// What the parts of the search window (drive and folder lists, criteria
// pages, result options) need of the window that holds them. The window
// implements it; each part's tests use a small fake.

#include <QString>

class QWidget;

namespace trawlex {

class TDriveFormHost {
public:
    virtual ~TDriveFormHost() = default;

    // The controls are being filled from the search record (the form's FInit).
    virtual bool Initializing() const = 0;
    // The easy layout is shown.
    virtual bool EasyMode() const = 0;
    // The user may read volumes directly (the form's IsAdmin).
    virtual bool IsAdmin() const = 0;
    // The script page's box is enabled and ticked.
    virtual bool ScriptFiltering() const = 0;
    // The content-search text as typed.
    virtual QString SearchText() const = 0;

    virtual void UpdateDescription() = 0;
    virtual void UpdateSlowdownWarning() = 0;
    virtual void UpdateSearchButton() = 0;

    // The form's own hint window.
    virtual void ShowHintAtCursor(const QString& aText) = 0;
    virtual void ShowHintAtControl(QWidget* aControl, const QString& aText) = 0;
    virtual void HideHint() = 0;

    // An error box with an OK button (answered unattended without a display).
    virtual void ShowErrorMessage(const QString& aText) = 0;
    // The help topic of a context, or the offer of the online help.
    virtual void ShowHelpContext(int aContext) = 0;
};

} // namespace trawlex
