#include "search/ConsoleProgressSink.h"

#include <QCoreApplication>

#include "search/TextWrap.h"

namespace trawlex {

namespace {

QString StateWord(TBusyState state) {
    switch (state) {
    case TBusyState::Idle:
        return QStringLiteral("Done");
    case TBusyState::Working:
        return QStringLiteral("Busy");
    case TBusyState::Abortable:
        return QStringLiteral("Busy (abortable)");
    case TBusyState::Searching:
        return QStringLiteral("Searching");
    case TBusyState::Locked:
        return QStringLiteral("Checking rows");
    }
    return QString();
}

} // namespace

void TConsoleProgressSink::ShowHint(const QString& aText, THintPlace aPlace, int aHideAfterMs) {
    (void)aHideAfterMs;
    if (aPlace == THintPlace::ResultList)
        WriteLine(aText);
}

void TConsoleProgressSink::SetDescription(const QString& aCaption, const QString& aWrapped) {
    // The panel belongs to the window; a terminal has the command line it typed.
    (void)aCaption;
    (void)aWrapped;
}

bool TConsoleProgressSink::ProcessMessages() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    return false;
}

void TConsoleProgressSink::BusyStateChanged(TBusyState aState, TBusyState aPrevious) {
    (void)aPrevious;
    // A job's last status text is its outcome (a search's summary); when a job
    // starts, the text is still the previous job's.
    const QString status = aState == TBusyState::Idle ? StatusText() : QString();
    WriteLine(status.isEmpty() ? StateWord(aState) : StateWord(aState) + QStringLiteral(": ") + status);
}

void TConsoleProgressSink::WriteLine(const QString& aText) {
    if (FMode == TMode::Quiet || !FOut)
        return;
    // One line each, whatever the text holds, as the unseen message boxes write theirs.
    const QByteArray bytes = OneLine(aText).toUtf8();
    std::fprintf(FOut, "%s\n", bytes.constData());
    std::fflush(FOut);
}

} // namespace trawlex
