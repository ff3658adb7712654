/*
 * Turns the program's message kinds and button sets into application-modal QMessageBox dialogs and
 * maps the pressed button back to a result code. ShowBox builds the box from the ButtonMaps table
 * and returns the mapped result. Optional callbacks close help windows before a question and show
 * a help topic on F1. HasDisplay asks the injected override when one is set, else
 * DisplayAvailable(), which the base class consults before it may show a box.
 */
#include "mainwindow/MessageBoxes.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>

namespace trawlex {

namespace {

// A type not listed falls through to NoIcon.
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

// Links one button flag, its Qt standard button and the result ShowBox returns for it.
struct TButtonMap {
    TMsgDlgButton Button;
    QMessageBox::StandardButton Standard;
    int Result;
};

// In the order the boxes show them.
const TButtonMap ButtonMaps[] = {
    {mbYes, QMessageBox::Yes, mrYes},
    {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},
    {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort},
    {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
};

} // namespace

bool DisplayAvailable() {
    // A console-only QCoreApplication, or no application at all, has no GUI to show boxes on.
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

bool TMessageBoxes::HasDisplay() const {
    return FHasDisplay ? FHasDisplay() : DisplayAvailable();
}

int TMessageBoxes::ShowBox(const QString& aMessage, TMsgDlgType aType, TMsgDlgButtons aButtons,
                           int aHelpContext, bool aQuestion) {
    // Help windows are closed only before a question, not before a plain message.
    if (aQuestion && FCloseHelp)
        FCloseHelp();
    QString text = aMessage;
    // CRLF becomes LF so Windows-style text does not show stray line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // No parent: the box stands centred on the screen.
    QMessageBox box(IconOf(aType), MessageCaption(aType), text);
    // Plain text, so any markup in a message is shown literally.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    QMessageBox::StandardButtons standard;
    for (const TButtonMap& map : ButtonMaps)
        if (aButtons & map.Button)
            standard |= map.Standard;
    // An empty button set still gets an OK button, so the box can be dismissed.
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
    // The F1 shortcut is parented to the box, so it is destroyed with it when ShowBox returns.
    if (aHelpContext != 0 && FShowHelp) {
        auto* help = new QShortcut(QKeySequence::HelpContents, &box);
        QObject::connect(help, &QShortcut::activated, &box,
                         [this, aHelpContext] { FShowHelp(aHelpContext); });
    }
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // A box closed without a button (its title bar close) has no clicked button; that maps to
    // NoButton, matches no entry, and gives mrCancel.
    const QMessageBox::StandardButton pressed = clicked ? box.standardButton(clicked) : QMessageBox::NoButton;
    for (const TButtonMap& map : ButtonMaps)
        if (map.Standard == pressed)
            return map.Result;
    return mrCancel;
}

} // namespace trawlex
