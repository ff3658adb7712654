/*
 * Each message either goes to a box through ShowBox or, when no one can see one, becomes a single
 * UTF-8 line on standard error through WriteUnseenLine. That line starts with the caption and ends
 * with any fixed answer in brackets. Errors and warnings that no one sees go through Report, which
 * sets FExitCode to -1. Unanswered questions return the caller's fixed answer and leave the exit
 * code alone. AskUser and Report check both FUnattended and HasDisplay(), but ShowMessageBox
 * checks only HasDisplay(), so its box still appears in unattended mode when a display exists.
 */
#include "search/ConsoleMessages.h"

#include <cstdio>

#include "core/HelpContexts.h"
#include "platform/PathCodec.h"
#include "search/TextWrap.h"

namespace trawlex {

namespace {

// CR LF is matched as a pair by every replace below; a lone CR or LF inside a message is left as
// it is by those replaces.
const QString LineBreak = QStringLiteral("\r\n");

} // namespace

QString MessageCaption(TMsgDlgType type) {
    switch (type) {
    case TMsgDlgType::Warning:
        return QStringLiteral("Warning");
    case TMsgDlgType::Error:
        return QStringLiteral("Error");
    case TMsgDlgType::Information:
        return QStringLiteral("Information");
    case TMsgDlgType::Confirmation:
        return QStringLiteral("Confirm");
    }
    // Reached only for a value outside the four enumerators; the unseen line then starts with just
    // ": ".
    return QString();
}

namespace {

QString ResultName(int result) {
    switch (result) {
    case mrYes:
        return QStringLiteral("Yes");
    case mrNo:
        return QStringLiteral("No");
    case mrOk:
        return QStringLiteral("OK");
    case mrCancel:
        return QStringLiteral("Cancel");
    case mrAbort:
        return QStringLiteral("Abort");
    case mrRetry:
        return QStringLiteral("Retry");
    case mrIgnore:
        return QStringLiteral("Ignore");
    default:
        // A result with no name is written as its number, e.g. 42 gives the suffix " [42]".
        return QString::number(result);
    }
}

// One line on standard error for a box that no one can see.
void WriteUnseenLine(TMsgDlgType type, const QString& message, const QString& answer = QString()) {
    QString line = MessageCaption(type) + QStringLiteral(": ") + OneLine(message);
    if (!answer.isEmpty())
        line += QStringLiteral(" [") + answer + u']';
    // A byte of a name that is not UTF-8 shows as U+FFFD (as in the CSV
    // export), never as a "?" that a name can hold itself.
    ReplaceUnpairedSurrogates(line);
    const QByteArray bytes = line.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
}

} // namespace

// -1 gives 255, 0 stays 0, 253 stays 253, and 300 becomes 254, so a success count can never
// collide with the 255 error status.
int ProcessExitStatus(int exitCode) {
    if (exitCode < 0)
        return 255;
    return exitCode < 254 ? exitCode : 254;
}

QString BuildLibraryErrorMessage(const QString& aText, const TLibraryErrorSource& aSource) {
    // With no source set, there are no library fields to read and the text stands alone.
    if (!aSource)
        return aText;
    try {
        TLibraryErrorInfo info;
        if (!aSource(info))
            return aText;
        // Both numbers 0 means the library reports no error, so nothing is appended.
        if (info.ErrorID == 0 && info.SysErrorID == 0)
            return aText;
        QString errorStr = info.ErrorStr;
        QString sysErrorStr = info.SysErrorStr;
        // The library's own CR LF breaks become spaces, so each error keeps to one line of the
        // message.
        errorStr.replace(LineBreak, QStringLiteral(" "));
        sysErrorStr.replace(LineBreak, QStringLiteral(" "));
        // For "Open failed" with ErrorID 5 and SysErrorID 2, this gives "Open failed", a blank
        // line, then "<error> (5)" and "<system error> (2)" on their own lines.
        return aText + LineBreak + LineBreak + QStringLiteral("%1 (%2)").arg(errorStr).arg(info.ErrorID) +
               LineBreak + QStringLiteral("%1 (%2)").arg(sysErrorStr).arg(info.SysErrorID);
    } catch (...) {
        // Reading the library's fields failed: the plain text will do.
        return aText;
    }
}

int TConsoleMessages::AskUser(const QString& aMessage, TMsgDlgButtons aButtons, int aUnattendedAnswer,
                              TMsgDlgType aType, int aHelpContext) {
    // A question that no one can answer returns the fixed answer and, unlike Report, leaves the
    // exit code as it is.
    if (FUnattended || !HasDisplay()) {
        WriteUnseenLine(aType, aMessage, ResultName(aUnattendedAnswer));
        return aUnattendedAnswer;
    }
    return ShowBox(aMessage, aType, aButtons, aHelpContext, true);
}

void TConsoleMessages::ShowError(const QString& aText, const std::exception* aError) {
    QString message = aText;
    if (aError)
        message += QStringLiteral(": ") + QString::fromUtf8(aError->what());
    Report(message, TMsgDlgType::Error, 0);
}

void TConsoleMessages::ShowLibraryError(const QString& aText) {
    Report(BuildLibraryErrorMessage(aText, FLibraryErrorSource), TMsgDlgType::Error, 0);
}

void TConsoleMessages::ShowWarning(const QString& aText) {
    QString message = aText;
    // A multi-line warning is joined with " - " so it still fits one line in a box caption or on
    // standard error.
    message.replace(LineBreak, QStringLiteral(" - "));
    Report(message, TMsgDlgType::Warning, HelpContextWarning);
}

void TConsoleMessages::ShowPrefixedWarning(const QString& aPrefix, const QString& aText) {
    // An empty prefix adds no leading " - ".
    QString message = aPrefix.isEmpty() ? aText : aPrefix + QStringLiteral(" - ") + aText;
    message.replace(LineBreak, QStringLiteral(" - "));
    Report(message, TMsgDlgType::Warning, 0);
}

void TConsoleMessages::ShowNotice(const QString& aText, bool aFailure) {
    if (!FUnattended && HasDisplay())
        return; // the window shows it in its status line and hint
    // Only a failure notice sets the exit code; a plain notice just leaves its line, marked as a
    // warning.
    if (aFailure)
        FExitCode = -1;
    WriteUnseenLine(aFailure ? TMsgDlgType::Error : TMsgDlgType::Warning, aText);
}

int TConsoleMessages::ShowMessageBox(const QString& aMessage, TMsgDlgType aType, TMsgDlgButtons aButtons,
                                     int aDefaultResult, int aHelpContext) {
    // FUnattended is not checked here, so with a display the box is shown even in unattended mode.
    if (!HasDisplay()) {
        WriteUnseenLine(aType, aMessage, ResultName(aDefaultResult));
        return aDefaultResult;
    }
    return ShowBox(aMessage, aType, aButtons, aHelpContext, false);
}

// The methods above call this only after HasDisplay() has answered true, which the base class
// never does.
int TConsoleMessages::ShowBox(const QString& aMessage, TMsgDlgType aType, TMsgDlgButtons aButtons,
                              int aHelpContext, bool aQuestion) {
    (void)aMessage;
    (void)aType;
    (void)aButtons;
    (void)aHelpContext;
    (void)aQuestion;
    return mrCancel;
}

void TConsoleMessages::Report(const QString& aMessage, TMsgDlgType aType, int aHelpContext) {
    // No one sees a box: the line is the only trace a script or a log keeps.
    if (FUnattended || !HasDisplay()) {
        // The exit code is set before the line is written, so the failure is recorded even if
        // writing fails.
        FExitCode = -1;
        WriteUnseenLine(aType, aMessage);
        return;
    }
    // The pressed button's result is ignored, since only OK is offered.
    ShowBox(aMessage, aType, mbOK, aHelpContext, false);
}

} // namespace trawlex
