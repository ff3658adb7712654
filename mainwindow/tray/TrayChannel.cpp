#include "mainwindow/tray/TrayChannel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QLocalSocket>

namespace trawlex {

namespace {

// Sends a command and waits for the tray program's answer.
bool Tell(const QByteArray& aCommand, int aTimeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(TraySocketName());
    if (!socket.waitForConnected(aTimeoutMs))
        return false;
    socket.write(aCommand);
    if (!socket.waitForBytesWritten(aTimeoutMs))
        return false;
    QByteArray answer;
    while (!answer.endsWith('\n') && socket.waitForReadyRead(aTimeoutMs))
        answer += socket.readAll();
    return answer == TrayAnswer;
}

} // namespace

QString TraySocketName() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/'))
        return QString::fromLocal8Bit(runtime) + QStringLiteral("/trawlex-tray.socket");
    // A folder only this user may enter, so no one else can stand in for the tray program.
    const QString folder = QDir::tempPath() + QStringLiteral("/trawlex-tray-%1").arg(::getuid());
    const QByteArray name = QFile::encodeName(folder);
    ::mkdir(name.constData(), 0700);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 077) != 0)
        return QString();
    return folder + QStringLiteral("/tray.socket");
}

bool TrayProgramRuns(int aTimeoutMs) {
    return !TraySocketName().isEmpty() && Tell(TrayPingCommand, aTimeoutMs);
}

bool CloseTrayProgram(int aTimeoutMs) {
    return !TraySocketName().isEmpty() && Tell(TrayCloseCommand, aTimeoutMs);
}

} // namespace trawlex
