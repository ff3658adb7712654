#pragma once
// What the search run and the row commands need to tell the user: errors,
// warnings and questions. The main window implements it with message boxes
// that honour unattended mode; tests use a fake.

#include <exception>
#include <functional>

#include <QString>

namespace trawlex {

// The box's type: chooses icon and caption.
enum class TMsgDlgType { Warning, Error, Information, Confirmation };

// Buttons of a box, combined as a set.
enum TMsgDlgButton : unsigned {
    mbYes = 0x1,
    mbNo = 0x2,
    mbOK = 0x4,
    mbCancel = 0x8,
    mbAbort = 0x10,
    mbRetry = 0x20,
    mbIgnore = 0x40,
};
using TMsgDlgButtons = unsigned;

// The modal result of the button pressed.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
};

// The last error fields of the volume library's export table.
struct TLibraryErrorInfo {
    QString ErrorStr;
    QString SysErrorStr;
    int ErrorID = 0;
    int SysErrorID = 0;
};

// Reads the library's error fields; False when the library is not loaded or
// the fields cannot be read.
using TLibraryErrorSource = std::function<bool(TLibraryErrorInfo&)>;

class TMessageSink {
public:
    virtual ~TMessageSink() = default;

    // A question; the modal result of the button pressed, or UnattendedAnswer
    // when no one can be asked.
    virtual int AskUser(const QString& aMessage, TMsgDlgButtons aButtons, int aUnattendedAnswer,
                        TMsgDlgType aType, int aHelpContext) = 0;
    // An error; with an exception its message follows the text after ": ".
    virtual void ShowError(const QString& aText, const std::exception* aError = nullptr) = 0;
    // An error with the volume library's own error details appended.
    virtual void ShowLibraryError(const QString& aText) = 0;
    virtual void ShowWarning(const QString& aText) = 0;
    // Prefix + " - " + Text (only the text when the prefix is empty).
    virtual void ShowPrefixedWarning(const QString& aPrefix, const QString& aText) = 0;
    // Something the job worked around or cut short (a search path or a
    // folder that could not be read, an aborted search). No box: the window
    // shows what it needs in its status line and hint; when no one watches
    // it leaves one line on standard error, and with aFailure the run ends as
    // failed (exit code -1).
    virtual void ShowNotice(const QString& aText, bool aFailure) {
        (void)aText;
        (void)aFailure;
    }
    // A plain box, shown in every mode (no unattended answer): without anyone
    // to see it, it takes aDefaultResult. By default a question.
    virtual int ShowMessageBox(const QString& aMessage, TMsgDlgType aType, TMsgDlgButtons aButtons,
                               int aDefaultResult, int aHelpContext) {
        return AskUser(aMessage, aButtons, aDefaultResult, aType, aHelpContext);
    }
};

} // namespace trawlex
