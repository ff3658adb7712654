#include "platform/Drives.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QHash>
#include <QSet>

#include "platform/FileOperations.h"
#include "platform/PathCodec.h"
#include "platform/VolumeQuery.h"
#include "platform/WinTypes.h"

namespace trawlex {

namespace {

// Decodes the kernel's octal escapes (\040 for a space, \134 for a backslash ...).
QByteArray UnescapeOctal(const QByteArray& field) {
    if (!field.contains('\\'))
        return field;
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1], b = field[i + 2], d = field[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && d >= '0' && d <= '7') {
                out += char(((a - '0') << 6) | ((b - '0') << 3) | (d - '0'));
                i += 3;
                continue;
            }
        }
        out += c;
    }
    return out;
}

bool ParseNumber(const QByteArray& text, std::uint32_t& value) {
    bool ok = false;
    const uint v = text.toUInt(&ok, 10);
    value = v;
    return ok;
}

// Path equals Folder or lies below it (Folder without trailing delimiter, or "/").
bool IsAtOrBelow(const QString& path, const QString& folder) {
    if (folder == QLatin1String("/"))
        return path.startsWith(u'/');
    return path == folder ||
           (path.startsWith(folder) && path.size() > folder.size() && path[folder.size()] == u'/');
}

bool IsPseudoFileSystem(const QString& type) {
    static const QSet<QString> pseudo = {
        QStringLiteral("proc"),
        QStringLiteral("sysfs"),
        QStringLiteral("cgroup"),
        QStringLiteral("cgroup2"),
        QStringLiteral("devpts"),
        QStringLiteral("devtmpfs"),
        QStringLiteral("mqueue"),
        QStringLiteral("securityfs"),
        QStringLiteral("debugfs"),
        QStringLiteral("tracefs"),
        QStringLiteral("pstore"),
        QStringLiteral("bpf"),
        QStringLiteral("configfs"),
        QStringLiteral("fusectl"),
        QStringLiteral("hugetlbfs"),
        QStringLiteral("binfmt_misc"),
        QStringLiteral("autofs"),
        QStringLiteral("efivarfs"),
        QStringLiteral("selinuxfs"),
        QStringLiteral("rpc_pipefs"),
        QStringLiteral("nsfs"),
        QStringLiteral("nfsd"),
        QStringLiteral("fuse.gvfsd-fuse"),
        QStringLiteral("fuse.portal"),
        QStringLiteral("rootfs"),
        QStringLiteral("overlay"),
        QStringLiteral("squashfs"),
        QStringLiteral("fuse.xdg-document-portal"),
    };
    return pseudo.contains(type);
}

// The document portals of sandboxed desktop programs, whatever type the
// fuse daemon reports.
bool IsDocumentPortal(const TMountEntry& mount) {
    return mount.FileSystemType.startsWith(QLatin1String("fuse")) &&
           (mount.Source == QLatin1String("portal") || mount.Source == QLatin1String("xdg-document-portal"));
}

bool IsNetworkFileSystem(const QString& type) {
    static const QSet<QString> network = {
        QStringLiteral("nfs"),
        QStringLiteral("nfs4"),
        QStringLiteral("cifs"),
        QStringLiteral("smb3"),
        QStringLiteral("smbfs"),
        QStringLiteral("ncpfs"),
        QStringLiteral("9p"),
        QStringLiteral("afs"),
        QStringLiteral("ceph"),
        QStringLiteral("glusterfs"),
        QStringLiteral("sshfs"),
        QStringLiteral("fuse.sshfs"),
        QStringLiteral("fuse.glusterfs"),
        QStringLiteral("fuse.rclone"),
        QStringLiteral("fuse.s3fs"),
        QStringLiteral("davfs"),
        QStringLiteral("fuse.davfs2"),
    };
    return network.contains(type);
}

// The file-system flag bits that a file system of that type offers.
std::uint32_t FlagsOfFileSystem(const QString& type) {
    static const QSet<QString> caseBlind = {
        QStringLiteral("vfat"),  QStringLiteral("msdos"), QStringLiteral("exfat"), QStringLiteral("ntfs"),
        QStringLiteral("ntfs3"), QStringLiteral("cifs"),  QStringLiteral("smb3"),  QStringLiteral("smbfs"),
    };
    static const QSet<QString> unicodeNames = {
        QStringLiteral("vfat"),  QStringLiteral("exfat"), QStringLiteral("ntfs"),
        QStringLiteral("ntfs3"), QStringLiteral("udf"),   QStringLiteral("hfsplus"),
    };
    static const QSet<QString> posixAcls = {
        QStringLiteral("ext2"),     QStringLiteral("ext3"), QStringLiteral("ext4"),  QStringLiteral("xfs"),
        QStringLiteral("btrfs"),    QStringLiteral("zfs"),  QStringLiteral("f2fs"),  QStringLiteral("jfs"),
        QStringLiteral("reiserfs"), QStringLiteral("ntfs"), QStringLiteral("ntfs3"), QStringLiteral("tmpfs"),
    };
    static const QSet<QString> noLinks = {
        QStringLiteral("vfat"),    QStringLiteral("msdos"), QStringLiteral("exfat"),
        QStringLiteral("iso9660"), QStringLiteral("udf"),
    };
    std::uint32_t flags = 0;
    if (type != QLatin1String("msdos"))
        flags |= FILE_CASE_PRESERVED_NAMES;
    if (!caseBlind.contains(type))
        flags |= FILE_CASE_SENSITIVE_SEARCH;
    if (unicodeNames.contains(type))
        flags |= FILE_UNICODE_ON_DISK;
    if (posixAcls.contains(type))
        flags |= FILE_PERSISTENT_ACLS;
    if (!noLinks.contains(type))
        flags |= FILE_SUPPORTS_SPARSE_FILES | FILE_SUPPORTS_HARD_LINKS;
    return flags;
}

// The system path of a device named in the mount table, under the environment's
// device tree; empty when Source is no device path.
QByteArray DevicePathOf(const QString& source, const TDriveEnvironment& env) {
    if (!source.startsWith(QLatin1String("/dev/")))
        return QByteArray();
    return EncodeFileName(env.DevRoot + source.mid(4));
}

bool ReadFirstLine(const QString& fileName, QByteArray& line) {
    if (!ReadFileContents(fileName, line, 4096))
        return false;
    line = line.trimmed();
    return true;
}

bool IsRemovable(const TDrive& drive, const TDriveEnvironment& env) {
    std::uint32_t major = drive.DeviceMajor;
    std::uint32_t minor = drive.DeviceMinor;
    // File systems such as btrfs report an anonymous device number; the
    // device named as the source has the real one.
    const QByteArray device = DevicePathOf(drive.Source, env);
    struct stat st;
    if (!device.isEmpty() && stat(device.constData(), &st) == 0 && S_ISBLK(st.st_mode)) {
        major = ::major(st.st_rdev);
        minor = ::minor(st.st_rdev);
    }
    if (major == 0)
        return false;
    const QString blockDir = env.SysRoot + QStringLiteral("/dev/block/%1:%2").arg(major).arg(minor);
    QByteArray flag;
    // A partition carries no flag of its own; its disk (the parent in sysfs) does.
    if (!ReadFirstLine(blockDir + QStringLiteral("/removable"), flag) &&
        !ReadFirstLine(blockDir + QStringLiteral("/../removable"), flag))
        return false;
    return flag == "1";
}

int DriveTypeOfMount(const TDrive& drive, const TDriveEnvironment& env) {
    const QString& type = drive.FileSystemType;
    if (type == QLatin1String("iso9660") || type == QLatin1String("udf"))
        return DRIVE_CDROM;
    if (IsNetworkFileSystem(type))
        return DRIVE_REMOTE;
    if (type == QLatin1String("tmpfs") || type == QLatin1String("ramfs"))
        return DRIVE_RAMDISK;
    return IsRemovable(drive, env) ? DRIVE_REMOVABLE : DRIVE_FIXED;
}

// udev writes unsafe characters of a label as \xHH.
QString DecodeUdevName(const QByteArray& name) {
    QByteArray out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            bool ok = false;
            const int value = name.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out += char(value);
                i += 3;
                continue;
            }
        }
        out += name[i];
    }
    return DecodeFileName(out);
}

QByteArray RealPath(const QByteArray& path) {
    char* resolved = realpath(path.constData(), nullptr);
    if (!resolved)
        return QByteArray();
    QByteArray result(resolved);
    free(resolved);
    return result;
}

// The label under which the device of the drive is listed in the
// environment's by-label folder; empty when none.
QString LabelOfDrive(const TDrive& drive, const TDriveEnvironment& env) {
    const QByteArray device = DevicePathOf(drive.Source, env);
    if (device.isEmpty())
        return QString();
    struct stat deviceStat;
    const bool deviceIsBlock = stat(device.constData(), &deviceStat) == 0 && S_ISBLK(deviceStat.st_mode);
    const QByteArray deviceReal = RealPath(device);
    if (!deviceIsBlock && deviceReal.isEmpty())
        return QString();

    const QByteArray folder = EncodeFileName(env.DevRoot + QStringLiteral("/disk/by-label"));
    if (folder.isEmpty())
        return QString();
    DIR* dir = opendir(folder.constData());
    if (!dir)
        return QString();
    QString label;
    while (dirent* entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray link = folder + '/' + name;
        struct stat st;
        if (stat(link.constData(), &st) != 0)
            continue;
        const bool same = deviceIsBlock ? (S_ISBLK(st.st_mode) && st.st_rdev == deviceStat.st_rdev)
                                        : RealPath(link) == deviceReal;
        if (same) {
            label = DecodeUdevName(name);
            break;
        }
    }
    closedir(dir);
    return label;
}

QByteArray MountTableText() {
    QByteArray text;
    ReadFileContents(QStringLiteral("/proc/self/mountinfo"), text);
    return text;
}

// Cached attributes only and no automounting: a dead network server or an
// idle automount point must not stall the drive table.
bool IsFolder(const QString& path) {
    const QByteArray bytes = EncodeFileName(path);
    struct statx st;
    return !bytes.isEmpty() &&
           statx(AT_FDCWD, bytes.constData(), AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, STATX_TYPE, &st) == 0 &&
           S_ISDIR(st.stx_mode);
}

} // namespace

QList<TMountEntry> ParseMountInfo(const QByteArray& text) {
    QList<TMountEntry> mounts;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QList<QByteArray> fields = rawLine.trimmed().split(' ');
        // id, parent, major:minor, root, mount point, options, optional fields..., "-", type, source, ...
        if (fields.size() < 9)
            continue;
        qsizetype separator = -1;
        for (qsizetype i = 6; i < fields.size(); ++i) {
            if (fields[i] == "-") {
                separator = i;
                break;
            }
        }
        if (separator < 0 || separator + 2 >= fields.size())
            continue;
        const QList<QByteArray> numbers = fields[2].split(':');
        TMountEntry mount;
        if (!ParseNumber(fields[0], mount.MountId) || !ParseNumber(fields[1], mount.ParentId))
            continue;
        if (numbers.size() != 2 || !ParseNumber(numbers[0], mount.DeviceMajor) ||
            !ParseNumber(numbers[1], mount.DeviceMinor))
            continue;
        const QByteArray texts[] = {UnescapeOctal(fields[3]), UnescapeOctal(fields[4]),
                                    UnescapeOctal(fields[separator + 1]),
                                    UnescapeOctal(fields[separator + 2])};
        // The kernel never writes a NUL; no file name can hold one.
        if (std::any_of(std::begin(texts), std::end(texts),
                        [](const QByteArray& t) { return t.contains('\0'); }))
            continue;
        QString path = DecodeFileName(texts[1]);
        if (!path.startsWith(u'/'))
            continue;
        while (path.size() > 1 && path.endsWith(u'/'))
            path.chop(1);
        mount.MountPath = path;
        mount.FileSystemRoot = DecodeFileName(texts[0]);
        mount.FileSystemType = DecodeFileName(texts[2]);
        mount.Source = DecodeFileName(texts[3]);
        mounts.append(mount);
    }
    return mounts;
}

bool IsDriveMount(const TMountEntry& mount) {
    const QString& path = mount.MountPath;
    const QString& type = mount.FileSystemType;
    if (IsAtOrBelow(path, QStringLiteral("/proc")) || IsAtOrBelow(path, QStringLiteral("/sys")) ||
        IsAtOrBelow(path, QStringLiteral("/dev")))
        return false;
    if (IsPseudoFileSystem(type))
        return false;
    if (type == QLatin1String("tmpfs") && IsAtOrBelow(path, QStringLiteral("/run")))
        return false;
    return !IsDocumentPortal(mount);
}

QList<TMountEntry> SelectDriveMounts(const QList<TMountEntry>& mounts) {
    // The mount tree: children by parent; mounts whose parent is not listed
    // hang below a virtual top (index -1).
    QHash<std::uint32_t, qsizetype> byId;
    for (qsizetype i = 0; i < mounts.size(); ++i)
        byId.insert(mounts[i].MountId, i);
    QHash<qsizetype, QList<qsizetype>> children;
    for (qsizetype i = 0; i < mounts.size(); ++i) {
        const auto parent = byId.constFind(mounts[i].ParentId);
        const bool top = parent == byId.constEnd() || *parent == i || mounts[i].MountId == mounts[i].ParentId;
        children[top ? -1 : *parent].append(i);
    }

    // The mount a lookup of Path ends on, crossing mount points as the kernel
    // does: at each step the nearest mount point on the way down wins, and of
    // several on the same point the later one.
    const auto resolve = [&](const QString& path) {
        qsizetype current = -1;
        for (qsizetype steps = 0; steps <= mounts.size(); ++steps) {
            qsizetype next = -1;
            const auto found = children.constFind(current);
            if (found == children.constEnd())
                break;
            for (qsizetype child : *found)
                if (IsAtOrBelow(path, mounts[child].MountPath) &&
                    (next < 0 || mounts[child].MountPath.size() <= mounts[next].MountPath.size()))
                    next = child;
            if (next < 0)
                break;
            current = next;
        }
        return current;
    };

    QList<qsizetype> candidates;
    for (qsizetype i = 0; i < mounts.size(); ++i)
        if (resolve(mounts[i].MountPath) == i &&
            (mounts[i].MountPath == QLatin1String("/") || IsDriveMount(mounts[i])))
            candidates.append(i);

    // A bind mount shows a file system, or a folder of it, a second time: of
    // the mounts of one device the one showing the widest folder stays, and of
    // equal ones the first mounted. The root file system always stays.
    const auto repeats = [&](const TMountEntry& mount, const TMountEntry& other) {
        if (mount.DeviceMajor != other.DeviceMajor || mount.DeviceMinor != other.DeviceMinor ||
            mount.FileSystemRoot.isEmpty() || other.FileSystemRoot.isEmpty())
            return false;
        return mount.FileSystemRoot != other.FileSystemRoot &&
               IsAtOrBelow(mount.FileSystemRoot, other.FileSystemRoot);
    };
    QList<TMountEntry> selected;
    bool haveRoot = false;
    for (qsizetype i : candidates) {
        const TMountEntry& mount = mounts[i];
        const bool isRoot = mount.MountPath == QLatin1String("/");
        haveRoot = haveRoot || isRoot;
        bool repeat = false;
        for (qsizetype j : candidates) {
            const TMountEntry& other = mounts[j];
            if (j == i)
                continue;
            if (repeats(mount, other) ||
                (j < i && other.DeviceMajor == mount.DeviceMajor && other.DeviceMinor == mount.DeviceMinor &&
                 other.FileSystemRoot == mount.FileSystemRoot && !other.FileSystemRoot.isEmpty())) {
                repeat = true;
                break;
            }
        }
        if (isRoot || !repeat)
            selected.append(mount);
    }
    if (!haveRoot) {
        TMountEntry root;
        root.MountPath = QStringLiteral("/");
        selected.append(root);
    }
    std::sort(selected.begin(), selected.end(),
              [](const TMountEntry& a, const TMountEntry& b) { return a.MountPath < b.MountPath; });
    return selected;
}

QList<TDrive> AssignDrives(const QList<TMountEntry>& selected, const TDriveEnvironment& env) {
    QList<TDrive> drives;
    drives.reserve(selected.size());
    for (qsizetype i = 0; i < selected.size(); ++i) {
        const TMountEntry& mount = selected[i];
        TDrive drive;
        if (i < 24)
            drive.Letter = QChar(char16_t(u'C' + i));
        drive.MountPath = mount.MountPath;
        drive.Root = mount.MountPath == QLatin1String("/") ? mount.MountPath : mount.MountPath + u'/';
        drive.FileSystemType = mount.FileSystemType;
        drive.Source = mount.Source;
        drive.DeviceMajor = mount.DeviceMajor;
        drive.DeviceMinor = mount.DeviceMinor;
        drive.Type = DriveTypeOfMount(drive, env);
        drives.append(drive);
    }
    return drives;
}

QList<TDrive> BuildDriveTable(const QList<TMountEntry>& mounts, const TDriveEnvironment& env) {
    return AssignDrives(SelectDriveMounts(mounts), env);
}

QList<TDrive> CurrentDrives() {
    // The table is built again only when the mount table changed: the kernel
    // marks an open mount table with a priority event at every mount and
    // unmount (the poll takes the mark), so one poll without waiting tells
    // whether the table built last still holds. Where the mark cannot be
    // watched, the table is built at every call.
    static std::mutex lock;
    static int watchFd = -1;
    static ino_t watchedSpace = 0;
    static bool built = false;
    static QList<TDrive> drives;
    const std::lock_guard<std::mutex> guard(lock);
    // The watch belongs to the mount namespace it was opened in: a process
    // that moved to another one watches that one from then on.
    struct stat space {};
    const ino_t currentSpace = ::stat("/proc/self/ns/mnt", &space) == 0 ? space.st_ino : 0;
    if (watchFd < 0 || currentSpace != watchedSpace) {
        if (watchFd >= 0)
            ::close(watchFd);
        watchFd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        watchedSpace = currentSpace;
        built = false;
    }
    if (built && watchFd >= 0) {
        pollfd watch{watchFd, POLLPRI, 0};
        int ready = 0;
        do
            ready = ::poll(&watch, 1, 0);
        while (ready < 0 && errno == EINTR);
        if (ready == 0)
            return drives;
    }
    QList<TMountEntry> selected = SelectDriveMounts(ParseMountInfo(MountTableText()));
    selected.removeIf([](const TMountEntry& mount) { return !IsFolder(mount.MountPath); });
    drives = AssignDrives(selected);
    built = true;
    return drives;
}

const TDrive* DriveOfPath(const QList<TDrive>& drives, const QString& path) {
    if (!path.startsWith(u'/'))
        return nullptr;
    const QString withDelimiter = path.endsWith(u'/') ? path : path + u'/';
    const TDrive* best = nullptr;
    for (const TDrive& drive : drives)
        if (withDelimiter.startsWith(drive.Root) && (!best || drive.Root.size() > best->Root.size()))
            best = &drive;
    return best;
}

const TDrive* DriveOfLetter(const QList<TDrive>& drives, QChar letter) {
    if (letter.isNull())
        return nullptr;
    const QChar upper = letter.toUpper();
    for (const TDrive& drive : drives)
        if (!drive.Letter.isNull() && drive.Letter == upper)
            return &drive;
    return nullptr;
}

bool ReadVolumeDetails(const TDrive& drive, TVolumeDetails& details, const TDriveEnvironment& env) {
    details = TVolumeDetails();
    const QByteArray root = EncodeFileName(drive.Root);
    struct statvfs vfs;
    if (root.isEmpty() || !TimedStatvfs(root, vfs))
        return false;
    details.Label = LabelOfDrive(drive, env);
    const std::uint64_t fsid = vfs.f_fsid;
    details.SerialNumber = std::uint32_t(fsid) ^ std::uint32_t(fsid >> 32);
    details.MaximumComponentLength = std::uint32_t(vfs.f_namemax);
    details.FileSystemFlags = FlagsOfFileSystem(drive.FileSystemType);
    if (vfs.f_flag & ST_RDONLY)
        details.FileSystemFlags |= FILE_READ_ONLY_VOLUME;
    details.TotalBytes = std::int64_t(vfs.f_blocks) * std::int64_t(vfs.f_frsize);
    return true;
}

std::int64_t TotalBytesOfVolume(const QString& root) {
    const QByteArray path = EncodeFileName(root);
    struct statvfs vfs;
    if (path.isEmpty() || !TimedStatvfs(path, vfs))
        return -1;
    return std::int64_t(vfs.f_blocks) * std::int64_t(vfs.f_frsize);
}

bool CanReadDriveDevice(const TDrive& drive, const TDriveEnvironment& env) {
    // The device the mount table names ("/dev/root" may not exist), else the
    // one of the mount's device number.
    const QByteArray candidates[] = {
        DevicePathOf(drive.Source, env),
        drive.DeviceMajor == 0
            ? QByteArray()
            : EncodeFileName(env.DevRoot +
                             QStringLiteral("/block/%1:%2").arg(drive.DeviceMajor).arg(drive.DeviceMinor)),
    };
    for (const QByteArray& device : candidates) {
        struct stat st;
        if (device.isEmpty() || stat(device.constData(), &st) != 0 || !S_ISBLK(st.st_mode))
            continue;
        // Opening asks the kernel itself, which knows groups and capabilities.
        const int fd = open(device.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            return false;
        close(fd);
        return true;
    }
    return false;
}

} // namespace trawlex
