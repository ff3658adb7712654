// Trawlex: a desktop file search. The program body: the running-copy lock;
// a search that ends by itself with no display to show a window on runs as
// a plain driver under a QCoreApplication, creating no widget and loading no
// window library; every other start hands over to the window module beside
// the executable.
#include <dlfcn.h>

#include <cstdio>

#include <QCoreApplication>

#include "mainwindow/unattended/ProgramStart.h"
#include "mainwindow/unattended/UnattendedRun.h"
#include "platform/PathCodec.h"
#include "platform/ProcessSession.h"
#include "platform/ProgramPath.h"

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

// The window module's name beside the executable.
const QString WindowModule = QStringLiteral("libtrawlex_window.so");

// Loads the window module and runs the program with its window; 255 when the
// module cannot be loaded.
int RunWithWindow(char* aProgram, const QStringList& aParams, bool aAnotherCopy) {
    using namespace trawlex;
    const QString file = ProgramFolder() + u'/' + WindowModule;
    void* module = dlopen(EncodeFileName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    using TWindowMain = int (*)(char*, const QStringList*, int);
    auto* windowMain = module ? reinterpret_cast<TWindowMain>(dlsym(module, "TrawlexWindowMain")) : nullptr;
    if (!windowMain) {
        WriteProgramLine(QStringLiteral("cannot load the window module: ") + QString::fromLocal8Bit(dlerror()));
        return ProcessExitStatus(-1);
    }
    // The module stays loaded until the process ends: its objects live on in Qt's.
    return windowMain(aProgram, &aParams, aAnotherCopy ? 1 : 0);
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
    IgnoreFileSizeSignal();
    IgnoreBrokenPipeSignal();
    qInstallMessageHandler(FilterQtMessages);

    TInstanceLock running;
    running.Acquire(SProgramTitle); // a second copy runs all the same

    // A search from a terminal or a scheduled job that ends by itself, with
    // no window to show it in: no widget, no window system.
    const bool noDisplay = qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (noDisplay && !TUnattendedRun::Unattended(params)) {
        // A start that would wait for a user no one is there to be: it ends
        // at once, before anything is searched, read or written.
        TConsoleMessages messages;
        ReportCommandLineComplaints(params, messages);
        WriteProgramLine(NoDisplayReason(params));
        return ProcessExitStatus(-1);
    }
    if (noDisplay) {
        int qtArgc = 1;
        char* qtArgv[] = {argv[0], nullptr};
        QCoreApplication app(qtArgc, qtArgv);
        QCoreApplication::setApplicationName(SProgramTitle);
        TUnattendedRun run(params);
        TTerminationSignals terminations;
        QObject::connect(&terminations, &TTerminationSignals::TerminationRequested, &app,
                         [&run] { run.RequestClose(); });
        return run.Execute();
    }
    // Another copy holds the lock: this window opens a step away from that one.
    return RunWithWindow(argv[0], params, !running.Held());
}
