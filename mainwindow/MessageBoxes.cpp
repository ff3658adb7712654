#include "mainwindow/MessageBoxes.h"

#include <cstdio>

#include <QGuiApplication>
#include <QKeySequence>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>

#include "core/HelpContexts.h"
#include "search/TextWrap.h"

namespace trawlex {

namespace {

const QString LineBreak = QStringLiteral("\r\n");

QString Caption(TMsgDlgType type) {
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
    return QString();
}

QMessageBox::Icon IconOf(TMsgDlgType type) {
    switch (type) {
    case TMsgDlgType::Warning:
        return QMessageBox::Warning;
    case TMsgDlgType::Error:
        return QMessageBox::Critical;
    case TMsgDlgType::Information:
        return QMessageBox::Information;
    case TMsgDlgType::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

struct TButtonMap {
    TMsgDlgButton Button;
    QMessageBox::StandardButton Standard;
    int Result;
    const char* Name;
};

// In the order the boxes show them.
const TButtonMap ButtonMaps[] = {
    {mbYes, QMessageBox::Yes, mrYes, "Yes"},
    {mbNo, QMessageBox::No, mrNo, "No"},
    {mbOK, QMessageBox::Ok, mrOk, "OK"},
    {mbCancel, QMessageBox::Cancel, mrCancel, "Cancel"},
    {mbAbort, QMessageBox::Abort, mrAbort, "Abort"},
    {mbRetry, QMessageBox::Retry, mrRetry, "Retry"},
    {mbIgnore, QMessageBox::Ignore, mrIgnore, "Ignore"},
};

QString ResultName(int result) {
    for (const TButtonMap& map : ButtonMaps)
        if (map.Result == result)
            return QString::fromLatin1(map.Name);
    return QString::number(result);
}

// One line on standard error for a box that no one can see.
void WriteUnseenLine(TMsgDlgType type, const QString& message, const QString& answer = QString()) {
    QString line = Caption(type) + QStringLiteral(": ") + OneLine(message);
    if (!answer.isEmpty())
        line += QStringLiteral(" [") + answer + u']';
    const QByteArray bytes = line.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
}

} // namespace

bool DisplayAvailable() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return false;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

int ProcessExitStatus(int exitCode) {
    if (exitCode < 0)
        return 255;
    return exitCode < 254 ? exitCode : 254;
}

QString BuildLibraryErrorMessage(const QString& aText, const TLibraryErrorSource& aSource) {
    if (!aSource)
        return aText;
    try {
        TLibraryErrorInfo info;
        if (!aSource(info))
            return aText;
        if (info.ErrorID == 0 && info.SysErrorID == 0)
            return aText;
        QString errorStr = info.ErrorStr;
        QString sysErrorStr = info.SysErrorStr;
        errorStr.replace(LineBreak, QStringLiteral(" "));
        sysErrorStr.replace(LineBreak, QStringLiteral(" "));
        return aText + LineBreak + LineBreak + QStringLiteral("%1 (%2)").arg(errorStr).arg(info.ErrorID) +
               LineBreak + QStringLiteral("%1 (%2)").arg(sysErrorStr).arg(info.SysErrorID);
    } catch (...) {
        // Reading the library's fields failed: the plain text will do.
        return aText;
    }
}

bool TMessageBoxes::HasDisplay() const {
    return FHasDisplay ? FHasDisplay() : DisplayAvailable();
}

int TMessageBoxes::AskUser(const QString& aMessage, TMsgDlgButtons aButtons, int aUnattendedAnswer,
                           TMsgDlgType aType, int aHelpContext) {
    if (FUnattended || !HasDisplay()) {
        WriteUnseenLine(aType, aMessage, ResultName(aUnattendedAnswer));
        return aUnattendedAnswer;
    }
    if (FCloseHelp)
        FCloseHelp();
    return ShowBox(aMessage, aType, aButtons, aHelpContext);
}

void TMessageBoxes::ShowError(const QString& aText, const std::exception* aError) {
    QString message = aText;
    if (aError)
        message += QStringLiteral(": ") + QString::fromUtf8(aError->what());
    Report(message, TMsgDlgType::Error, 0);
}

void TMessageBoxes::ShowLibraryError(const QString& aText) {
    Report(BuildLibraryErrorMessage(aText, FLibraryErrorSource), TMsgDlgType::Error, 0);
}

void TMessageBoxes::ShowWarning(const QString& aText) {
    QString message = aText;
    message.replace(LineBreak, QStringLiteral(" - "));
    Report(message, TMsgDlgType::Warning, HelpContextWarning);
}

void TMessageBoxes::ShowPrefixedWarning(const QString& aPrefix, const QString& aText) {
    QString message = aPrefix.isEmpty() ? aText : aPrefix + QStringLiteral(" - ") + aText;
    message.replace(LineBreak, QStringLiteral(" - "));
    Report(message, TMsgDlgType::Warning, 0);
}

void TMessageBoxes::ShowNotice(const QString& aText, bool aFailure) {
    if (!FUnattended && HasDisplay())
        return; // the window shows it in its status line and hint
    if (aFailure)
        FExitCode = -1;
    WriteUnseenLine(aFailure ? TMsgDlgType::Error : TMsgDlgType::Warning, aText);
}

int TMessageBoxes::ShowMessageBox(const QString& aMessage, TMsgDlgType aType, TMsgDlgButtons aButtons,
                                  int aDefaultResult, int aHelpContext) {
    if (!HasDisplay()) {
        WriteUnseenLine(aType, aMessage, ResultName(aDefaultResult));
        return aDefaultResult;
    }
    return ShowBox(aMessage, aType, aButtons, aHelpContext);
}

void TMessageBoxes::Report(const QString& aMessage, TMsgDlgType aType, int aHelpContext) {
    // No one sees a box: the line is the only trace a script or a log keeps.
    if (FUnattended || !HasDisplay()) {
        FExitCode = -1;
        WriteUnseenLine(aType, aMessage);
        return;
    }
    ShowBox(aMessage, aType, mbOK, aHelpContext);
}

int TMessageBoxes::ShowBox(const QString& aMessage, TMsgDlgType aType, TMsgDlgButtons aButtons,
                           int aHelpContext) {
    QString text = aMessage;
    text.replace(LineBreak, QStringLiteral("\n"));
    // No parent: the box stands centred on the screen.
    QMessageBox box(IconOf(aType), Caption(aType), text);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    QMessageBox::StandardButtons standard;
    for (const TButtonMap& map : ButtonMaps)
        if (aButtons & map.Button)
            standard |= map.Standard;
    if (!standard)
        standard = QMessageBox::Ok;
    box.setStandardButtons(standard);
    // Default OK, else Yes, else Retry; Escape gives Cancel, else No, else OK.
    for (QMessageBox::StandardButton candidate : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::Retry})
        if (standard & candidate) {
            box.setDefaultButton(candidate);
            break;
        }
    for (QMessageBox::StandardButton candidate : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok})
        if (standard & candidate) {
            box.setEscapeButton(candidate);
            break;
        }
    if (aHelpContext != 0 && FShowHelp) {
        auto* help = new QShortcut(QKeySequence::HelpContents, &box);
        QObject::connect(help, &QShortcut::activated, &box,
                         [this, aHelpContext] { FShowHelp(aHelpContext); });
    }
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    const QMessageBox::StandardButton pressed = clicked ? box.standardButton(clicked) : QMessageBox::NoButton;
    for (const TButtonMap& map : ButtonMaps)
        if (map.Standard == pressed)
            return map.Result;
    return mrCancel;
}

} // namespace trawlex
