#include "platform/Processes.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include <QByteArray>
#include <QList>

#include "platform/PathCodec.h"

extern char** environ;

namespace trawlex {

namespace {

bool IsExecutableFile(const QByteArray& path) {
    struct stat st;
    return stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && access(path.constData(), X_OK) == 0;
}

// Writes all of Size bytes, also when interrupted; only async-signal-safe calls.
void WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        size -= size_t(n);
    }
}

} // namespace

QString FindProgramInPath(const QString& name) {
    QByteArray bytes;
    if (!EncodeFileName(name, bytes) || bytes.isEmpty())
        return QString();
    if (bytes.contains('/'))
        return IsExecutableFile(bytes) ? name : QString();
    QByteArray path = qgetenv("PATH");
    if (path.isEmpty())
        path = "/usr/local/bin:/usr/bin:/bin";
    for (QByteArray folder : path.split(':')) {
        if (!folder.startsWith('/'))
            continue; // relative entries would depend on the current folder
        while (folder.endsWith('/'))
            folder.chop(1);
        const QByteArray candidate = folder + '/' + bytes;
        if (IsExecutableFile(candidate))
            return DecodeFileName(candidate);
    }
    return QString();
}

int StartDetachedProcess(const QString& program, const QStringList& arguments) {
    // Everything the children need is prepared here: after fork only
    // async-signal-safe calls are made.
    QList<QByteArray> storage;
    QByteArray programBytes;
    if (!EncodeFileName(program, programBytes) || programBytes.isEmpty())
        return ENOENT;
    storage.append(programBytes);
    for (const QString& argument : arguments) {
        QByteArray bytes;
        if (!EncodeFileName(argument, bytes))
            return EINVAL;
        storage.append(bytes);
    }
    std::vector<char*> argv;
    for (QByteArray& bytes : storage)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);

    int errorPipe[2];
    if (pipe2(errorPipe, O_CLOEXEC) != 0)
        return errno;
    const pid_t child = fork();
    if (child < 0) {
        const int err = errno;
        close(errorPipe[0]);
        close(errorPipe[1]);
        return err;
    }
    if (child == 0) {
        // The middle process ends at once, so the program is adopted by init
        // and never becomes a zombie of ours.
        close(errorPipe[0]);
        setsid();
        const pid_t grandchild = fork();
        if (grandchild < 0) {
            const int err = errno;
            WriteAll(errorPipe[1], &err, sizeof err);
            _exit(1);
        }
        if (grandchild == 0) {
            signal(SIGPIPE, SIG_DFL);
            execve(argv[0], argv.data(), environ);
            const int err = errno;
            WriteAll(errorPipe[1], &err, sizeof err);
            _exit(127);
        }
        _exit(0);
    }
    close(errorPipe[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes without data when the program was started (close on exec).
    int err = 0;
    ssize_t n;
    do {
        n = read(errorPipe[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    close(errorPipe[0]);
    return n == ssize_t(sizeof err) ? (err ? err : ECHILD) : 0;
}

} // namespace trawlex
