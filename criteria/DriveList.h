#pragma once
// The drive list: a two-column tree widget (caption, then "letter: mount
// path") with a tick box per row, one row per usable drive. The rows keep the
// drive's letter, root and type in item data roles; the drives come from a
// replaceable source so tests can use a table of their own.

#include <QChar>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/DriveUtils.h"
#include "platform/Drives.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace trawlex {

// What the drive list and the location checks ask of the system.
class TDriveSource {
public:
    virtual ~TDriveSource() = default;
    // The usable drives in letter order: A and B only with aIncludeAB,
    // removable and optical drives only while they hold media.
    virtual QList<TDrive> UsableDrives(bool aIncludeAB) = 0;
    // Label and the rest of the drive that holds aPath; False when it cannot be read.
    virtual bool ReadVolumeInformation(const QString& aPath, TVolumeInformation& aInfo) = 0;
    // The root of the mounted drive that holds aPath (the longest root that
    // is a prefix of it); empty for a relative path.
    virtual QString DriveRootOfPath(const QString& aPath) = 0;
    // True when the file system mounted at aRoot answers (its size can be read).
    virtual bool IsDiskInDrive(const QString& aRoot) = 0;
};

// The running system's drives (volume queries bounded in time).
TDriveSource& SystemDriveSource();

// Item data roles of a drive row.
inline constexpr int DriveLetterRole = 0x0100 + 1; // Qt::UserRole + 1: QChar
inline constexpr int DriveRootRole = 0x0100 + 2;   // QString
inline constexpr int DriveTypeRole = 0x0100 + 3;   // int

bool IsViewPrepared(const QTreeWidget* aView);
void SetViewPrepared(QTreeWidget* aView, bool aPrepared);
// Ticks, two columns, no header, single selection, read-only; once per view.
void PrepareDriveView(QTreeWidget* aView);

QString DriveKindText(int aDriveType);
// The icon of a drive type: the icon theme's, else Qt's standard one; cached per type.
QIcon DriveTypeIcon(int aDriveType);

// Caption, letter and mount path, type and icon of a new row for aDrive. A
// null row does nothing.
void FillDriveItem(QTreeWidgetItem* aItem, const TDrive& aDrive, TDriveSource& aSource = SystemDriveSource());

// The row's letter; QChar(0) on any failure.
QChar ItemDriveLetter(const QTreeWidget* aView, int aIndex);
// The root of the row's drive ("/" or the mount path with "/"); empty on failure.
QString ItemDriveRoot(const QTreeWidget* aView, int aIndex);
// The row's drive-type code; DRIVE_UNKNOWN on failure.
int ItemDriveType(const QTreeWidget* aView, int aIndex);

// Rebuilds the rows from the source, keeping the ticks of the drives still there.
void RefreshDriveView(bool aIncludeAB, QTreeWidget* aView, TDriveSource& aSource = SystemDriveSource());

QString CheckedDriveLetters(const QTreeWidget* aView);
QStringList CheckedDriveRoots(const QTreeWidget* aView);
void CheckDrive(QTreeWidget* aView, QChar aLetter);
void UncheckDrive(QTreeWidget* aView, QChar aLetter);
void CheckDrives(QTreeWidget* aView, const QString& aLetters);
void UncheckAllDrives(QTreeWidget* aView);
// Ticks / unticks the rows whose root equals aRoot (with or without the
// trailing delimiter); False when no row has it.
bool CheckDriveRoot(QTreeWidget* aView, const QString& aRoot);
void UncheckDriveRoot(QTreeWidget* aView, const QString& aRoot);

} // namespace trawlex
