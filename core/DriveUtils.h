#pragma once
// Drive letters, types and volume information over the platform's drive table.

#include <cstdint>

#include <QChar>
#include <QList>
#include <QString>

#include "platform/Drives.h"
#include "platform/WinTypes.h" // drive-type codes

namespace trawlex {

struct TVolumeInformation {
    int DriveType = DRIVE_UNKNOWN;
    QString VolumeName;
    std::uint32_t VolumeSerialNumber = 0;
    std::uint32_t MaximumComponentLength = 0;
    std::uint32_t FileSystemFlags = 0;
    QString FileSystemName;
    std::int64_t DiskSizeBytes = -1;
};

// The root of the drive of a letter ("letter, colon, backslash" on Windows);
// empty for a letter that names no drive.
QString DriveRootOfLetter(QChar letter);

// The root of the drive that holds Path (its "drive part"); empty for a
// relative path.
QString DriveRootOfPath(const QString& path);

// The drive-type code of a drive's root (with or without the trailing
// delimiter); DRIVE_NO_ROOT_DIR for any other path.
int DriveTypeOf(const QString& root);

// True when Path is exactly a drive's root, trailing delimiter included
// ("/" or "/media/usb/", but not "/media/usb" or "/home/user/").
bool IsDriveRoot(const QString& path);

// True when neither A nor B is a removable or optical drive and at least one
// of them exists (never here, where letters start at C).
bool HasRealDrivesAB();

// Type, label, serial, name length, flags, file-system name and size of the
// drive that holds Path; False (names empty) when the volume cannot be read.
bool ReadVolumeInformation(const QString& path, TVolumeInformation& info);

// True when the size of the drive of that letter (either case) can be read;
// False for a character that is not a letter.
bool IsDiskInDrive(QChar letter);
// The same for the drive that holds Path; False for a relative path.
bool IsDiskInDriveOfPath(const QString& path);

// The letters of the usable drives in order; removable and optical drives
// only while they hold a disk.
QString GetDriveLetters(bool includeAB);

// The usable drives themselves, in letter order (drives beyond Z last, without
// a letter).
QList<TDrive> UsableDrives(bool includeAB);

} // namespace trawlex
