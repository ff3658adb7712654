#include "platform/FileOperations.h"

#include <cerrno>
#include <climits>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QList>

#include "platform/DirectoryListing.h"
#include "platform/Drives.h"
#include "platform/PathCodec.h"
#include "platform/SystemErrors.h"
#include "platform/WinTypes.h"

namespace trawlex {

namespace {

// A path as a folder descriptor and a last component, so that *at() calls work
// for paths of any length. Short paths use the current folder and the whole
// path, following links as a plain open does.
class TAtPath {
public:
    explicit TAtPath(QByteArray path) {
        while (path.size() > 1 && path.endsWith('/'))
            path.chop(1);
        if (path.size() < PATH_MAX) {
            FName = path;
            return;
        }
        const TFolderAndName split = SplitFolderAndName(path);
        FName = split.Name;
        FDirFd = OpenDirectoryDescriptor(split.Folder);
        if (FDirFd < 0)
            FError = errno;
    }
    ~TAtPath() {
        if (FDirFd >= 0)
            close(FDirFd);
    }
    TAtPath(const TAtPath&) = delete;
    TAtPath& operator=(const TAtPath&) = delete;

    // 0 when the folder part could be opened, else its errno.
    int Error() const { return FError; }
    int DirFd() const { return FDirFd >= 0 ? FDirFd : AT_FDCWD; }
    const char* Name() const { return FName.constData(); }

private:
    QByteArray FName;
    int FDirFd = -1;
    int FError = 0;
};

// The code for a folder part that cannot be reached: a missing folder is "path
// not found", as the system reports a missing parent.
std::uint32_t FolderError(int err) {
    return err == ENOENT ? ERROR_PATH_NOT_FOUND : WindowsErrorFromErrno(err);
}

// The folder that is to lose an entry, opened without following any link on
// the way (a folder swapped for a link must not send a deletion elsewhere),
// and the entry's name in it.
struct TRemovalSite {
    TFolderHandle Folder;
    QByteArray Name;
    std::uint32_t Error = ERROR_SUCCESS;

    explicit TRemovalSite(const QByteArray& path) {
        TFolderAndName split = SplitFolderAndName(path);
        Name = std::move(split.Name);
        if (const int err = Folder.Open(split.Folder, false, TFolderUse::Reach))
            Error = FolderError(err);
    }

    // The folder reached through Base as given (links followed: the user
    // chose it), then one component at a time below it, never through a link.
    TRemovalSite(const QByteArray& base, const QByteArray& path) {
        TFolderAndName split = SplitFolderAndName(path);
        Name = std::move(split.Name);
        if (const int err = Folder.Open(base, true, TFolderUse::Reach)) {
            Error = FolderError(err);
            return;
        }
        QList<QByteArray> parts = split.Folder.mid(base.size()).split('/');
        parts.removeAll(QByteArray());
        for (const QByteArray& part : parts) {
            if (part == "..") {
                Error = ERROR_PATH_NOT_FOUND;
                return;
            }
            const int fd = openat(Folder.Fd(), part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                const int err = errno;
                struct stat st;
                // A link on the way, or something that is no folder: never passed.
                const bool link = fstatat(Folder.Fd(), part.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                                  S_ISLNK(st.st_mode);
                Error = link ? ERROR_CANT_RESOLVE_FILENAME : FolderError(err);
                return;
            }
            Folder.Adopt(fd);
        }
    }
};

// Base (without trailing delimiters) when Path lies strictly below it; empty otherwise.
QByteArray BaseOf(const QString& base, const QByteArray& path) {
    QByteArray bytes;
    if (base.isEmpty() || !EncodeFileName(base, bytes))
        return QByteArray();
    while (bytes.size() > 1 && bytes.endsWith('/'))
        bytes.chop(1);
    if (bytes.isEmpty() || !path.startsWith(bytes))
        return QByteArray();
    if (bytes != "/" && (path.size() <= bytes.size() || path[bytes.size()] != '/'))
        return QByteArray();
    // The entry itself must be below the base, not the base.
    QByteArray rest = path.mid(bytes.size());
    while (rest.startsWith('/'))
        rest.remove(0, 1);
    while (rest.endsWith('/'))
        rest.chop(1);
    return rest.isEmpty() ? QByteArray() : bytes;
}

std::uint32_t UnlinkFileAt(const TRemovalSite& site) {
    if (site.Error != ERROR_SUCCESS)
        return site.Error;
    if (unlinkat(site.Folder.Fd(), site.Name.constData(), 0) == 0)
        return ERROR_SUCCESS;
    return WindowsErrorFromErrno(errno); // ENOENT: the folder is there, the file is not
}

std::uint32_t RemoveFolderAt(const TRemovalSite& site) {
    if (site.Error != ERROR_SUCCESS)
        return site.Error;
    const int dirFd = site.Folder.Fd();
    const char* name = site.Name.constData();
    struct stat st;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? ERROR_FILE_NOT_FOUND : FolderError(errno);
    if (S_ISLNK(st.st_mode)) {
        struct stat target;
        if (fstatat(dirFd, name, &target, AT_NO_AUTOMOUNT) != 0 || !S_ISDIR(target.st_mode))
            return ERROR_DIRECTORY;
        return unlinkat(dirFd, name, 0) == 0 ? ERROR_SUCCESS : WindowsErrorFromErrno(errno);
    }
    if (!S_ISDIR(st.st_mode))
        return ERROR_DIRECTORY;
    if (unlinkat(dirFd, name, AT_REMOVEDIR) == 0)
        return ERROR_SUCCESS;
    const int err = errno;
    if (err == EEXIST || err == ENOTEMPTY)
        return ERROR_DIR_NOT_EMPTY;
    if (err == EINVAL)
        return ERROR_INVALID_NAME; // "." as the last component
    return WindowsErrorFromErrno(err);
}

} // namespace

namespace {

// The encoded name of an entry to remove, or the reason there is none.
std::uint32_t EncodeEntry(const QString& name, QByteArray& path) {
    if (!EncodeFileName(name, path))
        return ERROR_INVALID_NAME;
    return path.isEmpty() ? ERROR_PATH_NOT_FOUND : ERROR_SUCCESS;
}

} // namespace

std::uint32_t DeleteFileEntry(const QString& fileName) {
    return DeleteFileEntryBelow(QString(), fileName);
}

std::uint32_t DeleteFileEntryBelow(const QString& base, const QString& fileName) {
    QByteArray path;
    if (const std::uint32_t code = EncodeEntry(fileName, path))
        return code;
    if (path.endsWith('/'))
        return ERROR_INVALID_NAME; // a file name never ends with the delimiter
    const QByteArray below = BaseOf(base, path);
    return UnlinkFileAt(below.isEmpty() ? TRemovalSite(path) : TRemovalSite(below, path));
}

std::uint32_t RemoveFolderEntry(const QString& path) {
    return RemoveFolderEntryBelow(QString(), path);
}

std::uint32_t RemoveFolderEntryBelow(const QString& base, const QString& path) {
    QByteArray bytes;
    if (const std::uint32_t code = EncodeEntry(path, bytes))
        return code;
    const QByteArray below = BaseOf(base, bytes);
    return RemoveFolderAt(below.isEmpty() ? TRemovalSite(bytes) : TRemovalSite(below, bytes));
}

std::uint32_t OpenEntryFolder(const QString& base, const QString& path, int& folderFd, QByteArray& name) {
    folderFd = -1;
    name.clear();
    QByteArray bytes;
    if (const std::uint32_t code = EncodeEntry(path, bytes))
        return code;
    const QByteArray below = BaseOf(base, bytes);
    TRemovalSite site = below.isEmpty() ? TRemovalSite(bytes) : TRemovalSite(below, bytes);
    if (site.Error != ERROR_SUCCESS)
        return site.Error;
    name = site.Name;
    folderFd = site.Folder.Release();
    return ERROR_SUCCESS;
}

std::uint32_t FlushVolumeOf(const QString& root) {
    QByteArray path;
    if (!EncodeFileName(root, path))
        return ERROR_INVALID_NAME;
    if (path.isEmpty())
        return ERROR_PATH_NOT_FOUND;
    const int fd = OpenDirectoryDescriptor(path);
    if (fd < 0)
        return FolderError(errno);
    // Flushing a volume means opening its device first: a process that may
    // not read the device (nor read the volume directly, which is what the
    // flush is for) and a file system without one flush nothing, so that an
    // ordinary search never waits for every other program's writes.
    const QList<TDrive> drives = CurrentDrives();
    const TDrive* drive = DriveOfPath(drives, root);
    if (!drive || !CanReadDriveDevice(*drive)) {
        close(fd);
        return ERROR_ACCESS_DENIED;
    }
    const int rc = syncfs(fd);
    const int err = errno;
    close(fd);
    return rc == 0 ? ERROR_SUCCESS : WindowsErrorFromErrno(err);
}

namespace {

// The folder descriptor and name a file is opened by; false with errno set
// when the name cannot be one.
bool ResolveAt(const QString& fileName, std::optional<TAtPath>& at) {
    QByteArray path;
    if (!EncodeFileName(fileName, path) || path.isEmpty()) {
        errno = ENOENT;
        return false;
    }
    at.emplace(path);
    if (at->Error()) {
        errno = at->Error();
        return false;
    }
    return true;
}

// A found file's contents are read without changing its access time where
// the system lets us (our own files, or as their owner may).
int OpenWithoutAccessTime(int dirFd, const char* name, int flags) {
    const int fd = openat(dirFd, name, flags | O_NOATIME);
    if (fd >= 0 || errno != EPERM)
        return fd;
    return openat(dirFd, name, flags);
}

} // namespace

int OpenRegularFileAt(int dirFd, const char* name, bool followLink, struct stat* found) {
    // Devices are never opened: opening some of them has effects of its own.
    struct stat st;
    if (fstatat(dirFd, name, &st, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    if (S_ISLNK(st.st_mode)) {
        errno = ELOOP;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW);
    // O_NOATIME is asked of the entry itself only: a link's target may be anyone's.
    const int fd = followLink ? openat(dirFd, name, flags) : OpenWithoutAccessTime(dirFd, name, flags);
    if (fd < 0)
        return -1;
    // The entry may have been replaced between the two calls.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    if (found)
        *found = st;
    return fd;
}

namespace {

int OpenRegularFile(const QString& fileName, bool followLink, struct stat* found) {
    std::optional<TAtPath> at;
    if (!ResolveAt(fileName, at))
        return -1;
    return OpenRegularFileAt(at->DirFd(), at->Name(), followLink, found);
}

} // namespace

int OpenRegularFileForReading(const QString& fileName) {
    return OpenRegularFile(fileName, true, nullptr);
}

int OpenFileContentsForReading(const QString& fileName, struct stat* found) {
    return OpenRegularFile(fileName, false, found);
}

int OpenSeenRegularFile(const QString& fileName, struct stat& st, bool& notRegular) {
    notRegular = false;
    std::optional<TAtPath> at;
    if (!ResolveAt(fileName, at))
        return -1;
    return OpenSeenRegularFileAt(at->DirFd(), at->Name(), st, notRegular);
}

int OpenSeenRegularFileAt(int dirFd, const char* name, struct stat& st, bool& notRegular) {
    notRegular = false;
    // Non-blocking: a FIFO put there since the walk must not hold the open up.
    const int fd = OpenWithoutAccessTime(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        // A link (O_NOFOLLOW), a socket (ENXIO) or a device put there since:
        // no contents, no failure. A look is taken only now that the open failed.
        const int err = errno;
        struct stat entry;
        notRegular = fstatat(dirFd, name, &entry, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(entry.st_mode) &&
                     !S_ISDIR(entry.st_mode);
        errno = err;
        return -1;
    }
    if (fstat(fd, &st) != 0) {
        const int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        notRegular = !S_ISDIR(st.st_mode);
        close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    return fd;
}

std::int64_t ReadFullyAt(int fd, void* buffer, std::size_t count, std::int64_t offset) {
    auto* p = static_cast<char*>(buffer);
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = pread(fd, p + got, count - got, off_t(offset + std::int64_t(got)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    return std::int64_t(got);
}

bool ReadFileContents(const QString& fileName, QByteArray& content, qsizetype maxBytes) {
    content.clear();
    const int fd = OpenRegularFileForReading(fileName);
    if (fd < 0)
        return false;
    // A file that says it is too large is refused unread; files of the
    // kernel's virtual trees say 0 and are read to their end.
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
        if (st.st_size > maxBytes) {
            close(fd);
            errno = EFBIG;
            return false;
        }
        content.reserve(qsizetype(st.st_size));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || content.size() + n > maxBytes) {
            const int err = n < 0 ? errno : EFBIG;
            close(fd);
            content.clear();
            errno = err;
            return false;
        }
        if (n == 0)
            break;
        content.append(buffer, n);
    }
    close(fd);
    return true;
}

std::int64_t FileSizeOf(const QString& fileName) {
    const int fd = OpenRegularFileForReading(fileName);
    if (fd < 0)
        return -1;
    struct stat st;
    const bool ok = fstat(fd, &st) == 0;
    close(fd);
    return ok ? std::int64_t(st.st_size) : -1;
}

} // namespace trawlex
