#pragma once
// The drive table: each mounted real file system is a drive. Letters follow
// the order of the mount paths: C is the root file system "/", then D, E, ...;
// A and B are never given and drives beyond Z have no letter. A drive's root
// is its mount path with a trailing delimiter.

#include <cstdint>

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>

namespace trawlex {

// One line of the kernel's mount table.
struct TMountEntry {
    std::uint32_t MountId = 0;
    std::uint32_t ParentId = 0; // the mount this one is mounted on
    QString FileSystemRoot;     // the folder of the file system seen there ("/" unless a bind mount)
    QString MountPath;          // "/" or without trailing delimiter
    QString FileSystemType;
    QString Source; // the device, or the remote location of a network mount
    std::uint32_t DeviceMajor = 0;
    std::uint32_t DeviceMinor = 0;
};

// Where the system's device and sysfs trees are; tests point them at a fixture.
struct TDriveEnvironment {
    QString SysRoot = QStringLiteral("/sys");
    QString DevRoot = QStringLiteral("/dev");
};

struct TDrive {
    QChar Letter; // null beyond Z
    QString Root; // mount path with a trailing delimiter
    QString MountPath;
    QString FileSystemType;
    QString Source;
    std::uint32_t DeviceMajor = 0;
    std::uint32_t DeviceMinor = 0;
    int Type = 0; // Windows drive-type code
};

struct TVolumeDetails {
    QString Label; // empty when the file system has none
    std::uint32_t SerialNumber = 0;
    std::uint32_t MaximumComponentLength = 0;
    std::uint32_t FileSystemFlags = 0;
    std::int64_t TotalBytes = -1;
};

// Parses the text of /proc/self/mountinfo. Escaped characters (\040 and the
// like) are decoded and names go through the file-name codec; malformed lines
// are passed over.
QList<TMountEntry> ParseMountInfo(const QByteArray& text);

// False for the kernel's pseudo file systems, for everything mounted under
// /proc, /sys and /dev, for tmpfs under /run, for images (squashfs), overlays,
// automount points and the desktop's document portals.
bool IsDriveMount(const TMountEntry& mount);

// The mounts that are drives, sorted by mount path: only the mounts a path
// lookup reaches (a mount on the same path or on a folder above, made later,
// hides a mount), each file system once (a bind mount of a file system already
// listed, or of a folder of it, is left out; of equal ones the first mounted
// stays), and the root file system always.
QList<TMountEntry> SelectDriveMounts(const QList<TMountEntry>& mounts);

// Letters and types for the selected mounts, in their order.
QList<TDrive> AssignDrives(const QList<TMountEntry>& selected, const TDriveEnvironment& env = {});

// SelectDriveMounts followed by AssignDrives.
QList<TDrive> BuildDriveTable(const QList<TMountEntry>& mounts, const TDriveEnvironment& env = {});

// The drive table of the running system. Mount points that are not folders
// (files bound over files) are left out.
QList<TDrive> CurrentDrives();

// The drive whose root is the longest prefix of Path (Path itself may lack the
// trailing delimiter); nullptr for a relative path.
const TDrive* DriveOfPath(const QList<TDrive>& drives, const QString& path);

// The drive with that letter (compared without regard to case); nullptr when none.
const TDrive* DriveOfLetter(const QList<TDrive>& drives, QChar letter);

// Label, serial number, name length, flags and size of a drive's file system.
// False when the file system cannot be queried or does not answer in time.
bool ReadVolumeDetails(const TDrive& drive, TVolumeDetails& details, const TDriveEnvironment& env = {});

// The total size of the file system mounted at Root; -1 when it cannot be
// read or does not answer in time.
std::int64_t TotalBytesOfVolume(const QString& root);

// True when this process may read the block device that holds the drive
// (as root, as a member of the disk group or by a capability); False for a
// drive without a block device.
bool CanReadDriveDevice(const TDrive& drive, const TDriveEnvironment& env = {});

} // namespace trawlex
