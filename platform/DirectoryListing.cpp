/*
 * Lists folders with getdents64 into a reusable buffer and turns each record, through statx calls
 * that never follow links or trigger automounts, into Windows-style attributes, size and file
 * times. OpenAt2 and OpenFolderPath open folders, walking a path one component at a time when it
 * is too long or when openat2 is missing. TFolderHandle keeps a descriptor so that later opens by
 * name stay inside that folder. TDirectoryListing either owns a descriptor opened by path or
 * borrows the one of a TFolderHandle, and Next refills the buffer whenever it is drained. With
 * deferral, the statx of regular files is left for CompleteEntry to run later through the same
 * folder; FillEntry is shared by Next, CompleteEntryAt and QueryEntry.
 */
#include "platform/DirectoryListing.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <optional>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

#include "platform/FileTimes.h"
#include "platform/PathCodec.h"
#include "platform/SystemErrors.h"

namespace trawlex {

namespace {

// STATX_BTIME is asked for so that a creation time can be given where the file system keeps one;
// FillEntry checks stx_mask before using it.
constexpr unsigned StatxMask = STATX_BASIC_STATS | STATX_BTIME;
constexpr int ListingBufferSize = 32 * 1024;

// Major and minor packed into one number, so that mount-root checks and folder identities compare
// a single value.
std::uint64_t DeviceOf(const struct statx& st) {
    return makedev(st.stx_dev_major, st.stx_dev_minor);
}

FILETIME ToFileTime(const struct statx_timestamp& t) {
    return FileTimeFromUnix(t.tv_sec, t.tv_nsec);
}

// openat2 with Resolve. On kernels without it (before 5.6) openat stands in:
// with O_NOFOLLOW, which refuses a link as the last component only (a name
// of several components then fails with ENOSYS, to be opened step by step),
// and without a check for mount points.
int OpenAt2(int dirFd, const char* name, int flags, std::uint64_t resolve) {
    // After the first ENOSYS every later call goes straight to openat; relaxed order is enough,
    // since a thread that still reads false only makes one more failing call.
    static std::atomic<bool> missing = false;
    if (!missing.load(std::memory_order_relaxed)) {
        struct open_how how = {};
        how.flags = std::uint64_t(flags);
        how.resolve = resolve;
        const int fd = int(syscall(SYS_openat2, dirFd, name, &how, sizeof how));
        if (fd >= 0 || errno != ENOSYS)
            return fd;
        missing.store(true, std::memory_order_relaxed);
    }
    // O_NOFOLLOW guards only the last component, so a name such as "a/b" is refused with ENOSYS,
    // which makes OpenFolderPath open it one component at a time.
    if ((resolve & RESOLVE_NO_SYMLINKS) && std::strchr(name, '/')) {
        errno = ENOSYS;
        return -1;
    }
    const int fd = openat(dirFd, name, flags | ((resolve & RESOLVE_NO_SYMLINKS) ? O_NOFOLLOW : 0));
    // A link met as the last component is reported as ELOOP, as openat2 reports it under
    // RESOLVE_NO_SYMLINKS, so callers see one error for both paths.
    if (fd < 0 && errno == ENOTDIR && (resolve & RESOLVE_NO_SYMLINKS)) {
        struct stat st;
        if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            errno = ELOOP;
    }
    return fd;
}

// O_PATH handles need no read permission; they serve only as the base for opening the next
// component.
constexpr int PathHandleFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
constexpr int ListFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// Refuses symbolic links and also magic links, such as the descriptor links under /proc, in any
// component.
constexpr std::uint64_t NoLinks = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;

// A handle of the folder at Path, whose length may exceed PATH_MAX: such a path
// (or one that must not pass a link where openat2 is missing) is walked one
// component at a time. -1 with errno set on failure.
int OpenFolderPath(const QByteArray& path, int flags, bool followLinks) {
    if (path.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    // A path this short gets one call; only ENAMETOOLONG, or ENOSYS from the OpenAt2 fallback,
    // falls through to the step-by-step walk.
    if (path.size() < PATH_MAX) {
        const int fd =
            followLinks ? open(path.constData(), flags) : OpenAt2(AT_FDCWD, path.constData(), flags, NoLinks);
        if (fd >= 0 || (errno != ENAMETOOLONG && errno != ENOSYS))
            return fd;
    }
    // The walk starts at the root for an absolute path and at the current folder for a relative
    // one.
    int fd = open(path.startsWith('/') ? "/" : ".", PathHandleFlags);
    if (fd < 0)
        return -1;
    QList<QByteArray> parts = path.split('/');
    // Dropping empty parts absorbs doubled and trailing delimiters; a path of delimiters alone
    // leaves no parts, so the handle opened above is returned.
    parts.removeAll(QByteArray());
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // Steps hold path handles; only the last one is opened as asked.
        const int stepFlags = i + 1 == parts.size() ? flags : PathHandleFlags;
        const int next = followLinks ? openat(fd, parts[i].constData(), stepFlags)
                                     : OpenAt2(fd, parts[i].constData(), stepFlags, NoLinks);
        // Saved before close, which may overwrite errno.
        const int saved = errno;
        close(fd);
        if (next < 0) {
            errno = saved;
            return -1;
        }
        // The previous step is closed before the next one is taken, so at most two descriptors are
        // open at once.
        fd = next;
    }
    return fd;
}

int OpenDirectory(const QByteArray& path) {
    return OpenFolderPath(path, ListFlags, true);
}

// The device of the folder DirFd, read once when first needed: only kernels
// that do not flag mount roots need it.
std::uint64_t ParentDevice(int dirFd, std::optional<std::uint64_t>& cached) {
    // AT_EMPTY_PATH queries the folder itself; a failure caches 0, so the query is not repeated
    // for later entries.
    if (!cached) {
        struct statx st;
        cached = statx(dirFd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &st) == 0 ? DeviceOf(st) : 0;
    }
    return *cached;
}

// Attributes, size and times of an entry from its statx record. DirFd and
// ParentDevice locate the entry's folder, to see whether a folder is the root
// of another mount and where a link points.
void FillEntry(const struct statx& st, int dirFd, const char* name,
               std::optional<std::uint64_t>& parentDevice, TFileEntryInfo& e) {
    std::uint32_t attr = 0;
    const mode_t type = st.stx_mode & S_IFMT;
    e.Size = 0;
    if (type == S_IFDIR) {
        attr |= FILE_ATTRIBUTE_DIRECTORY;
        // The mount-root flag counts only when the kernel lists it in stx_attributes_mask;
        // otherwise the device is compared with the folder's own, so an entry on 8:2 inside a
        // folder on 8:1 is a mount root.
        const bool mountRootKnown = st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT;
        const bool isMountRoot = mountRootKnown ? (st.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0
                                                : DeviceOf(st) != ParentDevice(dirFd, parentDevice);
        // An automount trigger leads to another file system once mounted;
        // entering it would mount it (and wait for a server that may be gone).
        const bool isAutomount = st.stx_attributes & STATX_ATTR_AUTOMOUNT;
        // "." and ".." are never marked: "." is the folder itself, and ".." may lie on another
        // device when the folder is a mount root.
        const bool isSelfOrParent = name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
        if ((isMountRoot || isAutomount) && !isSelfOrParent)
            attr |= FILE_ATTRIBUTE_REPARSE_POINT;
    } else if (type == S_IFLNK) {
        attr |= FILE_ATTRIBUTE_REPARSE_POINT;
        // The target of a link to a dead network mount must not hold the walk up.
        struct statx target;
        // Without AT_SYMLINK_NOFOLLOW the link is followed, but only its type is read; a dangling
        // link keeps just the reparse bit.
        if (dirFd >= 0 && statx(dirFd, name, AT_NO_AUTOMOUNT, STATX_TYPE, &target) == 0 &&
            S_ISDIR(target.stx_mode))
            attr |= FILE_ATTRIBUTE_DIRECTORY;
    } else if (type == S_IFREG) {
        e.Size = std::int64_t(st.stx_size);
        // stx_blocks counts 512-byte units, so a file of 1048576 bytes that takes 8 blocks (4096
        // bytes) is marked sparse; this is checked only when the kernel reported blocks.
        if ((st.stx_mask & STATX_BLOCKS) && std::int64_t(st.stx_blocks) * 512 < e.Size)
            attr |= FILE_ATTRIBUTE_SPARSE_FILE;
    } else {
        attr |= FILE_ATTRIBUTE_SYSTEM; // devices, FIFOs and sockets
    }
    if (name[0] == '.')
        attr |= FILE_ATTRIBUTE_HIDDEN;
    // Links are left out, since their own mode bits say nothing of the target; 0444 counts as
    // read-only, while 0644 does not.
    if (type != S_IFLNK && (st.stx_mode & 0222) == 0)
        attr |= FILE_ATTRIBUTE_READONLY;
    if (st.stx_attributes & STATX_ATTR_COMPRESSED)
        attr |= FILE_ATTRIBUTE_COMPRESSED;
    if (st.stx_attributes & STATX_ATTR_ENCRYPTED)
        attr |= FILE_ATTRIBUTE_ENCRYPTED;
    if (st.stx_attributes & STATX_ATTR_NODUMP)
        attr |= FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    e.Attr = attr;
    e.CreationTime = (st.stx_mask & STATX_BTIME) ? ToFileTime(st.stx_btime) : 0;
    e.LastAccessTime = ToFileTime(st.stx_atime);
    e.LastWriteTime = ToFileTime(st.stx_mtime);
    // Cleared so that an entry that was pending or unknown before comes out complete.
    e.DetailsPending = false;
    e.DetailsUnknown = false;
    e.DetailsError = 0;
}

// Queries the pending entry aEntry.Name of the folder DirFd.
std::uint32_t CompleteEntryAt(int dirFd, std::optional<std::uint64_t>& parentDevice, TFileEntryInfo& entry) {
    QByteArray name;
    // The decoded name is encoded again; an empty name, or one holding a delimiter, could reach
    // past this folder, so it counts as not found.
    if (!EncodeFileName(entry.Name, name) || name.isEmpty() || name.contains('/'))
        return ERROR_FILE_NOT_FOUND;
    struct statx st;
    if (statx(dirFd, name.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, StatxMask, &st) != 0) {
        // DetailsPending stays set on failure, so the entry can still be asked for again.
        entry.DetailsError = errno;
        return entry.DetailsError == ENOENT ? ERROR_FILE_NOT_FOUND
                                            : WindowsErrorFromErrno(entry.DetailsError);
    }
    FillEntry(st, dirFd, name.constData(), parentDevice, entry);
    return ERROR_SUCCESS;
}

} // namespace

int OpenDirectoryDescriptor(const QByteArray& path) {
    return OpenDirectory(path);
}

// "/a/b/" gives "/a" and "b", "/a" gives "/" and "a", and "a" gives "." and "a"; "/" keeps its one
// delimiter and gives "/" with an empty name.
TFolderAndName SplitFolderAndName(QByteArray path) {
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return {QByteArrayLiteral("."), path};
    return {slash == 0 ? QByteArrayLiteral("/") : path.left(slash), path.mid(slash + 1)};
}

TFolderHandle::~TFolderHandle() {
    Close();
}

// The source is left at -1, so its destructor closes nothing.
TFolderHandle::TFolderHandle(TFolderHandle&& aOther) noexcept : FFd(std::exchange(aOther.FFd, -1)) {}

TFolderHandle& TFolderHandle::operator=(TFolderHandle&& aOther) noexcept {
    if (this != &aOther) {
        Close();
        FFd = std::exchange(aOther.FFd, -1);
    }
    return *this;
}

void TFolderHandle::Close() {
    if (FFd >= 0) {
        close(FFd);
        FFd = -1;
    }
}

int TFolderHandle::Open(const QByteArray& aPath, bool aFollowLinks, TFolderUse aUse) {
    // Closed first, so a failed open leaves the handle closed rather than holding the old folder.
    Close();
    FFd = OpenFolderPath(aPath, aUse == TFolderUse::List ? ListFlags : PathHandleFlags, aFollowLinks);
    return FFd >= 0 ? 0 : errno;
}

int TFolderHandle::OpenChild(const TFolderHandle& aParent, const char* aName) {
    Close();
    if (!aParent.IsOpen())
        return EBADF;
    // Swapped for a link or mounted over since it was listed: not entered.
    FFd = OpenAt2(aParent.FFd, aName, ListFlags, NoLinks | RESOLVE_NO_XDEV);
    return FFd >= 0 ? 0 : errno;
}

int TFolderHandle::OpenParentOf(const TFolderHandle& aChild, const TFolderIdentity& aExpected) {
    Close();
    if (!aChild.IsOpen())
        return EBADF;
    TFolderHandle parent;
    // ".." is taken relative to the child's descriptor, so it reaches the child's present parent
    // whatever became of the path; the identity check then confirms it.
    parent.FFd = openat(aChild.FFd, "..", ListFlags);
    if (!parent.IsOpen())
        return errno;
    TFolderIdentity found;
    if (const int err = parent.Identity(found))
        return err;
    if (!(found == aExpected))
        return ESTALE; // the child was moved elsewhere
    *this = std::move(parent);
    return 0;
}

int TFolderHandle::Identity(TFolderIdentity& aIdentity) const {
    struct statx st;
    if (statx(FFd, "", AT_EMPTY_PATH, STATX_INO, &st) != 0)
        return errno;
    aIdentity = {DeviceOf(st), st.stx_ino};
    return 0;
}

int TFolderHandle::ChildIdentity(const char* aName, TFolderIdentity& aIdentity) const {
    struct statx st;
    // With AT_SYMLINK_NOFOLLOW, a link to a folder gives ENOTDIR rather than its target's
    // identity.
    if (statx(FFd, aName, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO, &st) != 0)
        return errno;
    if (!S_ISDIR(st.stx_mode))
        return ENOTDIR;
    aIdentity = {DeviceOf(st), st.stx_ino};
    return 0;
}

int TFolderHandle::Duplicate(TFolderHandle& aCopy) const {
    aCopy.Close();
    if (FFd < 0)
        return EBADF;
    // The copy shares the file offset of the original, so reading entries through either advances
    // both.
    aCopy.FFd = fcntl(FFd, F_DUPFD_CLOEXEC, 0);
    return aCopy.FFd >= 0 ? 0 : errno;
}

std::uint32_t TFolderHandle::CompleteEntry(TFileEntryInfo& aEntry) const {
    if (!aEntry.DetailsPending)
        return ERROR_SUCCESS;
    if (FFd < 0)
        return ERROR_INVALID_HANDLE;
    // A fresh cache: the parent device is read at most once here, and only for a folder on a
    // kernel without the mount-root flag.
    std::optional<std::uint64_t> device;
    return CompleteEntryAt(FFd, device, aEntry);
}

TDirectoryListing::~TDirectoryListing() {
    Close();
}

TDirectoryListing::TDirectoryListing(TDirectoryListing&& other) noexcept {
    *this = std::move(other);
}

TDirectoryListing& TDirectoryListing::operator=(TDirectoryListing&& other) noexcept {
    if (this != &other) {
        Close();
        FFd = std::exchange(other.FFd, -1);
        FOwnsFd = other.FOwnsFd;
        FBuffer = std::move(other.FBuffer);
        FWanted = std::move(other.FWanted);
        FSkipSelfAndParent = other.FSkipSelfAndParent;
        FBufferPos = std::exchange(other.FBufferPos, 0);
        FBufferEnd = std::exchange(other.FBufferEnd, 0);
        // The cached device travels with the descriptor, since it belongs to that folder.
        FDevice = other.FDevice;
        FDeferFileDetails = other.FDeferFileDetails;
        FLastReadErrno = other.FLastReadErrno;
    }
    return *this;
}

std::uint32_t TDirectoryListing::Open(const QString& dir) {
    Close();
    QByteArray path;
    if (!EncodeFileName(dir, path) || path.isEmpty())
        return ERROR_PATH_NOT_FOUND;
    // A descriptor opened by path is owned; one taken from a TFolderHandle (362) is only borrowed.
    return Adopt(OpenDirectory(path), true);
}

std::uint32_t TDirectoryListing::Open(const TFolderHandle& aFolder) {
    Close();
    if (!aFolder.IsOpen())
        return ERROR_INVALID_HANDLE;
    return Adopt(aFolder.Fd(), false);
}

std::uint32_t TDirectoryListing::Adopt(int aFd, bool aOwned) {
    if (aFd < 0)
        return errno == ENOENT ? ERROR_PATH_NOT_FOUND : WindowsErrorFromErrno(errno);
    // The new folder may lie on another device.
    FDevice.reset();
    // The buffer is allocated once and kept across reopens; it needs no zeroing, since getdents64
    // writes before anything is read.
    if (!FBuffer)
        FBuffer = std::make_unique_for_overwrite<char[]>(ListingBufferSize);
    FBufferPos = FBufferEnd = 0;
    FLastReadErrno = 0;
    FFd = aFd;
    FOwnsFd = aOwned;
    return ERROR_SUCCESS;
}

bool TDirectoryListing::Next(TFileEntryInfo& entry, std::uint32_t& error) {
    if (FFd < 0) {
        error = ERROR_INVALID_HANDLE;
        return false;
    }
    for (;;) {
        if (FBufferPos >= FBufferEnd) {
            // Returns the bytes filled, 0 at the end of the folder, or -1 with errno set.
            const ssize_t n = getdents64(FFd, FBuffer.get(), ListingBufferSize);
            if (n <= 0) {
                FLastReadErrno = n == 0 ? 0 : errno;
                error = n == 0 ? ERROR_NO_MORE_FILES : WindowsErrorFromErrno(FLastReadErrno);
                return false;
            }
            FBufferPos = 0;
            FBufferEnd = int(n);
        }
        const auto* d = reinterpret_cast<const struct dirent64*>(FBuffer.get() + FBufferPos);
        // d_reclen includes padding and leads to the next record.
        FBufferPos += d->d_reclen;
        const bool selfOrParent =
            d->d_name[0] == '.' && (d->d_name[1] == 0 || (d->d_name[1] == '.' && d->d_name[2] == 0));
        if (selfOrParent && FSkipSelfAndParent)
            continue;
        // DT_UNKNOWN and every kind other than these fall through to an immediate statx, so the
        // walk always knows what it may enter.
        if (FDeferFileDetails && (d->d_type == DT_REG || (d->d_type == DT_DIR && selfOrParent))) {
            entry.Name = DecodeFileName(d->d_name, qsizetype(strlen(d->d_name)));
            if (d->d_type == DT_REG && FWanted && FWanted(entry.Name)) {
                struct statx st;
                // Anything but the file listed is left for the reader to query.
                if (statx(FFd, d->d_name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, StatxMask, &st) == 0 &&
                    S_ISREG(st.stx_mode)) {
                    FillEntry(st, FFd, d->d_name, FDevice, entry);
                    error = ERROR_SUCCESS;
                    return true;
                }
            }
            // Every detail is zeroed so that values from a reused entry do not show through.
            entry.Attr = (d->d_type == DT_DIR ? FILE_ATTRIBUTE_DIRECTORY : 0) |
                         (d->d_name[0] == '.' ? FILE_ATTRIBUTE_HIDDEN : 0);
            entry.Size = 0;
            entry.CreationTime = entry.LastAccessTime = entry.LastWriteTime = 0;
            entry.DetailsPending = true;
            entry.DetailsUnknown = false;
            entry.DetailsError = 0;
            error = ERROR_SUCCESS;
            return true;
        }
        entry.DetailsPending = false;
        struct statx st;
        if (statx(FFd, d->d_name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, StatxMask, &st) != 0) {
            const int queryError = errno;
            // Skipped by looping on to the next record.
            if (queryError == ENOENT)
                continue; // gone since it was listed
            // Listed but not queryable (a folder readable without search
            // permission): the name and its kind are all there is.
            entry.Name = DecodeFileName(d->d_name, qsizetype(strlen(d->d_name)));
            // With DT_UNKNOWN the folder bit stays clear here.
            entry.Attr = d->d_type == DT_DIR ? FILE_ATTRIBUTE_DIRECTORY : 0;
            if (d->d_name[0] == '.')
                entry.Attr |= FILE_ATTRIBUTE_HIDDEN;
            entry.Size = 0;
            entry.CreationTime = entry.LastAccessTime = entry.LastWriteTime = 0;
            entry.DetailsUnknown = true;
            entry.DetailsError = queryError;
            error = ERROR_SUCCESS;
            return true;
        }
        entry.Name = DecodeFileName(d->d_name, qsizetype(strlen(d->d_name)));
        FillEntry(st, FFd, d->d_name, FDevice, entry);
        error = ERROR_SUCCESS;
        return true;
    }
}

// The buffer is kept for reuse; a borrowed descriptor stays open for its handle.
void TDirectoryListing::Close() {
    if (FFd >= 0) {
        if (FOwnsFd)
            close(FFd);
        FFd = -1;
    }
    FBufferPos = FBufferEnd = 0;
}

std::uint32_t QueryEntry(const QString& path, TFileEntryInfo& entry) {
    QByteArray bytes;
    if (!EncodeFileName(path, bytes) || bytes.isEmpty())
        return ERROR_FILE_NOT_FOUND;
    // The folder is opened following links, while the last component is queried without following
    // it.
    const auto [folder, name] = SplitFolderAndName(bytes);
    const int dirFd = OpenDirectory(folder);
    if (dirFd < 0)
        return errno == ENOENT ? ERROR_PATH_NOT_FOUND : WindowsErrorFromErrno(errno);
    std::optional<std::uint64_t> parentDevice;
    struct statx st;
    // For "/" the name is empty, so the root itself is queried as "."; the decoded name is then
    // empty.
    const char* entryName = name.isEmpty() ? "." : name.constData();
    const int rc = statx(dirFd, entryName, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, StatxMask, &st);
    // Saved before close, which may change errno.
    const int saved = errno;
    if (rc == 0) {
        entry.Name = DecodeFileName(name);
        FillEntry(st, dirFd, entryName, parentDevice, entry);
    }
    close(dirFd);
    if (rc != 0)
        return saved == ENOENT ? ERROR_FILE_NOT_FOUND : WindowsErrorFromErrno(saved);
    return ERROR_SUCCESS;
}

} // namespace trawlex
