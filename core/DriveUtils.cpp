/*
 * Answers drive questions about a letter or a path. Each call takes a fresh list from
 * CurrentDrives and looks the drive up with DriveOfLetter or DriveOfPath, so no state is kept
 * between calls and each answer reflects the drives at that moment. A drive counts as holding a
 * disk when TotalBytesOfVolume gives a non-negative total. UsableDrives and GetDriveLetters build
 * on that test to leave out empty removable and CD drives.
 */
#include "core/DriveUtils.h"

#include <QList>

#include "platform/Drives.h"

namespace trawlex {

namespace {

bool DiskIsIn(const TDrive& drive) {
    // A negative total is taken to mean there is no readable volume.
    return TotalBytesOfVolume(drive.Root) >= 0;
}

int TypeOfRoot(const QList<TDrive>& drives, const QString& root) {
    const TDrive* drive = DriveOfPath(drives, root);
    // As on Windows, a path below a drive's root is no root directory.
    if (!drive || (root != drive->Root && root != drive->MountPath))
        return DRIVE_NO_ROOT_DIR;
    return drive->Type;
}

} // namespace

QString DriveRootOfLetter(QChar letter) {
    const QList<TDrive> drives = CurrentDrives();
    const TDrive* drive = DriveOfLetter(drives, letter);
    // Empty when no drive has that letter.
    return drive ? drive->Root : QString();
}

QString DriveRootOfPath(const QString& path) {
    const QList<TDrive> drives = CurrentDrives();
    const TDrive* drive = DriveOfPath(drives, path);
    return drive ? drive->Root : QString();
}

int DriveTypeOf(const QString& root) {
    return TypeOfRoot(CurrentDrives(), root);
}

bool IsDriveRoot(const QString& path) {
    const QList<TDrive> drives = CurrentDrives();
    const TDrive* drive = DriveOfPath(drives, path);
    // Only the Root matches here, unlike TypeOfRoot, which also accepts the mount path.
    return drive && path == drive->Root;
}

bool HasRealDrivesAB() {
    const QList<TDrive> drives = CurrentDrives();
    int types[2];
    for (int i = 0; i < 2; ++i) {
        const TDrive* drive = DriveOfLetter(drives, QChar(char16_t(u'A' + i)));
        types[i] = drive ? drive->Type : DRIVE_NO_ROOT_DIR;
    }
    const auto isMedia = [](int type) { return type == DRIVE_REMOVABLE || type == DRIVE_CDROM; };
    const auto exists = [](int type) { return type != DRIVE_UNKNOWN && type != DRIVE_NO_ROOT_DIR; };
    // True only when neither A nor B is a removable or CD drive and at least one of them exists
    // with a known type; a missing letter counts as DRIVE_NO_ROOT_DIR.
    return !isMedia(types[0]) && !isMedia(types[1]) && (exists(types[0]) || exists(types[1]));
}

bool ReadVolumeInformation(const QString& path, TVolumeInformation& info) {
    // Reset first, so on a false return every field keeps its default except DriveType, which is
    // DRIVE_NO_ROOT_DIR when no drive holds the path.
    info = TVolumeInformation();
    const QList<TDrive> drives = CurrentDrives();
    const TDrive* drive = DriveOfPath(drives, path);
    info.DriveType = drive ? drive->Type : DRIVE_NO_ROOT_DIR;
    if (!drive)
        return false;
    TVolumeDetails details;
    if (!ReadVolumeDetails(*drive, details))
        return false;
    info.DiskSizeBytes = details.TotalBytes;
    info.VolumeName = details.Label.trimmed();
    info.VolumeSerialNumber = details.SerialNumber;
    info.MaximumComponentLength = details.MaximumComponentLength;
    info.FileSystemFlags = details.FileSystemFlags;
    info.FileSystemName = drive->FileSystemType.trimmed();
    return true;
}

bool IsDiskInDrive(QChar letter) {
    if (!letter.isLetter())
        return false;
    const QList<TDrive> drives = CurrentDrives();
    // Lower-case letters are raised before the lookup; a non-letter has already returned false.
    const TDrive* drive = DriveOfLetter(drives, letter.toUpper());
    return drive && DiskIsIn(*drive);
}

bool IsDiskInDriveOfPath(const QString& path) {
    const QList<TDrive> drives = CurrentDrives();
    const TDrive* drive = DriveOfPath(drives, path);
    return drive && DiskIsIn(*drive);
}

QList<TDrive> UsableDrives(bool includeAB) {
    QList<TDrive> drives = CurrentDrives();
    drives.removeIf([includeAB](const TDrive& drive) {
        const QChar letter = drive.Letter;
        if (!includeAB && (letter == u'A' || letter == u'B'))
            return true;
        // Fixed drives and other types stay even when unreadable; only removable and CD drives are
        // dropped for lack of a disk.
        return (drive.Type == DRIVE_REMOVABLE || drive.Type == DRIVE_CDROM) && !DiskIsIn(drive);
    });
    return drives;
}

QString GetDriveLetters(bool includeAB) {
    QString letters;
    for (const TDrive& drive : UsableDrives(includeAB))
        if (!drive.Letter.isNull())
            letters += drive.Letter;
    return letters;
}

} // namespace trawlex
