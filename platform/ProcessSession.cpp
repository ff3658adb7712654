#include "platform/ProcessSession.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QSocketNotifier>

#include "platform/PathCodec.h"

namespace trawlex {

namespace {

int SignalPipe[2] = {-1, -1};
const int TerminationSignalList[] = {SIGTERM, SIGHUP, SIGINT};

void OnTerminationSignal(int aSignal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(aSignal);
    [[maybe_unused]] const ssize_t n = ::write(SignalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TInstanceLock::~TInstanceLock() {
    Release();
}

bool TInstanceLock::Acquire(const QString& aName) {
    Release();
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::tempPath();
    const QByteArray file = EncodeFileName(folder + u'/' + aName + QStringLiteral("-") +
                                           QString::number(::getuid()) + QStringLiteral(".lock"));
    if (file.isEmpty())
        return false;
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    FFd = fd;
    return true;
}

void TInstanceLock::Release() {
    if (FFd < 0)
        return;
    ::flock(FFd, LOCK_UN);
    ::close(FFd);
    FFd = -1;
}

TTerminationSignals::TTerminationSignals(QObject* aParent) : QObject(aParent) {
    if (SignalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalPipe) != 0)
        return;
    ::fcntl(SignalPipe[1], F_SETFL, O_NONBLOCK);
    FNotifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TTerminationSignals::Read);
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : TerminationSignalList)
        ::sigaction(signal, &action, nullptr);
}

TTerminationSignals::~TTerminationSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : TerminationSignalList)
        ::sigaction(signal, &action, nullptr);
}

void TTerminationSignals::Read() {
    unsigned char byte = 0;
    if (::read(SignalPipe[0], &byte, 1) == 1)
        Q_EMIT TerminationRequested(int(byte));
}

bool IsUserAnAdmin() {
    return ::geteuid() == 0;
}

void IgnoreFileSizeSignal() {
    ::signal(SIGXFSZ, SIG_IGN);
}

} // namespace trawlex
