#include "platform/FileReplacement.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QDir>
#include <QList>
#include <QRandomGenerator>

#include "platform/DirectoryListing.h"
#include "platform/PathCodec.h"
#include "platform/SystemErrors.h"

namespace trawlex {

namespace {

bool WriteAll(int fd, const char* data, qsizetype size) {
    qsizetype written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size_t(size - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        written += n;
    }
    return true;
}

// Our temporaries beside a file are named "." + the file's name (at most 160
// bytes of it) + TempMark + the writer's process id + "-" + a random part +
// ".tmp", so that nothing but a write of ours ever makes such a name.
const QByteArray TempMark = QByteArrayLiteral(".trawlex-save-");
constexpr int StaleTempSeconds = 3600;
// How long a FIFO or device is waited for between two tests of the stop.
constexpr long StreamWaitNs = 20 * 1000 * 1000;
// The file system of unnamed pipes.
constexpr long PipeFsMagic = 0x50495045;

QByteArray TempPrefix(const QByteArray& target) {
    const qsizetype slash = target.lastIndexOf('/');
    return '.' + target.mid(slash + 1).left(160) + TempMark;
}

// A new, empty temporary file in the target's folder, created with aMode
// (less the umask); -1 with errno set on failure.
int CreateTemporaryBeside(const QByteArray& target, QByteArray& tempName, mode_t aMode) {
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray() : target.left(slash + 1);
    const QByteArray prefix = folder + TempPrefix(target) + QByteArray::number(qint64(::getpid())) + '-';
    for (int attempt = 0; attempt < 100; ++attempt) {
        const quint64 r = QRandomGenerator::global()->generate64();
        tempName = prefix + QByteArray::number(r, 36) + ".tmp";
        const int fd =
            ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, aMode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Removes the temporaries that earlier writes of the target left behind (a
// crash between creating and renaming one): ours by name, regular files of
// this user, whose writer is gone or which are older than any write takes.
void RemoveStaleTemporaries(const QByteArray& target) {
    const QByteArray prefix = TempPrefix(target);
    const int dirFd = ::open(SplitFolderAndName(target).Folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(prefix) || !name.endsWith(".tmp"))
            continue;
        const QByteArray tail = name.mid(prefix.size());
        const qsizetype dash = tail.indexOf('-');
        bool isNumber = false;
        const qint64 pid = dash > 0 ? tail.left(dash).toLongLong(&isNumber) : 0;
        struct stat st {};
        if (!isNumber || pid <= 0 || ::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        const bool writerGone = pid != ::getpid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
        if (writerGone || now - st.st_mtime > StaleTempSeconds)
            ::unlinkat(dirFd, name.constData(), 0);
    }
    ::closedir(dir);
}

// The names in a list of extended attribute names as the system gives it.
QList<QByteArray> AttributeNames(const QByteArray& buffer) {
    QList<QByteArray> names;
    for (const QByteArray& name : buffer.split('\0'))
        if (!name.isEmpty())
            names.append(name);
    return names;
}

// The names of the extended attributes of Path (not followed), or of the
// open file Fd when Path is empty; False when they cannot be listed.
bool ListAttributes(const QByteArray& path, int fd, QList<QByteArray>& names) {
    names.clear();
    const auto list = [&](char* buffer, size_t size) {
        return path.isEmpty() ? ::flistxattr(fd, buffer, size) : ::llistxattr(path.constData(), buffer, size);
    };
    for (;;) {
        const ssize_t size = list(nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP; // a file system without them has none to keep
        if (size == 0)
            return true;
        QByteArray buffer(size, Qt::Uninitialized);
        const ssize_t got = list(buffer.data(), size_t(buffer.size()));
        if (got < 0 && errno == ERANGE)
            continue; // grew meanwhile
        if (got < 0)
            return false;
        buffer.truncate(got);
        names = AttributeNames(buffer);
        return true;
    }
}

// The value of the attribute Name of Path (not followed), or of the open file
// Fd when Path is empty.
bool AttributeValue(const QByteArray& path, int fd, const QByteArray& name, QByteArray& value) {
    const auto get = [&](void* buffer, size_t size) {
        return path.isEmpty() ? ::fgetxattr(fd, name.constData(), buffer, size)
                              : ::lgetxattr(path.constData(), name.constData(), buffer, size);
    };
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0)
            return false;
        value.resize(size);
        const ssize_t got = get(value.data(), size_t(value.size()));
        if (got >= 0) {
            value.truncate(got);
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    return false;
}

// Gives the open file Fd exactly the extended attributes (ACLs among them) of
// Path: those it has, with their values, and none that Path lacks (a folder's
// default ACL gives a new file one). False when that cannot be done.
bool CopyAttributes(const QByteArray& path, int fd) {
    QList<QByteArray> names;
    QList<QByteArray> present;
    if (!ListAttributes(path, fd, names) || !ListAttributes(QByteArray(), fd, present))
        return false;
    for (const QByteArray& name : present)
        if (!names.contains(name) && ::fremovexattr(fd, name.constData()) != 0)
            return false;
    for (const QByteArray& name : names) {
        QByteArray value;
        if (!AttributeValue(path, fd, name, value))
            return false;
        if (::fsetxattr(fd, name.constData(), value.constData(), size_t(value.size()), 0) == 0)
            continue;
        // Some may not be set by everybody (a security label), but the new
        // file may have the same one already.
        QByteArray own;
        if (!AttributeValue(QByteArray(), fd, name, own) || own != value)
            return false;
    }
    return true;
}

// An unnamed file that gathers the content to be written in place: in the
// target's folder when it takes one, else in the temporary folder.
int OpenUnnamedFile(const QByteArray& folder) {
    int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    const QByteArray temp = EncodeFileName(QDir::tempPath());
    fd = ::open(temp.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR))
        return fd;
    // A temporary folder whose file system has no unnamed files.
    QByteArray name = temp + "/.trawlex-spool-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(name.constData());
    return fd;
}

} // namespace

bool TFileReplacement::Fail(int aErr) {
    return Fail(ErrnoReason(aErr));
}

bool TFileReplacement::Fail(const QString& aText) {
    FError = aText;
    Abandon();
    return false;
}

bool TFileReplacement::Open(const QString& aFileName) {
    Abandon();
    FError.clear();
    FWritten = 0;
    FTarget = EncodeFileName(aFileName);
    if (FTarget.isEmpty())
        return Fail(ENOENT);
    struct stat st {};
    FExists = ::lstat(FTarget.constData(), &st) == 0;
    if (!FExists && errno != ENOENT)
        return Fail(errno);
    const bool streamsAllowed = FStreams == TStreams::WrittenDirectly;
    if (FExists && S_ISLNK(st.st_mode)) {
        // The file a link points to is updated, the link stays; a link to
        // nothing or to anything but a regular file is left as it is.
        if (::stat(FTarget.constData(), &st) != 0)
            return Fail(QStringLiteral("the symbolic link points to nothing (") + ErrnoReason(errno) + u')');
        if (S_ISREG(st.st_mode)) {
            char* resolved = ::realpath(FTarget.constData(), nullptr);
            if (!resolved)
                return Fail(errno);
            FTarget = resolved;
            ::free(resolved);
            if (::lstat(FTarget.constData(), &st) != 0)
                return Fail(errno);
        }
    }
    if (FExists && streamsAllowed && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
        // Written as it is, never created and never replaced; the entry must
        // still be the one looked at when it is open.
        FMode = TMode::Direct;
        return OpenStream(st.st_dev, st.st_ino);
    }
    if (FExists && S_ISDIR(st.st_mode))
        return Fail(EISDIR);
    if (FExists && !S_ISREG(st.st_mode))
        return Fail(QStringLiteral("not a regular file, so it is not replaced"));
    if (FExists) {
        // The rename would replace a write-protected file as well; a file the
        // user may not write stays as it is, as with a write in place.
        if (::faccessat(AT_FDCWD, FTarget.constData(), W_OK, AT_EACCESS) != 0)
            return Fail(errno);
        FOldMode = st.st_mode;
        FOldUid = st.st_uid;
        FOldGid = st.st_gid;
        FOldDev = st.st_dev;
        FOldIno = st.st_ino;
        // A file with more than one name is written in place: a new file
        // would split it from its other names.
        if (st.st_nlink > 1)
            return OpenSpool();
    }
    return OpenRename(FExists);
}

// A FIFO or device is opened and written without blocking, so that a stop
// is heard while it waits for a reader or for room (a signal alone would not
// interrupt the wait: the program's handlers restart calls).
bool TFileReplacement::OpenStream(unsigned long long aDev, unsigned long long aIno) {
    for (;;) {
        FFd = ::open(FTarget.constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (FFd >= 0)
            break;
        // ENXIO: no reader. An unnamed pipe (standard output) never gets
        // one: opened as it is, its write fails with EPIPE. A named FIFO is
        // waited for.
        struct statfs fs {};
        if (errno == ENXIO && ::statfs(FTarget.constData(), &fs) == 0 && fs.f_type == PipeFsMagic) {
            FFd = ::open(FTarget.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (FFd < 0)
                return Fail(errno);
            ::fcntl(FFd, F_SETFL, ::fcntl(FFd, F_GETFL) | O_NONBLOCK);
            break;
        }
        if (errno != ENXIO && errno != EINTR)
            return Fail(errno);
        if (FStop && FStop())
            return Fail(EINTR);
        const timespec pause{0, StreamWaitNs};
        ::nanosleep(&pause, nullptr);
    }
    struct stat opened {};
    if (::fstat(FFd, &opened) != 0 || opened.st_dev != aDev || opened.st_ino != aIno)
        return Fail(QStringLiteral("the file was replaced while it was opened"));
    return true;
}

bool TFileReplacement::WriteStream(const char* aData, qsizetype aSize) {
    qsizetype written = 0;
    while (written < aSize) {
        const ssize_t n = ::write(FFd, aData + written, size_t(aSize - written));
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return Fail(errno);
        if (n == 0)
            return Fail(EIO);
        if (FStop && FStop())
            return Fail(EINTR);
        pollfd room{FFd, POLLOUT, 0};
        ::poll(&room, 1, StreamWaitNs / 1000000);
    }
    return true;
}

bool TFileReplacement::OpenRename(bool aExists) {
    FMode = TMode::Rename;
    RemoveStaleTemporaries(FTarget);
    // Over an existing file, no one but the owner may open the temporary
    // until it has the old file's owner and mode, which it gets before its
    // first byte: a private file's new content is never readable by others.
    FFd = CreateTemporaryBeside(FTarget, FTemp, aExists ? 0600 : 0666);
    if (FFd < 0) {
        const int err = errno;
        // A folder we may not add to, while the file itself may be written.
        if (aExists && (err == EACCES || err == EPERM))
            return OpenSpool();
        return Fail(err);
    }
    if (aExists) {
        // Owner and group first: a change of owner clears the set-id bits
        // that the mode given at the end restores.
        const bool ownerKept = (FOldUid == ::geteuid() && FOldGid == ::getegid()) ||
                               ::fchown(FFd, FOldUid, FOldGid) == 0;
        if (!ownerKept || !CopyAttributes(FTarget, FFd) || ::fchmod(FFd, FOldMode & 07777) != 0) {
            ::close(FFd);
            FFd = -1;
            ::unlink(FTemp.constData());
            FTemp.clear();
            return OpenSpool();
        }
    }
    return true;
}

bool TFileReplacement::OpenSpool() {
    FMode = TMode::InPlace;
    FFd = OpenUnnamedFile(SplitFolderAndName(FTarget).Folder);
    if (FFd < 0)
        return Fail(errno);
    return true;
}

bool TFileReplacement::Write(const char* aData, qsizetype aSize) {
    if (FFd < 0) {
        if (FError.isEmpty())
            FError = ErrnoReason(EBADF);
        return false;
    }
    if (FMode == TMode::Direct) {
        if (!WriteStream(aData, aSize))
            return false;
    } else if (!WriteAll(FFd, aData, aSize)) {
        return Fail(errno);
    }
    FWritten += aSize;
    return true;
}

bool TFileReplacement::Prepare() {
    if (FPrepared || FMode != TMode::Rename)
        return IsOpen();
    if (FFd < 0) {
        if (FError.isEmpty())
            FError = ErrnoReason(EBADF);
        return false;
    }
    // The mode was given at creation (a write may clear set-id bits); an extended attribute copied since
    // (an ACL) may have changed it.
    if (FExists && ::fchmod(FFd, FOldMode & 07777) != 0)
        return Fail(errno);
    if (::fsync(FFd) != 0)
        return Fail(errno);
    const int fd = FFd;
    FFd = -1;
    if (::close(fd) != 0)
        return Fail(errno);
    FPrepared = true;
    return true;
}

bool TFileReplacement::Commit() {
    if (FMode == TMode::Rename && !Prepare())
        return false;
    if (FFd < 0 && !FPrepared) {
        if (FError.isEmpty())
            FError = ErrnoReason(EBADF);
        return false;
    }
    switch (FMode) {
    case TMode::Direct: {
        const int fd = FFd;
        FFd = -1;
        if (::close(fd) != 0) {
            FError = ErrnoReason(errno);
            return false;
        }
        return true;
    }
    case TMode::InPlace:
        return CommitInPlace();
    case TMode::Rename:
        break;
    }
    return CommitRename();
}

bool TFileReplacement::CommitRename() {
    FPrepared = false;
    if (::rename(FTemp.constData(), FTarget.constData()) != 0) {
        const int err = errno;
        ::unlink(FTemp.constData());
        FTemp.clear();
        FError = ErrnoReason(err);
        return false;
    }
    FTemp.clear();
    // Make the rename itself durable; a failure here no longer endangers the data.
    const int dirFd = ::open(SplitFolderAndName(FTarget).Folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

// Overwrites the old regular file with the gathered content and flushes it.
// The space is reserved first, so that a full disk fails before the old
// content is touched.
bool TFileReplacement::CommitInPlace() {
    const int fd = ::open(FTarget.constData(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Fail(errno);
    const auto failWith = [&](int aErr) {
        ::close(fd);
        return Fail(aErr);
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return failWith(errno);
    if (!S_ISREG(st.st_mode) || st.st_dev != FOldDev || st.st_ino != FOldIno)
        return failWith(EAGAIN); // replaced behind our back
    if (FWritten > 0) {
        const int rc = ::posix_fallocate(fd, 0, off_t(FWritten));
        if (rc != 0 && rc != EOPNOTSUPP && rc != EINVAL)
            return failWith(rc);
    }
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (long long offset = 0; offset < FWritten;) {
        const ssize_t n = ::pread(FFd, buffer.data(), size_t(buffer.size()), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failWith(n < 0 ? errno : EIO);
        if (::lseek(fd, off_t(offset), SEEK_SET) < 0 || !WriteAll(fd, buffer.constData(), n))
            return failWith(errno);
        offset += n;
    }
    if (::ftruncate(fd, off_t(FWritten)) != 0 || ::fsync(fd) != 0)
        return failWith(errno);
    if (::close(fd) != 0)
        return Fail(errno);
    ::close(FFd);
    FFd = -1;
    return true;
}

void TFileReplacement::Abandon() {
    FPrepared = false;
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
    if (!FTemp.isEmpty()) {
        ::unlink(FTemp.constData());
        FTemp.clear();
    }
}

namespace {

// True when Path is a regular file (not a link) that the user may write and
// that holds exactly Data: writing it again would change nothing but its
// times, and would cost a temporary, two syncs and a rename.
bool HoldsExactly(const QByteArray& path, const QByteArray& data) {
    struct stat st {};
    if (path.isEmpty() || ::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size != off_t(data.size()) || ::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0)
        return false;
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // One byte more than expected, to see a file that grew meanwhile.
    QByteArray content(data.size() + 1, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < content.size()) {
        const ssize_t n = ::read(fd, content.data() + got, size_t(content.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    return got == data.size() && std::memcmp(content.constData(), data.constData(), size_t(got)) == 0;
}

} // namespace

bool ReplaceFileContents(const QString& fileName, const QByteArray& data, QString* errorText) {
    // Unchanged content is not written again; the file is still checked to
    // be one the user may write, so a file that could not be saved is
    // reported all the same, and earlier writes' temporaries still go.
    const QByteArray path = EncodeFileName(fileName);
    if (HoldsExactly(path, data)) {
        RemoveStaleTemporaries(path);
        return true;
    }
    TFileReplacement file;
    if (file.Open(fileName) && file.Write(data) && file.Commit())
        return true;
    if (errorText)
        *errorText = fileName + QStringLiteral(": ") + file.ErrorText();
    return false;
}

} // namespace trawlex
