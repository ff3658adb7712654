#include "platform/ProcessSession.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QSocketNotifier>

#include "platform/PathCodec.h"

namespace trawlex {

namespace {

int SignalPipe[2] = {-1, -1};
const int TerminationSignalList[] = {SIGTERM, SIGHUP, SIGINT};
volatile sig_atomic_t FirstTerminationSignal = 0;

void OnTerminationSignal(int aSignal) {
    if (FirstTerminationSignal == 0)
        FirstTerminationSignal = aSignal;
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(aSignal);
    [[maybe_unused]] const ssize_t n = ::write(SignalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TInstanceLock::~TInstanceLock() {
    Release();
}

namespace {

// A folder only this user can reach: a folder (not a link to one) of the
// effective user, which no one else may enter or write.
bool IsPrivateFolder(const QByteArray& aPath) {
    struct stat st {};
    return ::lstat(aPath.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

} // namespace

QByteArray TInstanceLock::LockFolder(const QString& aName) {
    const QByteArray runtime = EncodeFileName(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && IsPrivateFolder(runtime))
        return runtime;
    // Without one, a folder of our own in the temporary folder, made private;
    // one that someone else made, or a link, is never used.
    const QByteArray own =
        EncodeFileName(QDir::tempPath() + u'/' + aName + u'-' + QString::number(::geteuid()));
    if (own.isEmpty())
        return QByteArray();
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST)
        return QByteArray();
    return IsPrivateFolder(own) ? own : QByteArray();
}

bool TInstanceLock::Acquire(const QString& aName) {
    Release();
    const QByteArray folder = LockFolder(aName);
    if (folder.isEmpty())
        return false;
    const QByteArray file =
        folder + '/' + EncodeFileName(aName) + '-' + QByteArray::number(::geteuid()) + ".lock";
    // Never through a link, never a file someone else owns or that is no
    // regular file: the lock must not create or touch anything elsewhere.
    const int fd =
        ::open(file.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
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

bool CatchTerminationSignals() {
    if (SignalPipe[0] >= 0)
        return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalPipe) != 0)
        return false;
    ::fcntl(SignalPipe[1], F_SETFL, O_NONBLOCK);
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : TerminationSignalList)
        ::sigaction(signal, &action, nullptr);
    return true;
}

int TerminationSignalReceived() {
    return FirstTerminationSignal;
}

QString TerminationSignalName(int aSignal) {
    switch (aSignal) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    case SIGINT:
        return QStringLiteral("SIGINT");
    default:
        return QStringLiteral("signal %1").arg(aSignal);
    }
}

TTerminationSignals::TTerminationSignals(QObject* aParent) : QObject(aParent) {
    if (!CatchTerminationSignals())
        return;
    // A signal caught before now waits in the pipe and is read at once.
    FNotifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TTerminationSignals::Read);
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

void IgnoreBrokenPipeSignal() {
    ::signal(SIGPIPE, SIG_IGN);
}

} // namespace trawlex
