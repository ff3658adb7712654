#pragma once
// Drive letters, types and volume information over the platform's drive table.

#include <cstdint>

#include <QChar>
#include <QString>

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

int DriveTypeOf(const QString& root);
bool HasRealDrivesAB();
bool ReadVolumeInformation(const QString& path, TVolumeInformation& info);
bool IsDiskInDrive(QChar letter);
QString GetDriveLetters(bool includeAB);

} // namespace trawlex
