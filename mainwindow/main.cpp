// Trawlex: a desktop file search. The program body: the running-copy lock;
// a search that ends by itself with no display to show a window on runs as
// a plain driver under a QCoreApplication, creating no widget; otherwise the
// application with its look, the main window created hidden (its deferred
// start-up shows it or runs the command line), the message loop, and the
// exit status.
#include <cstdio>

#include <QApplication>
#include <QCoreApplication>
#include <QStyle>
#include <QStyleFactory>

#include "mainwindow/MainWindow.h"
#include "mainwindow/unattended/UnattendedRun.h"
#include "platform/PathCodec.h"
#include "platform/ProcessSession.h"

namespace {

// The offscreen platform's notes about window features it lacks are no news
// to anyone running without a display.
void FilterQtMessages(QtMsgType aType, const QMessageLogContext& aContext, const QString& aMessage) {
    if (aType == QtWarningMsg &&
        (aMessage.startsWith(QLatin1String("This plugin does not support")) ||
         aMessage.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))))
        return;
    const QByteArray text = qFormatLogMessage(aType, aContext, aMessage).toLocal8Bit();
    std::fprintf(stderr, "%s\n", text.constData());
}

} // namespace

int main(int argc, char** argv) {
    using namespace trawlex;
    // A termination request from the first moment on ends the run as a
    // failed one (255), never unnoticed: start-up takes a while.
    CatchTerminationSignals();
    // The parameters exactly as the system split them, names of any bytes
    // kept; Qt sees none of them, so no option of ours is taken for its own.
    QStringList params;
    for (int i = 1; i < argc; ++i)
        params.append(DecodeFileName(QByteArray(argv[i])));

    const bool noDisplay = qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    IgnoreFileSizeSignal();
    IgnoreBrokenPipeSignal();
    qInstallMessageHandler(FilterQtMessages);

    TInstanceLock running;
    running.Acquire(SProgramTitle); // a second copy runs all the same

    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    // A search from a terminal or a scheduled job that ends by itself, with
    // no window to show it in: no widget, no platform plug-in.
    if (noDisplay && TUnattendedRun::Unattended(params)) {
        QCoreApplication app(qtArgc, qtArgv);
        QCoreApplication::setApplicationName(SProgramTitle);
        TUnattendedRun run(params);
        TTerminationSignals terminations;
        QObject::connect(&terminations, &TTerminationSignals::TerminationRequested, &app,
                         [&run] { run.RequestClose(); });
        return run.Execute();
    }

    // Without a display the same program runs on the offscreen platform, so
    // an unattended search from a terminal or a scheduled job needs no desktop.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && noDisplay)
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(qtArgc, qtArgv);
    QApplication::setApplicationName(SProgramTitle);
    QApplication::setApplicationDisplayName(SProgramTitle);
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(fusion);
        QApplication::setPalette(fusion->standardPalette());
    }

    TfrmMain frmMain(params);
    TTerminationSignals terminations;
    QObject::connect(&terminations, &TTerminationSignals::TerminationRequested, &frmMain,
                     &TfrmMain::RequestClose);
    // A session that ends closes the window as a close button does; the
    // session may always go on.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &frmMain,
                     [&frmMain](QSessionManager&) { frmMain.RequestClose(); });
    QObject::connect(&app, &QApplication::lastWindowClosed, &frmMain, [&frmMain] {
        if (frmMain.Closed())
            QCoreApplication::exit(frmMain.ExitStatus());
    });
    QApplication::setQuitOnLastWindowClosed(false);
    const int loopStatus = app.exec();
    (void)loopStatus;
    return frmMain.ExitStatus();
}
