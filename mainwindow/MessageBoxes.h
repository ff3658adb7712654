#pragma once
// The main window's errors, warnings and questions. One place decides what
// happens when no one can answer: in unattended mode nothing is shown,
// errors and warnings set the exit code to -1 and questions take the
// caller's fixed answer. Without a display no box may block either: every
// box takes its unattended answer. Either way each message leaves one line
// on standard error, so an unattended failure is never silent.

#include <functional>

#include <QString>

#include "search/MessageSink.h"

namespace trawlex {

// True when boxes can be shown: a GUI application on a real display (not
// the offscreen or minimal platform, and on X11/Wayland systems DISPLAY or
// WAYLAND_DISPLAY set).
bool DisplayAvailable();

// The 8-bit process exit status of an exit code: -1 (and any negative code)
// gives 255, a row count the smaller of the count and 254, so that a large
// count never reads as "nothing found" or as the error status.
int ProcessExitStatus(int exitCode);

// The library error message: the text, then the library's and the system's
// error with their numbers when either number is set; the text alone when
// both are 0 or the fields cannot be read.
QString BuildLibraryErrorMessage(const QString& aText, const TLibraryErrorSource& aSource);

class TMessageBoxes : public TMessageSink {
public:
    TMessageBoxes() = default;

    // Once on, unattended mode stays on for the rest of the process.
    bool Unattended() const { return FUnattended; }
    void SetUnattended() { FUnattended = true; }

    // The process exit code: 0 from the start; errors and warnings without
    // anyone to see them make it -1.
    int ExitCode() const { return FExitCode; }
    void SetExitCode(int aCode) { FExitCode = aCode; }

    // Whether boxes can be shown; by default DisplayAvailable() at each box.
    void SetDisplayOverride(std::function<bool()> aHasDisplay) { FHasDisplay = std::move(aHasDisplay); }
    // Closes every open help window (before a question).
    void SetCloseHelp(std::function<void()> aCloseHelp) { FCloseHelp = std::move(aCloseHelp); }
    // Shows the help topic of a context (F1 in a box with a help context).
    void SetShowHelp(std::function<void(int)> aShowHelp) { FShowHelp = std::move(aShowHelp); }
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

private:
    bool HasDisplay() const;
    // An error or warning box, or the exit code and a line when no one sees it.
    void Report(const QString& aMessage, TMsgDlgType aType, int aHelpContext);
    int ShowBox(const QString& aMessage, TMsgDlgType aType, TMsgDlgButtons aButtons, int aHelpContext);

    bool FUnattended = false;
    int FExitCode = 0;
    std::function<bool()> FHasDisplay;
    std::function<void()> FCloseHelp;
    std::function<void(int)> FShowHelp;
    TLibraryErrorSource FLibraryErrorSource;
};

} // namespace trawlex
