/*
 * Provides an in-memory drive source, so the location-list tests decide which drives are listed,
 * mounted and answering without probing the real system. FakeDrive builds one entry, and
 * TFakeDriveSource answers each TDriveSource query from its Drives list. It counts volume and disk
 * queries and notes any disk query made without the wait cursor. Tests change an entry's flags
 * after the list is built to imitate drives that vanish or stop answering.
 */
#pragma once
// A drive table for the drive and folder list tests.

#include <QApplication>
#include <QList>
#include <QString>

#include "criteria/DriveList.h"
#include "platform/WinTypes.h"

namespace trawlex::test {

struct TFakeDrive {
    TDrive Drive;
    QString Label;
    bool Listed = true;  // reported as usable when the list is built
    bool Mounted = true; // still in the mount table when a tick is checked
    bool Answers = true; // statvfs succeeds (media present, server alive)
};

// All three flags start true. A zero letter gives a null QChar. The root always ends in exactly
// one slash: "/home" gives "/home/", and "/" stays "/".
inline TFakeDrive FakeDrive(char aLetter, const char* aMountPath, int aType, const char* aLabel = "") {
    TFakeDrive fake;
    fake.Drive.Letter = aLetter ? QChar(QLatin1Char(aLetter)) : QChar();
    fake.Drive.MountPath = QString::fromUtf8(aMountPath);
    fake.Drive.Root =
        fake.Drive.MountPath == QLatin1String("/") ? fake.Drive.MountPath : fake.Drive.MountPath + u'/';
    fake.Drive.Type = aType;
    fake.Label = QString::fromUtf8(aLabel);
    return fake;
}

class TFakeDriveSource : public TDriveSource {
public:
    QList<TFakeDrive> Drives;
    int VolumeQueries = 0;
    int DiskQueries = 0;
    // Set by IsDiskInDrive when no wait cursor is overridden; tests clear it and expect it to stay
    // false.
    bool QueriedWithoutHourglass = false;

    // Matches the root exactly, so the trailing slash is required: "/home/" is found and "/home"
    // is not.
    TFakeDrive* Find(const QString& aRoot) {
        for (TFakeDrive& d : Drives)
            if (d.Drive.Root == aRoot)
                return &d;
        return nullptr;
    }

    // Ignores its argument and returns only Listed drives, in list order; Mounted and Answers play
    // no part here.
    QList<TDrive> UsableDrives(bool) override {
        QList<TDrive> drives;
        for (const TFakeDrive& d : Drives)
            if (d.Listed)
                drives.append(d.Drive);
        return drives;
    }
    // Resets aInfo first, so a failed query leaves no old values behind.
    bool ReadVolumeInformation(const QString& aPath, TVolumeInformation& aInfo) override {
        ++VolumeQueries;
        aInfo = TVolumeInformation();
        const TFakeDrive* drive = Holding(aPath);
        if (!drive || !drive->Answers)
            return false;
        aInfo.DriveType = drive->Drive.Type;
        aInfo.VolumeName = drive->Label;
        return true;
    }
    QString DriveRootOfPath(const QString& aPath) override {
        const TFakeDrive* drive = Holding(aPath);
        return drive ? drive->Drive.Root : QString();
    }
    // Unlike the path queries, aRoot must equal a root; the result is true only for a drive that
    // is mounted and answers.
    bool IsDiskInDrive(const QString& aRoot) override {
        ++DiskQueries;
        const QCursor* cursor = QApplication::overrideCursor();
        if (!cursor || cursor->shape() != Qt::WaitCursor)
            QueriedWithoutHourglass = true;
        const TFakeDrive* drive = Find(aRoot);
        return drive && drive->Mounted && drive->Answers;
    }

private:
    // The mounted drive whose root is the longest prefix of aPath.
    const TFakeDrive* Holding(const QString& aPath) {
        if (!aPath.startsWith(u'/'))
            return nullptr;
        // The added slash makes prefixes compare whole components: "/homework/" does not start
        // with "/home/", so it falls to "/".
        const QString path = aPath.endsWith(u'/') ? aPath : aPath + u'/';
        const TFakeDrive* best = nullptr;
        // For "/home/user/", both "/" (size 1) and "/home/" (size 6) match, and the longer one
        // wins. Unmounted drives are skipped, so "/media/user/Stick/docs/" on a pulled stick falls
        // to "/".
        for (const TFakeDrive& d : Drives)
            if (d.Mounted && path.startsWith(d.Drive.Root) &&
                (!best || d.Drive.Root.size() > best->Drive.Root.size()))
                best = &d;
        return best;
    }
};

} // namespace trawlex::test
