// The window's side of the program, loaded by main() only when a window may
// be shown: the application with its look, the main window created hidden
// (its deferred start-up shows it or runs the command line), the message
// loop, and the exit status.
#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QThreadPool>

#include "mainwindow/MainWindow.h"
#include "platform/ProcessSession.h"

extern "C" __attribute__((visibility("default"))) int TrawlexWindowMain(char* aProgram, const QStringList* aParams,
                                                                        int aAnotherCopy) {
    using namespace trawlex;
    // The termination requests are the program's own record, caught since
    // main() began: one that came before this module was loaded waits there
    // for the window's notifier.

    // Without a display the same program runs on the offscreen platform, so
    // a search from a terminal or a scheduled job needs no desktop.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    int qtArgc = 1;
    char* qtArgv[] = {aProgram, nullptr};
    QApplication app(qtArgc, qtArgv);
    QApplication::setApplicationName(SProgramTitle);
    QApplication::setApplicationDisplayName(SProgramTitle);
    // Qt splits a large fill over its global pool, one new thread per core
    // at the window's first paint, where page faults, not the fill, cost.
    // The program never uses that pool itself.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(fusion);
        QApplication::setPalette(fusion->standardPalette());
    }

    TfrmMain frmMain(*aParams);
    frmMain.SetAnotherCopyRunning(aAnotherCopy != 0);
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
