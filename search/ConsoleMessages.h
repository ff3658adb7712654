#pragma once
// Errors, warnings and questions when no one can answer: nothing is shown,
// errors and warnings set the exit code to -1 and questions take the
// caller's fixed answer, and every message leaves one line on standard error,
// so an unattended failure is never silent. The unattended command line uses
// it as it is; the main window's boxes build on it and show a box whenever
// someone can see one.

#include <QString>

#include "search/MessageSink.h"

namespace trawlex {

// The 8-bit process exit status of an exit code: -1 (and any negative code)
// gives 255, a row count the smaller of the count and 254, so that a large
// count never reads as "nothing found" or as the error status.
int ProcessExitStatus(int exitCode);

// The library error message: the text, then the library's and the system's
// error with their numbers when either number is set; the text alone when
// both are 0 or the fields cannot be read.
QString BuildLibraryErrorMessage(const QString& aText, const TLibraryErrorSource& aSource);

// The caption of a box of aType ("Error", "Warning", ...), also the start of its line.
QString MessageCaption(TMsgDlgType aType);

class TConsoleMessages : public TMessageSink {
public:
    // Once on, unattended mode stays on for the rest of the process.
    bool Unattended() const { return FUnattended; }
    void SetUnattended() { FUnattended = true; }

    // The process exit code: 0 from the start; errors and warnings without
    // anyone to see them make it -1.
    int ExitCode() const { return FExitCode; }
    void SetExitCode(int aCode) { FExitCode = aCode; }

    // Where ShowLibraryError reads the volume library's error fields.
    void SetLibraryErrorSource(TLibraryErrorSource aSource) { FLibraryErrorSource = std::move(aSource); }

    int AskUser(const QString& aMessage, TMsgDlgButtons aButtons, int aUnattendedAnswer, TMsgDlgType aType,
                int aHelpContext) override;
    void ShowError(const QString& aText, const std::exception* aError = nullptr) override;
    void ShowLibraryError(const QString& aText) override;
    void ShowWarning(const QString& aText) override;
    void ShowPrefixedWarning(const QString& aPrefix, const QString& aText) override;
    void ShowNotice(const QString& aText, bool aFailure) override;
    // A box shown directly, also in unattended mode (settings write test,
    // shortcut questions, update check): without a display it takes its
    // default result and leaves its line on standard error.
    int ShowMessageBox(const QString& aMessage, TMsgDlgType aType, TMsgDlgButtons aButtons,
                       int aDefaultResult, int aHelpContext) override;

protected:
    // Whether a box can be shown now; never without a window.
    virtual bool HasDisplay() const { return false; }
    // A box and the modal result of the button pressed; only asked when
    // HasDisplay() says yes. aQuestion: asked by AskUser.
    virtual int ShowBox(const QString& aMessage, TMsgDlgType aType, TMsgDlgButtons aButtons, int aHelpContext,
                        bool aQuestion);

private:
    // An error or warning box, or the exit code and a line when no one sees it.
    void Report(const QString& aMessage, TMsgDlgType aType, int aHelpContext);

    bool FUnattended = false;
    int FExitCode = 0;
    TLibraryErrorSource FLibraryErrorSource;
};

} // namespace trawlex
