/*
 * The client side of a local stream socket on which the tray program answers. TraySocketName picks
 * the socket path, and TrayProgramRuns and CloseTrayProgram each send one command through Tell.
 * Tell connects without blocking, sends the whole command, then reads an answer up to a newline.
 * The connect, the send and the read all share one deadline, and only an answer equal to
 * TrayAnswer counts as success.
 */
#include "mainwindow/tray/TrayChannel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QDeadlineTimer>
#include <QDir>

namespace trawlex {

namespace {

// Waits until the socket is ready for aEvents or the deadline passes.
bool WaitFor(int aSocket, short aEvents, const QDeadlineTimer& aDeadline) {
    pollfd entry{aSocket, aEvents, 0};
    int ready = 0;
    // poll is retried after a signal interrupts it; once the deadline has passed it waits 0 ms and
    // reports what is ready at once.
    do
        ready = ::poll(&entry, 1, int(aDeadline.remainingTime()));
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

// Sends a command and waits for the tray program's answer. A plain socket
// of the system's: the window then needs no network library at its start.
bool Tell(const QByteArray& aCommand, int aTimeoutMs) {
    const QByteArray path = QFile::encodeName(TraySocketName());
    sockaddr_un address{};
    // sun_path needs room for a terminating zero, which the zeroed address supplies.
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    // Non-blocking, so every wait goes through WaitFor and ends at the deadline.
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0)
        return false;
    // Closes the socket on every return below.
    struct TCloser {
        int Socket;
        ~TCloser() { ::close(Socket); }
    } closer{socket};
    const QDeadlineTimer deadline(aTimeoutMs);
    // A pending connect ends when the socket becomes writable, and SO_ERROR then tells whether it
    // succeeded.
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        if (errno != EAGAIN && errno != EINPROGRESS)
            return false;
        int error = 0;
        socklen_t length = sizeof(error);
        if (!WaitFor(socket, POLLOUT, deadline) ||
            ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return false;
    }
    // Partial writes are continued from where they stopped; MSG_NOSIGNAL turns a closed peer into
    // an error rather than SIGPIPE.
    for (qsizetype sent = 0; sent < aCommand.size();) {
        const ssize_t written =
            ::send(socket, aCommand.constData() + sent, std::size_t(aCommand.size() - sent), MSG_NOSIGNAL);
        if (written > 0)
            sent += written;
        else if (written < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        else if (!WaitFor(socket, POLLOUT, deadline))
            return false;
    }
    QByteArray answer;
    // Reading stops at a newline, at end of stream, on an error, at the deadline, or once the
    // answer is longer than TrayAnswer.
    while (!answer.endsWith('\n') && answer.size() <= TrayAnswer.size()) {
        char buffer[64];
        const ssize_t got = ::recv(socket, buffer, sizeof(buffer), 0);
        if (got > 0)
            answer.append(buffer, got);
        else if (got == 0 || (errno != EAGAIN && errno != EINTR))
            break;
        else if (!WaitFor(socket, POLLIN, deadline))
            break;
    }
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
