// The tray program: an icon in the desktop's system tray whose menu starts a
// search or ends it. One runs per user; the program finds and closes it
// through the tray socket.
#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>

#include "mainwindow/tray/TrayChannel.h"
#include "mainwindow/tray/TrayMenu.h"
#include "mainwindow/tray/TrayServer.h"
#include "platform/Processes.h"
#include "platform/ProgramPath.h"

namespace {

// Flushed at once, so the line still appears when main returns right after it.
void Say(const QString& aText) {
    std::fprintf(stderr, "TrawlexTray: %s\n", aText.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(trawlex::TrayTitle);
    // The program has no window; the event loop runs until Quit or a close request calls quit.
    QApplication::setQuitOnLastWindowClosed(false);
    // Tests run it where no desktop shows a tray.
    const bool withoutIcon = qEnvironmentVariableIsSet("TRAWLEX_TRAY_WITHOUT_ICON");
    if (!withoutIcon && !QSystemTrayIcon::isSystemTrayAvailable()) {
        Say(QStringLiteral("this desktop shows no system tray, so there is nowhere to put the icon"));
        return 1;
    }
    trawlex::TTrayServer server;
    QString error;
    if (!server.Start(error)) {
        Say(error);
        // A failed Start still succeeds (0) when a tray program already answers on the socket;
        // this start's goal is then met. Any other failure gives 1.
        return trawlex::TrayProgramRuns() ? 0 : 1;
    }
    // Queued, so the server's read handler finishes its answer before the loop quits.
    QObject::connect(&server, &trawlex::TTrayServer::CloseRequested, &app, &QApplication::quit,
                     Qt::QueuedConnection);

    QMenu menu;
    trawlex::FillTrayMenu(
        menu,
        [] {
            // The search program is expected beside this one. A nonzero return is an errno value,
            // shown through strerror, and the tray keeps running.
            const QString program = trawlex::ProgramFolder() + QStringLiteral("/trawlex");
            if (const int error = trawlex::StartDetachedProcess(program, {QStringLiteral("-showsearch")}))
                Say(QStringLiteral("cannot start %1: %2")
                        .arg(program, QString::fromLocal8Bit(std::strerror(error))));
        },
        [] { QApplication::quit(); });
    // Declared after the menu, so it is destroyed first while its context menu still exists.
    QSystemTrayIcon icon;
    if (!withoutIcon) {
        icon.setIcon(QIcon::fromTheme(QStringLiteral("system-search"),
                                      app.style()->standardIcon(QStyle::SP_FileDialogContentsView)));
        icon.setToolTip(trawlex::TrayTitle);
        icon.setContextMenu(&menu);
        QObject::connect(&icon, &QSystemTrayIcon::activated, &menu,
                         [&](QSystemTrayIcon::ActivationReason aReason) {
                             // A plain click (Trigger) opens the same menu at the cursor; the
                             // context menu already covers the other button.
                             if (aReason == QSystemTrayIcon::Trigger)
                                 menu.popup(QCursor::pos());
                         });
        icon.show();
    }
    return app.exec();
}
