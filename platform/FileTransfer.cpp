/*
 * Removes, measures, moves, copies and trashes file-system entries, working through folder
 * descriptors and the *at calls. Each public function first opens the entry's parent folder
 * through Split and OpenEntryFolder. It then works relative to that descriptor, never following a
 * symbolic link in the entry's own name, and turns errno into a Windows error code. Recursive
 * walks take a full name list before changing a folder, and removal does not descend into a folder
 * on another device. Copies are built under a free temporary name and renamed into place once
 * complete. MoveToTrash uses the XDG trash layout and creates the info file exclusively before
 * renaming the entry into files/.
 */
#include "platform/FileTransfer.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QList>

#include "platform/DirectoryListing.h"
#include "platform/FileOperations.h"
#include "platform/SystemErrors.h"
#include "platform/UniqueFd.h"
#include "platform/WinTypes.h"
#include "platform/PathCodec.h"
#include "platform/XdgDirs.h"

namespace trawlex {

namespace {

// Fails with EEXIST instead of replacing an entry already at the target name.
int RenameNoReplace(int aFromDir, const char* aFrom, int aToDir, const char* aTo) {
    return ::renameat2(aFromDir, aFrom, aToDir, aTo, RENAME_NOREPLACE);
}

// The encoded path without trailing delimiters; empty when it cannot be encoded.
QByteArray PathBytes(const QString& aPath) {
    QByteArray path;
    if (!EncodeFileName(aPath, path))
        return QByteArray();
    // A lone "/" is kept, so the root path stays non-empty.
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

// The entries of an opened folder, "." and ".." left out.
bool ListNames(int aDirFd, QList<QByteArray>& aNames) {
    aNames.clear();
    // A fresh descriptor is opened because closedir also closes the one handed to fdopendir; the
    // caller's aDirFd stays open.
    const int fd = ::openat(aDirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    // All names are gathered before the caller acts, so removing or creating entries cannot
    // disturb the reading.
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            aNames.append(name);
    }
    ::closedir(dir);
    return true;
}

// O_NOFOLLOW makes the open fail on a symbolic link standing where a folder is expected, instead
// of entering it.
int OpenSubfolder(int aDirFd, const char* aName) {
    return ::openat(aDirFd, aName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Returns 0 or the first errno met. Removing a folder goes on after an entry fails, so that as
// much as possible is removed; links and files are unlinked, not followed.
int RemoveAt(int aDirFd, const char* aName, dev_t aDevice) {
    struct stat st;
    if (::fstatat(aDirFd, aName, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(aDirFd, aName, 0) == 0 ? 0 : errno;
    if (st.st_dev != aDevice)
        return EXDEV; // another mount: never emptied
    int first = 0;
    {
        TUniqueFd dir(OpenSubfolder(aDirFd, aName));
        if (dir.Get() < 0)
            return errno;
        QList<QByteArray> names;
        if (!ListNames(dir.Get(), names))
            return errno;
        for (const QByteArray& name : names) {
            const int err = RemoveAt(dir.Get(), name.constData(), aDevice);
            if (err && !first)
                first = err;
        }
    }
    // The folder is removed once its descriptor has closed at the end of the scope above; if
    // entries remain this fails, but an earlier error takes precedence.
    if (::unlinkat(aDirFd, aName, AT_REMOVEDIR) != 0 && !first)
        first = errno;
    return first;
}

// Sums the sizes of the regular files in the tree; links, special files and entries that cannot be
// read count as 0.
std::int64_t SizeAt(int aDirFd, const char* aName) {
    struct stat st;
    if (::fstatat(aDirFd, aName, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    if (S_ISREG(st.st_mode))
        return st.st_size;
    if (!S_ISDIR(st.st_mode))
        return 0;
    TUniqueFd dir(OpenSubfolder(aDirFd, aName));
    QList<QByteArray> names;
    if (dir.Get() < 0 || !ListNames(dir.Get(), names))
        return 0;
    std::int64_t total = 0;
    for (const QByteArray& name : names)
        total += SizeAt(dir.Get(), name.constData());
    return total;
}

// One state is shared across a whole tree, so Done counts bytes over all its files. Step returns
// true when the callback asks to stop; with no callback it never stops.
struct TCopyState {
    const TTransferProgress& Progress;
    std::int64_t Done = 0;
    std::int64_t Total = 0;
    bool Step(std::int64_t aBytes) {
        Done += aBytes;
        return Progress && Progress(Done, Total);
    }
};

int CopyFileContents(int aIn, int aOut, TCopyState& aState) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(aIn, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        // write may take fewer bytes than asked, so the loop continues until the whole block is
        // out.
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = ::write(aOut, buffer + written, std::size_t(n - written));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return errno;
            written += w;
        }
        // Progress is reported after each block; a stop request ends the copy with ECANCELED.
        if (aState.Step(n))
            return ECANCELED;
    }
}

// Copies the entry aName of aFromDir to aToName in aToDir, which must not exist.
int CopyAt(int aFromDir, const char* aName, int aToDir, const char* aToName, TCopyState& aState) {
    struct stat st;
    if (::fstatat(aFromDir, aName, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (S_ISLNK(st.st_mode)) {
        // A link's st_size is its target's length. The buffer gets one byte more, or 4096 when the
        // size reads 0, and is cut to the length readlinkat returns, since readlinkat adds no
        // terminator.
        QByteArray target(st.st_size > 0 ? st.st_size + 1 : 4096, '\0');
        const ssize_t n = ::readlinkat(aFromDir, aName, target.data(), std::size_t(target.size()));
        if (n < 0)
            return errno;
        target.truncate(n);
        return ::symlinkat(target.constData(), aToDir, aToName) == 0 ? 0 : errno;
    }
    if (S_ISDIR(st.st_mode)) {
        // The new folder is made owner-writable so its entries can be created even when the source
        // is read-only; the source's mode is applied with fchmod after the children.
        if (::mkdirat(aToDir, aToName, (st.st_mode & 07777) | S_IRWXU) != 0)
            return errno;
        TUniqueFd from(OpenSubfolder(aFromDir, aName));
        TUniqueFd to(OpenSubfolder(aToDir, aToName));
        if (from.Get() < 0 || to.Get() < 0)
            return errno;
        QList<QByteArray> names;
        if (!ListNames(from.Get(), names))
            return errno;
        // The first failing child ends the whole copy; whatever was already made is left for the
        // caller to remove.
        for (const QByteArray& name : names)
            if (const int err = CopyAt(from.Get(), name.constData(), to.Get(), name.constData(), aState))
                return err;
        ::fchmod(to.Get(), st.st_mode & 07777);
        return 0;
    }
    if (!S_ISREG(st.st_mode))
        return ENOTSUP; // devices, FIFOs and sockets are not copied
    TUniqueFd in(::openat(aFromDir, aName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (in.Get() < 0)
        return errno;
    // O_EXCL makes a new file and never writes into an existing one; it takes the source's
    // permission bits, subject to the umask.
    TUniqueFd out(::openat(aToDir, aToName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 07777));
    if (out.Get() < 0)
        return errno;
    if (const int err = CopyFileContents(in.Get(), out.Get(), aState))
        return err;
    // The copy takes the source's access and modification times.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out.Get(), times);
    return out.Close();
}

// A name in aDirFd that does not exist yet, beginning with aPrefix.
QByteArray FreeName(int aDirFd, const QByteArray& aPrefix) {
    // Names have the form prefix.pid.counter, and the counter rises until lstat reports ENOENT;
    // any other lstat result counts the name as taken.
    for (int i = 0;; ++i) {
        const QByteArray name = aPrefix + '.' + QByteArray::number(std::uint64_t(::getpid())) + '.' + QByteArray::number(i);
        struct stat st;
        if (::fstatat(aDirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            return name;
    }
}

struct TSplit {
    TUniqueFd Dir;
    QByteArray Name;
    std::uint32_t Code = ERROR_SUCCESS;
};

// The folder of a path opened as a removal opens it (aBase followed, nothing
// below it), and the last name.
void Split(const QString& aBase, const QString& aPath, TSplit& aSplit) {
    // Dir takes ownership of the descriptor, so it is closed along with the TSplit; Code carries
    // OpenEntryFolder's error.
    int fd = -1;
    aSplit.Code = OpenEntryFolder(aBase, aPath, fd, aSplit.Name);
    aSplit.Dir.Reset(fd);
}

std::uint32_t Code(int aErrno) {
    return WindowsErrorFromErrno(aErrno);
}

// The folder of an entry's own name, for a source handed over by another program.
QString FolderOf(const QString& aPath) {
    // Trailing slashes go first, so "/a/b/" gives "/a/"; a path with no slash gives an empty
    // string.
    QString path = aPath;
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path.left(path.lastIndexOf(u'/') + 1);
}

// The percent-escaped path of a trash information file (the delimiters kept).
QByteArray TrashInfo(const QByteArray& aPath) {
    // The deletion date is local time without a zone, in the form YYYY-MM-DDThh:mm:ss.
    char date[32];
    const std::time_t now = std::time(nullptr);
    struct tm local;
    ::localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + aPath.toPercentEncoding("/") + "\nDeletionDate=" + QByteArray(date) + '\n';
}

// A trash folder with its files/ and info/ subfolders, opened; -1 when unusable.
int OpenTrash(const QByteArray& aTrash, int& aInfo, int& aFiles) {
    ::mkdir(aTrash.constData(), 0700);
    // The results of mkdir are not checked: an existing folder is fine, and any other problem
    // shows when opening. O_NOFOLLOW refuses a trash folder that is a link.
    TUniqueFd trash(::open(aTrash.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (trash.Get() < 0)
        return -1;
    ::mkdirat(trash.Get(), "files", 0700);
    ::mkdirat(trash.Get(), "info", 0700);
    // On failure, any descriptor already opened is closed here, so the caller owns both only when
    // 0 is returned.
    aInfo = OpenSubfolder(trash.Get(), "info");
    aFiles = OpenSubfolder(trash.Get(), "files");
    if (aInfo < 0 || aFiles < 0) {
        if (aInfo >= 0)
            ::close(aInfo);
        if (aFiles >= 0)
            ::close(aFiles);
        return -1;
    }
    return 0;
}

// The top folder of the file system that holds aPath (a folder).
QByteArray TopOf(QByteArray aFolder, dev_t aDevice) {
    // Climbs to each parent while it is still on aDevice; the last folder before the device
    // changes, or "/", is returned as the top.
    for (;;) {
        const TFolderAndName up = SplitFolderAndName(aFolder);
        if (aFolder == "/" || up.Folder == aFolder)
            return aFolder;
        struct stat st;
        if (::stat(up.Folder.constData(), &st) != 0 || st.st_dev != aDevice)
            return aFolder;
        aFolder = up.Folder;
    }
}

} // namespace

// The entry's own device bounds the removal, so no folder on another device is emptied.
std::uint32_t RemoveTree(const QString& aBase, const QString& aPath) {
    TSplit split;
    Split(aBase, aPath, split);
    if (split.Code)
        return split.Code;
    struct stat st;
    if (::fstatat(split.Dir.Get(), split.Name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Code(errno);
    return Code(RemoveAt(split.Dir.Get(), split.Name.constData(), st.st_dev));
}

// The base is the entry's own folder, so links in the path above the entry are followed; 0 when it
// cannot be opened.
std::int64_t TreeSize(const QString& aPath) {
    TSplit split;
    Split(FolderOf(aPath), aPath, split);
    return split.Code ? 0 : SizeAt(split.Dir.Get(), split.Name.constData());
}

std::uint32_t MoveToTrash(const QString& aBase, const QString& aFileName) {
    const QByteArray path = PathBytes(aFileName);
    // Only absolute paths are accepted, since the info file records the path from the root or from
    // the trash's top folder.
    if (path.isEmpty() || !path.startsWith('/'))
        return ERROR_FILE_NOT_FOUND;
    TSplit split;
    Split(aBase, aFileName, split);
    if (split.Code)
        return split.Code;
    struct stat st;
    if (::fstatat(split.Dir.Get(), split.Name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Code(errno);
    const dev_t device = st.st_dev;

    // The home trash when it is on the entry's file system, else the top folder's.
    const QByteArray dataHome = EncodeFileName(DataHome());
    QByteArray trashPath = dataHome + "/Trash";
    QByteArray infoPath = path;
    struct stat home;
    ::mkdir(dataHome.constData(), 0700);
    // When the data home is on another device, renaming the entry there would fail, so a trash at
    // the top of the entry's own file system is used.
    if (::stat(dataHome.constData(), &home) != 0 || home.st_dev != device) {
        const QByteArray top = TopOf(SplitFolderAndName(path).Folder, device);
        const QByteArray root = top == "/" ? QByteArray() : top;
        const QByteArray uid = QByteArray::number(std::uint64_t(::getuid()));
        struct stat shared;
        // A shared trash must be a real folder with the sticky bit.
        if (::lstat((root + "/.Trash").constData(), &shared) == 0 && S_ISDIR(shared.st_mode) &&
            (shared.st_mode & S_ISVTX))
            trashPath = root + "/.Trash/" + uid;
        else
            trashPath = root + "/.Trash-" + uid;
        // The recorded path is then relative to the top: "/mnt/d/x" under top "/mnt/d" gives "x".
        infoPath = path.mid(root.size() + 1);
    }
    int infoFd = -1;
    int filesFd = -1;
    if (OpenTrash(trashPath, infoFd, filesFd) != 0)
        return ERROR_NOT_SAME_DEVICE;
    TUniqueFd info(infoFd);
    TUniqueFd files(filesFd);
    struct stat trash;
    // The trash must be on the entry's device, because the rename below cannot cross devices.
    if (::fstat(files.Get(), &trash) != 0 || trash.st_dev != device)
        return ERROR_NOT_SAME_DEVICE;

    // A free name: the information file is made first, exclusively.
    const QByteArray body = TrashInfo(infoPath);
    // The entry's own name is tried first, then name.2, name.3 and so on; creating the .trashinfo
    // file exclusively reserves a name.
    for (int i = 1; i < 10000; ++i) {
        const QByteArray name = i == 1 ? split.Name : split.Name + '.' + QByteArray::number(i);
        const QByteArray infoName = name + ".trashinfo";
        TUniqueFd out(::openat(info.Get(), infoName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         0600));
        if (out.Get() < 0) {
            if (errno == EEXIST)
                continue;
            return Code(errno);
        }
        // A short or failed write is reported as EIO.
        const bool written = ::write(out.Get(), body.constData(), std::size_t(body.size())) == body.size();
        out.Close();
        if (written && RenameNoReplace(split.Dir.Get(), split.Name.constData(), files.Get(), name.constData()) == 0)
            return ERROR_SUCCESS;
        // When files/ already holds the name even though the info name was free, the info file is
        // removed and the next number tried; any other error ends the attempt.
        const int err = written ? errno : EIO;
        ::unlinkat(info.Get(), infoName.constData(), 0);
        if (err != EEXIST)
            return Code(err);
    }
    // Every name up to .9999 is taken.
    return ERROR_ALREADY_EXISTS;
}

// Moves or copies aSource into aFolder under its own name. A move first tries a rename, and copies
// and then removes the source only when the rename crosses devices (EXDEV).
std::uint32_t TransferEntry(const QString& aSource, const QString& aBase, const QString& aFolder, bool aMove,
                            const TOverwriteQuestion& aOverwrite, const TTransferProgress& aProgress) {
    TSplit from;
    Split(FolderOf(aSource), aSource, from);
    if (from.Code)
        return from.Code;
    TSplit target;
    Split(aBase, aFolder, target);
    if (target.Code)
        return target.Code;
    // The folder itself is never reached through a link either.
    TUniqueFd to(::openat(target.Dir.Get(), target.Name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (to.Get() < 0)
        return Code(errno == ENOTDIR ? ELOOP : errno);
    const char* name = from.Name.constData();
    struct stat st;
    if (::fstatat(from.Dir.Get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Code(errno);
    // Never into itself or below itself.
    const QByteArray source = PathBytes(aSource);
    const QByteArray folder = PathBytes(aFolder);
    // Moving /a into /a/b is refused, while /ab is allowed, because the comparison uses source +
    // '/'.
    if (S_ISDIR(st.st_mode) && (folder == source || folder.startsWith(source + '/')))
        return ERROR_INVALID_PARAMETER;

    struct stat existing;
    const bool taken = ::fstatat(to.Get(), name, &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (taken) {
        if (existing.st_dev == st.st_dev && existing.st_ino == st.st_ino)
            return ERROR_ALREADY_EXISTS; // the very same entry
        // Only a non-folder may replace a non-folder, and only when an overwrite question is given
        // and it answers yes for the target's path.
        if (S_ISDIR(existing.st_mode) || S_ISDIR(st.st_mode) || !aOverwrite ||
            !aOverwrite(DecodeFileName(folder + '/' + from.Name)))
            return ERROR_ALREADY_EXISTS;
    }
    if (aMove) {
        // With consent, renameat replaces the existing entry; otherwise RenameNoReplace keeps an
        // entry that appeared meanwhile from being overwritten.
        const int moved = taken ? ::renameat(from.Dir.Get(), name, to.Get(), name)
                                : RenameNoReplace(from.Dir.Get(), name, to.Get(), name);
        if (moved == 0)
            return ERROR_SUCCESS;
        if (errno != EXDEV)
            return Code(errno);
    }

    // A copy under a temporary name, put in place once complete.
    TCopyState state{aProgress};
    // The total is measured before copying, so progress can report Done against it.
    state.Total = SizeAt(from.Dir.Get(), name);
    // The temporary name starts with a dot and sits in the target folder, so the final rename
    // stays within one folder.
    const QByteArray temporary = FreeName(to.Get(), "." + from.Name + ".part");
    int err = CopyAt(from.Dir.Get(), name, to.Get(), temporary.constData(), state);
    if (!err) {
        const int placed = taken ? ::renameat(to.Get(), temporary.constData(), to.Get(), name)
                                 : RenameNoReplace(to.Get(), temporary.constData(), to.Get(), name);
        err = placed == 0 ? 0 : errno;
    }
    if (err) {
        struct stat folderStat;
        // Removal of the partial copy is bounded by the target folder's device, or by the source's
        // when fstat fails.
        RemoveAt(to.Get(), temporary.constData(), ::fstat(to.Get(), &folderStat) == 0 ? folderStat.st_dev : st.st_dev);
        return Code(err);
    }
    // A moved source is removed only once the copy is in place; an error there is returned, while
    // the copy stays.
    return aMove ? Code(RemoveAt(from.Dir.Get(), name, st.st_dev)) : ERROR_SUCCESS;
}

} // namespace trawlex
