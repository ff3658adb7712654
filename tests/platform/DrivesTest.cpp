/*
 * Checks how the mount table becomes a table of drive letters. ParseMountInfo reads lines in the
 * kernel's mountinfo format into TMountEntry records, IsDriveMount tells real file systems from
 * pseudo ones, and SelectDriveMounts keeps the reachable drive mounts without bind duplicates,
 * ordered by path. BuildDriveTable then gives them letters from C, types and roots that end with a
 * slash. DriveOfPath and DriveOfLetter look drives up in that table. ReadVolumeDetails and
 * CanReadDriveDevice take a TDriveEnvironment, whose SysRoot and DevRoot the fixture points into a
 * temporary tree in place of the system's own folders.
 */
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include <QDir>

#include "common/ChildProcess.h"
#include "common/Printers.h"
#include "common/TempTree.h"
#include "platform/Drives.h"
#include "platform/PathCodec.h"
#include "platform/WinTypes.h"

namespace trawlex {
namespace {

// A desktop machine's table: pseudo file systems (some listed before the root,
// as the kernel does), a stick whose name holds a blank, a disc, a share, snap
// images and the per-user mounts under /run.
const QByteArray DesktopTable = R"(22 28 0:21 / /proc rw,nosuid - proc proc rw
23 28 0:22 / /sys rw,nosuid - sysfs sysfs rw
24 28 0:5 / /dev rw,nosuid - devtmpfs udev rw,size=8k
30 28 8:1 / /boot/efi rw,relatime shared:2 - vfat /dev/sda1 rw
28 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw,errors=remount-ro
25 24 0:24 / /dev/shm rw - tmpfs tmpfs rw
26 23 0:25 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw
31 28 0:26 / /run rw,nosuid shared:5 - tmpfs tmpfs rw,mode=755
32 31 0:27 / /run/user/1000 rw shared:6 - tmpfs tmpfs rw,mode=700
33 32 0:28 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw
34 28 0:29 / /tmp rw shared:7 - tmpfs tmpfs rw
35 28 8:17 / /media/user/My\040Stick rw shared:8 - vfat /dev/sdb1 rw
36 28 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro
37 28 0:40 / /mnt/share rw - nfs4 server:/export rw
38 28 7:1 / /snap/core/123 ro - squashfs /dev/loop1 ro
39 28 0:41 / /home/user/remote rw - fuse.sshfs user@host:/ rw
40 28 0:42 / /var/lib/images ro - squashfs /var/lib/snapd/snaps/x_1.snap ro
)";

// Reduces mounts to their paths, so a test can compare both which mounts were chosen and their
// order.
QStringList PathsOf(const QList<TMountEntry>& mounts) {
    QStringList paths;
    for (const TMountEntry& m : mounts)
        paths.append(m.MountPath);
    return paths;
}

// Fields are the mount ID, the parent ID, major:minor, the root, the mount point and its options,
// then optional fields up to "-", then type, source and options. Octal escapes decode (\040 a
// blank, \134 a backslash, \011 a tab) in the path and in the source, the optional fields shared:8
// and master:2 are passed over, and a trailing slash is dropped from the path.
TEST(MountInfo, ParsesFieldsAndDecodesEscapes) {
    const QList<TMountEntry> mounts =
        ParseMountInfo("35 28 8:17 / /media/user/My\\040Stick rw shared:8 master:2 - vfat /dev/sdb1 rw\n"
                       "36 28 8:18 / /mnt/back\\134slash\\011tab rw - ext4 /dev/sdb2 rw\n"
                       "37 28 8:19 / /mnt/caf\\303\\251/raw\\377 rw - ext4 /dev/sdb3 rw\n"
                       "38 28 8:20 / /mnt/trailing/ rw - ext4 //server/x\\040y rw\n");
    ASSERT_EQ(mounts.size(), 4);
    EXPECT_EQ(mounts[0].MountId, 35u);
    EXPECT_EQ(mounts[0].ParentId, 28u);
    EXPECT_EQ(mounts[0].DeviceMajor, 8u);
    EXPECT_EQ(mounts[0].DeviceMinor, 17u);
    EXPECT_EQ(mounts[0].MountPath, QStringLiteral("/media/user/My Stick"));
    EXPECT_EQ(mounts[0].FileSystemType, QStringLiteral("vfat"));
    EXPECT_EQ(mounts[0].Source, QStringLiteral("/dev/sdb1"));
    EXPECT_EQ(mounts[1].MountPath, QStringLiteral("/mnt/back\\slash\ttab"));
    // Names go through the file-name codec: UTF-8 decodes, a stray byte is kept.
    EXPECT_EQ(mounts[2].MountPath, QStringLiteral("/mnt/caf\u00e9/raw") + QChar(0xDCFF));
    EXPECT_EQ(mounts[3].MountPath, QStringLiteral("/mnt/trailing"));
    EXPECT_EQ(mounts[3].Source, QStringLiteral("//server/x y"));
}

TEST(MountInfo, PassesOverMalformedLines) {
    // Each bad line is dropped and parsing goes on: an empty line, too few fields, no "-"
    // separator, a relative mount point, an ID that is not a number, a device without a colon,
    // nothing after the separator, and an escape that decodes to a NUL byte in the path or the
    // source. The good line is still read although it has no final newline.
    const QList<TMountEntry> mounts = ParseMountInfo("\n"
                                                     "garbage\n"
                                                     "35 28 8:17 / /no/separator rw vfat /dev/sdb1 rw x y\n"
                                                     "36 28 8:17 / relative/path rw - ext4 /dev/sdb1 rw\n"
                                                     "x7 28 8:17 / /bad/id rw - ext4 /dev/sdb1 rw\n"
                                                     "38 28 8-17 / /bad/device rw - ext4 /dev/sdb1 rw\n"
                                                     "39 28 8:17 / /no/source rw -\n"
                                                     "41 28 8:17 / /nul\\000byte rw - ext4 /dev/sdb1 rw\n"
                                                     "42 28 8:17 / /nul rw - ext4 /dev/sdb\\0001 rw\n"
                                                     "40 28 8:17 / /good rw - ext4 /dev/sdb1 rw");
    EXPECT_EQ(PathsOf(mounts), QStringList{QStringLiteral("/good")});
}

TEST(MountInfo, TellsDriveMountsFromPseudoOnes) {
    struct TCase {
        const char* Path;
        const char* Type;
        const char* Source;
        bool Drive;
    };
    // tmpfs counts as a drive at /tmp but not under /sys, /dev or /run, while /run/media still
    // holds drives and /devices is not under /dev. proc, binfmt_misc, hugetlbfs, cgroup2, overlay,
    // autofs and the squashfs images are never drives here. A plain fuse mount counts unless its
    // source is portal, and ramfs counts.
    const TCase cases[] = {
        {"/", "ext4", "/dev/sda2", true},
        {"/home", "btrfs", "/dev/sda3", true},
        {"/tmp", "tmpfs", "tmpfs", true},
        {"/mnt/share", "nfs4", "server:/x", true},
        {"/proc", "proc", "proc", false},
        {"/proc/sys/fs/binfmt_misc", "binfmt_misc", "binfmt_misc", false},
        {"/sys/fs/cgroup", "tmpfs", "tmpfs", false},
        {"/dev/shm", "tmpfs", "tmpfs", false},
        {"/dev/hugepages", "hugetlbfs", "hugetlbfs", false},
        {"/devices", "ext4", "/dev/sdc1", true}, // only /dev itself and below
        {"/run", "tmpfs", "tmpfs", false},
        {"/run/user/1000", "tmpfs", "tmpfs", false},
        {"/run/media/user/STICK", "vfat", "/dev/sdb1", true},
        {"/run/user/1000/doc", "fuse.portal", "portal", false},
        {"/mnt/cg", "cgroup2", "cgroup2", false},
        {"/snap/core/123", "squashfs", "/dev/loop1", false},
        {"/var/lib/x", "squashfs", "/var/lib/snapd/snaps/x_1.snap", false},
        {"/opt/image", "squashfs", "/srv/image.sqfs", false},
        {"/var/lib/docker/overlay2/x/merged", "overlay", "overlay", false},
        {"/home/user/auto", "autofs", "systemd-1", false},
        {"/run/user/1000/doc", "fuse.xdg-document-portal", "xdg-document-portal", false},
        {"/home/user/.portal", "fuse", "portal", false},
        {"/home/user/fuse", "fuse", "mydaemon", true},
        {"/srv/ram", "ramfs", "ramfs", true},
    };
    for (const TCase& c : cases) {
        TMountEntry mount;
        mount.MountPath = QString::fromUtf8(c.Path);
        mount.FileSystemType = QString::fromUtf8(c.Type);
        mount.Source = QString::fromUtf8(c.Source);
        EXPECT_EQ(IsDriveMount(mount), c.Drive) << c.Path << " " << c.Type;
    }
}

TEST(MountInfo, SelectsReachableDriveMountsInPathOrder) {
    // Pseudo file systems, everything under /run, and both squashfs images are dropped. The rest
    // is sorted by path, so "/" leads although it is the fifth line, and "/media/cdrom" comes
    // before "/media/user/My Stick".
    const QList<TMountEntry> selected = SelectDriveMounts(ParseMountInfo(DesktopTable));
    EXPECT_EQ(PathsOf(selected), (QStringList{"/", "/boot/efi", "/home/user/remote", "/media/cdrom",
                                              "/media/user/My Stick", "/mnt/share", "/tmp"}));
}

TEST(MountInfo, LaterMountsHideEarlierOnes) {
    // The expectations amount to this: a mount is hidden when a later line in the table mounts the
    // same path or a folder above it. /srv/a/c comes after /srv/a and lies below it, so it stays,
    // while /opt disappears entirely because the autofs mount that hides /opt/x/y is no drive
    // itself.
    const QList<TMountEntry> selected = SelectDriveMounts(ParseMountInfo(
        // over-mounted: the second mount sits on the first at the same path
        "28 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
        "50 28 8:33 / /mnt/data rw - ext4 /dev/sdc1 rw\n"
        "51 50 8:49 / /mnt/data rw - xfs /dev/sdd1 rw\n"
        // a folder above is mounted later: the older mount below it is unreachable
        "60 28 8:65 / /srv/a/b rw - ext4 /dev/sde1 rw\n"
        "61 28 8:81 / /srv/a rw - ext4 /dev/sdf1 rw\n"
        // made after /srv/a on top of it: reachable
        "62 61 8:97 / /srv/a/c rw - ext4 /dev/sdg1 rw\n"
        // hidden by a pseudo file system, which itself is no drive
        "70 28 8:113 / /opt/x/y rw - ext4 /dev/sdh1 rw\n"
        "71 28 0:50 / /opt/x rw - autofs systemd-1 rw\n"));
    EXPECT_EQ(PathsOf(selected), (QStringList{"/", "/mnt/data", "/srv/a", "/srv/a/c"}));
    // The mount kept at /mnt/data is the later xfs one, not the ext4 mount beneath it.
    EXPECT_EQ(selected[1].FileSystemType, QStringLiteral("xfs"));
}

// FileSystemRoot is the fourth field, the folder of the file system shown at the mount point,
// decoded like the path.
TEST(MountInfo, ParsesTheFileSystemRoot) {
    const QList<TMountEntry> mounts =
        ParseMountInfo("40 28 8:2 /home/user/My\\040Data /srv/data rw - ext4 /dev/sda2 rw\n"
                       "41 28 0:32 /@home /home rw - btrfs /dev/sda3 rw\n");
    ASSERT_EQ(mounts.size(), 2);
    EXPECT_EQ(mounts[0].FileSystemRoot, QStringLiteral("/home/user/My Data"));
    EXPECT_EQ(mounts[1].FileSystemRoot, QStringLiteral("/@home"));
}

TEST(MountInfo, BindMountsOfListedFileSystemsAreNoDrives) {
    // The expectations amount to this: a mount is left out when another mount of the same device
    // number shows the same folder or one above it, and of two showing the same folder the one
    // listed first stays. So /srv/data (/home/user/data under the root's "/") goes, as does
    // /mnt/photos although it is listed before /mnt/disk. /opt/sub (/@home/user/sub under /@home)
    // goes too, while /home and /srv show separate folders and both stay. /mnt/sub is a folder of
    // the share's "/" and goes, and the two tmpfs mounts differ in device number, so both stay.
    const QList<TMountEntry> selected =
        SelectDriveMounts(ParseMountInfo("28 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
                                         // a folder of the root file system bound elsewhere
                                         "40 28 8:2 /home/user/data /srv/data rw - ext4 /dev/sda2 rw\n"
                                         // a stick, then the whole stick bound a second time
                                         "41 28 8:17 / /media/user/STICK rw - vfat /dev/sdb1 rw\n"
                                         "42 28 8:17 / /home/user/stick rw - vfat /dev/sdb1 rw\n"
                                         // a folder of the stick bound before the whole stick is listed
                                         "43 28 8:33 /photos /mnt/photos rw - ext4 /dev/sdc1 rw\n"
                                         "44 28 8:33 / /mnt/disk rw - ext4 /dev/sdc1 rw\n"
                                         // btrfs subvolumes share a device but show different folders
                                         "45 28 0:40 /@home /home rw - btrfs /dev/sdd1 rw\n"
                                         "46 28 0:40 /@srv /srv rw - btrfs /dev/sdd1 rw\n"
                                         "47 45 0:40 /@home/user/sub /opt/sub rw - btrfs /dev/sdd1 rw\n"
                                         // two tmpfs instances are two file systems
                                         "48 28 0:50 / /tmp rw - tmpfs tmpfs rw\n"
                                         "49 28 0:51 / /var/tmp rw - tmpfs tmpfs rw\n"
                                         // a share mounted twice at different folders of the export
                                         "50 28 0:60 / /mnt/share rw - nfs4 server:/export rw\n"
                                         "51 28 0:60 /sub /mnt/sub rw - nfs4 server:/export/sub rw\n"));
    EXPECT_EQ(PathsOf(selected), (QStringList{"/", "/home", "/media/user/STICK", "/mnt/disk", "/mnt/share",
                                              "/srv", "/tmp", "/var/tmp"}));
}

TEST(MountInfo, RootStaysWhenItIsABindMount) {
    // A container's root: a folder of the host's disk, which is also bound
    // elsewhere whole.
    const QList<TMountEntry> selected =
        SelectDriveMounts(ParseMountInfo("28 1 254:0 /containers/x/rootfs / rw - ext4 /dev/vda rw\n"
                                         "29 28 254:0 / /host rw - ext4 /dev/vda rw\n"
                                         "30 28 254:0 /etc/hostname2 /data rw - ext4 /dev/vda rw\n"));
    // By the bind rule the root would go, since /host shows "/" of the same device, yet the root
    // always stays. /host stays as well, and /data goes because /etc/hostname2 is a folder below
    // the "/" that /host shows.
    EXPECT_EQ(PathsOf(selected), (QStringList{"/", "/host"}));
}

TEST(MountInfo, SnapOverlayBindTmpfsNfsDesktop) {
    // A desktop with snaps, a container overlay, a bind mount, a tmpfs and a share.
    const QList<TMountEntry> selected = SelectDriveMounts(ParseMountInfo(
        "28 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
        "29 28 259:1 / /boot/efi rw shared:2 - vfat /dev/nvme0n1p1 rw\n"
        "60 28 7:3 / /snap/firefox/4336 ro,nodev,relatime shared:30 - squashfs /dev/loop3 ro\n"
        "61 28 7:4 / /snap/core22/1122 ro,nodev,relatime shared:31 - squashfs /dev/loop4 ro\n"
        "70 28 0:55 / /var/lib/docker/overlay2/abc/merged rw - overlay overlay rw,lowerdir=/x\n"
        "71 28 259:2 /var/lib/docker/volumes /srv/volumes rw - ext4 /dev/nvme0n1p2 rw\n"
        "72 28 0:56 / /tmp rw,nosuid,nodev shared:7 - tmpfs tmpfs rw\n"
        "73 28 0:57 / /mnt/nas rw,relatime shared:40 - nfs4 nas:/volume1 rw,vers=4.2\n"
        "74 28 0:58 / /run/user/1000/doc rw - fuse.portal portal rw\n"
        "75 28 0:59 / /mnt/auto rw - autofs systemd-1 rw\n"));
    // Dropped: the two snap images, the overlay, /srv/volumes (a folder of the root's own device
    // 259:2), the portal under /run and the autofs mount.
    EXPECT_EQ(PathsOf(selected), (QStringList{"/", "/boot/efi", "/mnt/nas", "/tmp"}));
}

TEST(MountInfo, RootIsAlwaysADrive) {
    // A root of a pseudo type still is drive C, and a table without a root
    // line still gets one.
    QList<TMountEntry> selected = SelectDriveMounts(
        ParseMountInfo("1 0 0:1 / / rw - rootfs rootfs rw\n2 1 8:1 / /data rw - ext4 /dev/x rw\n"));
    EXPECT_EQ(PathsOf(selected), (QStringList{"/", "/data"}));
    // With no root line at all, "/" is still added, and it comes ahead of /data.
    selected = SelectDriveMounts(ParseMountInfo("5 3 8:1 / /data rw - ext4 /dev/x rw\n"));
    EXPECT_EQ(PathsOf(selected), (QStringList{"/", "/data"}));
}

// sysfs is mimicked: dev/block/MAJOR:MINOR links to a device folder. A partition's folder has no
// removable file, so its flag comes from the disk folder above it: sda reads 0 and sdb reads 1.
// The link 8:16 reaches the whole disk sdb.
class DriveTypes : public ::testing::Test {
protected:
    void SetUp() override {
        // sysfs: partitions link below their disk, which carries the flag.
        FTree.CreateFile(QStringLiteral("sys/devices/sda/removable"), "0\n");
        FTree.CreateDir(QStringLiteral("sys/devices/sda/sda1"));
        FTree.CreateDir(QStringLiteral("sys/devices/sda/sda2"));
        FTree.CreateFile(QStringLiteral("sys/devices/sdb/removable"), "1\n");
        FTree.CreateDir(QStringLiteral("sys/devices/sdb/sdb1"));
        FTree.CreateSymlink(QStringLiteral("sys/dev/block/8:1"), QStringLiteral("../../devices/sda/sda1"));
        FTree.CreateSymlink(QStringLiteral("sys/dev/block/8:2"), QStringLiteral("../../devices/sda/sda2"));
        FTree.CreateSymlink(QStringLiteral("sys/dev/block/8:17"), QStringLiteral("../../devices/sdb/sdb1"));
        FTree.CreateSymlink(QStringLiteral("sys/dev/block/8:16"), QStringLiteral("../../devices/sdb"));
        FTree.CreateDir(QStringLiteral("dev"));
        // SysRoot and DevRoot send every sysfs and device lookup into the tree instead of the
        // system's real folders.
        FEnv.SysRoot = FTree.Path(QStringLiteral("sys"));
        FEnv.DevRoot = FTree.Path(QStringLiteral("dev"));
    }
    test::TTempTree FTree;
    TDriveEnvironment FEnv;
};

TEST_F(DriveTypes, LettersAndTypesFollowTheMountTable) {
    const QList<TDrive> drives = BuildDriveTable(ParseMountInfo(DesktopTable), FEnv);
    struct TExpected {
        char Letter;
        const char* Root;
        int Type;
    };
    // Letters follow the selected order from C. Every root but "/" gains a trailing slash. 8:17
    // reaches sdb1, whose disk reads removable 1, while /boot/efi on 8:1 is under sda, which reads
    // 0. fuse.sshfs and nfs4 are remote and tmpfs is a RAM disk.
    const TExpected expected[] = {
        {'C', "/", DRIVE_FIXED},
        {'D', "/boot/efi/", DRIVE_FIXED},
        {'E', "/home/user/remote/", DRIVE_REMOTE},
        {'F', "/media/cdrom/", DRIVE_CDROM},
        {'G', "/media/user/My Stick/", DRIVE_REMOVABLE},
        {'H', "/mnt/share/", DRIVE_REMOTE},
        {'I', "/tmp/", DRIVE_RAMDISK},
    };
    ASSERT_EQ(drives.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < drives.size(); ++i) {
        EXPECT_EQ(drives[i].Letter, QLatin1Char(expected[i].Letter));
        EXPECT_EQ(drives[i].Root, QString::fromUtf8(expected[i].Root));
        EXPECT_EQ(drives[i].Type, expected[i].Type) << expected[i].Root;
    }
    // MountPath keeps the form without the trailing slash that Root gets.
    EXPECT_EQ(drives[6].MountPath, QStringLiteral("/tmp"));
}

TEST_F(DriveTypes, LabelsFromTheLabelFolder) {
    // udev escapes blanks and other unsafe characters of a label as \xHH.
    FTree.CreateFile(QStringLiteral("dev/sdb1"));
    FTree.CreateFile(QStringLiteral("dev/sdc1"));
    // Each link points at a device file in the tree, and a drive whose Source names that device
    // gets the link's name as its label; the root's /dev/sda2 has no link and gets an empty label.
    FTree.CreateSymlink(QStringLiteral("dev/disk/by-label/My\\x20Stick"), QStringLiteral("../../sdb1"));
    // The escapes decode to bytes and then to UTF-8, as labels shows, so the escaped slash stays
    // inside the label.
    FTree.CreateSymlink(QStringLiteral("dev/disk/by-label/caf\\xc3\\xa9\\x2fx"),
                        QStringLiteral("../../sdc1"));
    const QList<TDrive> drives = BuildDriveTable(ParseMountInfo("1 0 8:2 / / rw - ext4 /dev/sda2 rw\n"
                                                                "2 1 8:17 / /a rw - vfat /dev/sdb1 rw\n"
                                                                "3 1 8:33 / /b rw - ext4 /dev/sdc1 rw\n"),
                                                 FEnv);
    ASSERT_EQ(drives.size(), 3);
    const QString labels[] = {QString(), QStringLiteral("My Stick"), QStringLiteral("caf\u00e9/x")};
    for (qsizetype i = 0; i < drives.size(); ++i) {
        // The fixture's drives all answer statvfs through the root folder.
        TDrive drive = drives[i];
        // Root is replaced by a real folder so statvfs has something to answer; the label comes
        // from Source only.
        drive.Root = FTree.Root();
        TVolumeDetails details;
        ASSERT_TRUE(ReadVolumeDetails(drive, details, FEnv));
        EXPECT_EQ(details.Label, labels[i]) << i;
    }
}

TEST_F(DriveTypes, DeviceReadabilityNeedsABlockDevice) {
    // Regular files, missing devices and network sources have no block
    // device to read, whoever runs the test.
    FTree.CreateFile(QStringLiteral("dev/sdb1"), "not a device");
    TDrive drive;
    drive.Source = QStringLiteral("/dev/sdb1");
    // A regular file at the source path is no block device.
    EXPECT_FALSE(CanReadDriveDevice(drive, FEnv));
    drive.Source = QStringLiteral("/dev/sdz9");
    // A source with no device file under DevRoot is not readable.
    EXPECT_FALSE(CanReadDriveDevice(drive, FEnv));
    drive.Source = QStringLiteral("server:/export");
    drive.DeviceMajor = 0;
    // A network source with device major 0 has no device to read.
    EXPECT_FALSE(CanReadDriveDevice(drive, FEnv));
}

TEST_F(DriveTypes, DeviceReadableThroughItsNumber) {
    // Needs the right to make and open a device node: root on a machine with
    // at least one block device.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    // Takes the number of the first name under /sys/class/block whose /dev node really is a block
    // device.
    dev_t number = 0;
    for (const QString& name :
         QDir(QStringLiteral("/sys/class/block")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries)) {
        struct stat st;
        if (stat(("/dev/" + name).toLocal8Bit().constData(), &st) == 0 && S_ISBLK(st.st_mode)) {
            number = st.st_rdev;
            break;
        }
    }
    if (number == 0)
        GTEST_SKIP() << "no block device";
    FTree.CreateDir(QStringLiteral("dev/block"));
    const QString node = FTree.Path(QStringLiteral("dev/block/%1:%2").arg(major(number)).arg(minor(number)));
    // The node is made under DevRoot as block/MAJOR:MINOR. The drive's Source names a device
    // missing from the tree, so it can be read only through that node.
    if (mknod(node.toLocal8Bit().constData(), S_IFBLK | 0600, number) != 0)
        GTEST_SKIP() << "no device nodes here";
    // The mount table names a device that is not there, as "/dev/root" often is.
    TDrive drive;
    drive.Source = QStringLiteral("/dev/root");
    drive.DeviceMajor = major(number);
    drive.DeviceMinor = minor(number);
    EXPECT_TRUE(CanReadDriveDevice(drive, FEnv));
    // A device number with no node under block is not readable.
    drive.DeviceMinor = minor(number) + 1000;
    EXPECT_FALSE(CanReadDriveDevice(drive, FEnv));
}

TEST_F(DriveTypes, WholeRemovableDiskAndUnknownDeviceNumbers) {
    // 8:16 links straight to the disk folder sdb, whose own flag reads 1. 9:9 has no link in the
    // tree, and 0:77 is an anonymous device of a local file system, although its source names
    // /dev/sdq1.
    const QList<TDrive> drives = BuildDriveTable(ParseMountInfo("1 0 8:2 / / rw - ext4 /dev/sda2 rw\n"
                                                                "2 1 8:16 / /a rw - vfat /dev/sdb rw\n"
                                                                "3 1 9:9 / /b rw - ext4 /dev/md9 rw\n"
                                                                "4 1 0:77 / /c rw - btrfs /dev/sdq1 rw\n"),
                                                 FEnv);
    ASSERT_EQ(drives.size(), 4);
    EXPECT_EQ(drives[1].Type, DRIVE_REMOVABLE); // the disk's own flag
    EXPECT_EQ(drives[2].Type, DRIVE_FIXED);     // no sysfs entry
    EXPECT_EQ(drives[3].Type, DRIVE_FIXED);     // anonymous device of a local file system
}

TEST(DriveTable, LettersStopAtZ) {
    QByteArray table = "1 0 8:2 / / rw - ext4 /dev/sda2 rw\n";
    // 30 more mounts, /m00 to /m29, each with its own device number so none counts as a bind. The
    // two-digit padding keeps path order the same as creation order; unpadded, /m10 would sort
    // before /m2.
    for (int i = 0; i < 30; ++i)
        table += QStringLiteral("%1 1 0:%2 / /m%3 rw - ext4 /dev/x rw\n")
                     .arg(i + 10)
                     .arg(i + 100)
                     .arg(i, 2, 10, QLatin1Char('0'))
                     .toUtf8();
    // BuildDriveTable is called here with no environment argument.
    const QList<TDrive> drives = BuildDriveTable(ParseMountInfo(table));
    ASSERT_EQ(drives.size(), 31);
    EXPECT_EQ(drives[0].Letter, QLatin1Char('C'));
    // C to Z is 24 letters, so indexes 0 to 23 get one; from index 24 the letter is null, but the
    // drives stay in the table.
    EXPECT_EQ(drives[23].Letter, QLatin1Char('Z'));
    EXPECT_TRUE(drives[24].Letter.isNull());
    // The lookup ignores case, and a null letter finds no drive even though drives with a null
    // letter exist.
    EXPECT_EQ(DriveOfLetter(drives, u'z'), &drives[23]);
    EXPECT_EQ(DriveOfLetter(drives, u'A'), nullptr);
    EXPECT_EQ(DriveOfLetter(drives, QChar()), nullptr);
}

TEST(DriveTable, DriveOfPathTakesTheLongestRoot) {
    const QList<TDrive> drives = BuildDriveTable(ParseMountInfo(DesktopTable));
    const auto rootOf = [&](const char* path) {
        const TDrive* drive = DriveOfPath(drives, QString::fromUtf8(path));
        return drive ? drive->Root : QStringLiteral("<none>");
    };
    // The longest root that matches wins, and it matches only at a path component boundary, so
    // "/media/user/My Sticker/a" falls to "/". A mount path without its trailing slash still finds
    // its own drive, while relative and empty paths find none.
    EXPECT_EQ(rootOf("/media/user/My Stick/docs/a.txt"), QStringLiteral("/media/user/My Stick/"));
    EXPECT_EQ(rootOf("/media/user/My Stick"), QStringLiteral("/media/user/My Stick/"));
    EXPECT_EQ(rootOf("/media/user/My Sticker/a"), QStringLiteral("/"));
    EXPECT_EQ(rootOf("/boot/efi/EFI/"), QStringLiteral("/boot/efi/"));
    EXPECT_EQ(rootOf("/boot/"), QStringLiteral("/"));
    EXPECT_EQ(rootOf("/"), QStringLiteral("/"));
    EXPECT_EQ(rootOf("relative/path"), QStringLiteral("<none>"));
    EXPECT_EQ(rootOf(""), QStringLiteral("<none>"));
}

TEST_F(DriveTypes, VolumeDetailsComeFromStatvfsAndTheLabelFolder) {
    FTree.CreateFile(QStringLiteral("dev/sdz9"));
    FTree.CreateFile(QStringLiteral("dev/sdz8"));
    // Other points at sdz8 and must not be chosen; only the link to sdz9, the drive's Source,
    // gives the label.
    FTree.CreateSymlink(QStringLiteral("dev/disk/by-label/Other"), QStringLiteral("../../sdz8"));
    FTree.CreateSymlink(QStringLiteral("dev/disk/by-label/My\\x20Label"), QStringLiteral("../../sdz9"));
    TDrive drive;
    drive.Root = FTree.Root();
    // MountPath is the root without the trailing slash that Root carries.
    drive.MountPath = FTree.Root().chopped(1);
    drive.FileSystemType = QStringLiteral("vfat");
    drive.Source = QStringLiteral("/dev/sdz9");
    TVolumeDetails details;
    ASSERT_TRUE(ReadVolumeDetails(drive, details, FEnv));
    EXPECT_EQ(details.Label, QStringLiteral("My Label"));
    EXPECT_GT(details.TotalBytes, 0);
    EXPECT_GT(details.MaximumComponentLength, 0u);
    // vfat keeps the case of names but does not search by case.
    EXPECT_EQ(details.FileSystemFlags & FILE_CASE_SENSITIVE_SEARCH, 0u);
    EXPECT_NE(details.FileSystemFlags & FILE_CASE_PRESERVED_NAMES, 0u);
    EXPECT_EQ(details.TotalBytes, TotalBytesOfVolume(drive.Root));

    // tmpfs is no device file in the tree, so there is no label; ext4 searches by case.
    drive.Source = QStringLiteral("tmpfs");
    drive.FileSystemType = QStringLiteral("ext4");
    ASSERT_TRUE(ReadVolumeDetails(drive, details, FEnv));
    EXPECT_TRUE(details.Label.isEmpty());
    EXPECT_NE(details.FileSystemFlags & FILE_CASE_SENSITIVE_SEARCH, 0u);

    // A root that does not exist makes ReadVolumeDetails fail and sets TotalBytes to -1, the same
    // value TotalBytesOfVolume returns for it.
    drive.Root = FTree.Path(QStringLiteral("missing/"));
    EXPECT_FALSE(ReadVolumeDetails(drive, details, FEnv));
    EXPECT_EQ(details.TotalBytes, -1);
    EXPECT_EQ(TotalBytesOfVolume(drive.Root), -1);
}

TEST(DriveTable, CurrentSystemHasRootAsC) {
    const QList<TDrive> drives = CurrentDrives();
    ASSERT_FALSE(drives.isEmpty());
    EXPECT_EQ(drives[0].Root, QStringLiteral("/"));
    EXPECT_EQ(drives[0].Letter, QLatin1Char('C'));
    for (qsizetype i = 0; i < drives.size(); ++i) {
        EXPECT_TRUE(drives[i].Root.endsWith(u'/'));
        // Letters must rise one by one from C up to Z at index 23; drives beyond Z have no letter
        // to check.
        if (i > 0 && i < 24) {
            EXPECT_EQ(drives[i].Letter.unicode(), drives[i - 1].Letter.unicode() + 1);
        }
    }
}

// The table is built again when a file system is mounted or unmounted, also
// in a process that moved to another mount namespace after building it.
TEST(DriveTable, CurrentDrivesFollowMountsAndUnmounts) {
    test::TTempTree tree;
    const QString root = tree.Path(QStringLiteral("mnt/"));
    ASSERT_TRUE(QDir().mkpath(root));
    // The table is built in this process first, so the child's first call starts from a table
    // built in the original namespace.
    ASSERT_FALSE(CurrentDrives().isEmpty()); // built here, before the child moves
    const std::optional<QStringList> lines = test::RunInChild([&](QStringList& aLines) {
        if (!test::EnterMountNamespace())
            return false;
        const auto listed = [&] {
            const QList<TDrive> drives = CurrentDrives();
            return QString::number(std::count_if(drives.begin(), drives.end(),
                                                 [&](const TDrive& aDrive) { return aDrive.Root == root; }));
        };
        aLines << listed();
        if (mount("none", EncodeFileName(root).constData(), "tmpfs", 0, nullptr) != 0)
            return false;
        // Expected counts are 0 before the mount, 1 on each of two calls after it, and 0 after the
        // unmount; a drive is counted when its Root equals root, which has a trailing slash.
        aLines << listed() << listed();
        if (umount(EncodeFileName(root).constData()) != 0)
            return false;
        aLines << listed();
        return true;
    });
    // Skipped when the child cannot enter its own mount namespace, or cannot mount or unmount the
    // tmpfs.
    if (!lines)
        GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(*lines, (QStringList{"0", "1", "1", "0"}));
}

} // namespace
} // namespace trawlex
