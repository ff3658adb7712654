/*
 * Runs test bodies in a forked child that reports lines through a pipe, and gives such a child a
 * private mount namespace or an unprivileged user. RunInChild reads the pipe to its end before
 * waiting, so a child writing more than the pipe holds cannot block; exit code NotSetUp tells the
 * parent that the body could not set up, any other failure fails the test. EnterMountNamespace and
 * BecomeUnprivileged change the calling process and are meant for the child's body.
 */
#include "common/ChildProcess.h"

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QByteArray>

namespace trawlex::test {

namespace {

// The exit code of a child whose body returned False, told apart from 0 and from any other exit.
constexpr int NotSetUp = 77;

bool WriteText(const char* path, const QByteArray& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t n = write(fd, text.constData(), size_t(text.size()));
    close(fd);
    return n == ssize_t(text.size());
}

} // namespace

std::optional<QStringList> RunInChild(const std::function<bool(QStringList& lines)>& body) {
    int fds[2];
    if (pipe(fds) != 0)
        return std::nullopt;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        close(fds[0]);
        QStringList lines;
        const bool ok = body(lines);
        const QByteArray text = lines.join(u'\n').toUtf8();
        // Writes may be partial, so each continues where the last stopped; an error ends the loop
        // and the parent keeps what arrived.
        for (qsizetype done = 0; done < text.size();) {
            const ssize_t n = write(fds[1], text.constData() + done, size_t(text.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        close(fds[1]);
        _exit(ok ? 0 : NotSetUp); // no exit handlers: they belong to the parent
    }
    // The parent closes its write end, so read sees end of file once the child has closed its own.
    close(fds[1]);
    QByteArray text;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    close(fds[0]);
    int status = 0;
    // The wait is retried when a signal interrupts it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == NotSetUp)
        return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the child process failed (status " << status << ")";
        return std::nullopt;
    }
    return QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts);
}

bool EnterMountNamespace() {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (uid == 0) {
        if (unshare(CLONE_NEWNS) != 0)
            return false;
    } else {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        // setgroups must be denied before a process without privilege may write gid_map.
        WriteText("/proc/self/setgroups", "deny");
        // Maps only the caller's own user and group to root inside the namespace.
        if (!WriteText("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") ||
            !WriteText("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1"))
            return false;
    }
    // Mounts are shared with the rest of the system by default: make them private first.
    return mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool BecomeUnprivileged() {
    if (geteuid() != 0)
        return true;
    // Groups first, then the group, then the user: after setresuid the process could no longer
    // change its groups.
    return setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 &&
           setresuid(65534, 65534, 65534) == 0;
}

bool CanBecomeUnprivileged() {
    // Probed once per test process, in a child, so the test runner keeps its own user.
    static const bool can = RunInChild([](QStringList&) { return BecomeUnprivileged(); }).has_value();
    return can;
}

} // namespace trawlex::test
