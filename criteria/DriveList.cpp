#include "criteria/DriveList.h"

#include <algorithm>
#include <array>

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QHeaderView>
#include <QStyle>
#include <QTreeWidget>

#include "core/PathUtils.h"
#include "platform/ScopeExit.h"

namespace trawlex {

namespace {

// Storing an invalid QVariant through SetViewPrepared(false) removes this dynamic property, so
// IsViewPrepared reads false again.
const char PreparedProperty[] = "trawlexDriveViewPrepared";

// Forwards each query to the platform functions; its single shared instance is what the header's
// default arguments use.
class TSystemDriveSource : public TDriveSource {
public:
    QList<TDrive> UsableDrives(bool aIncludeAB) override { return trawlex::UsableDrives(aIncludeAB); }
    bool ReadVolumeInformation(const QString& aPath, TVolumeInformation& aInfo) override {
        return trawlex::ReadVolumeInformation(aPath, aInfo);
    }
    QString DriveRootOfPath(const QString& aPath) override { return trawlex::DriveRootOfPath(aPath); }
    // A negative total size means the volume could not be measured, and that counts as no disk.
    bool IsDiskInDrive(const QString& aRoot) override { return TotalBytesOfVolume(aRoot) >= 0; }
};

// Null for a null view or for an index outside the top-level rows, so every reader below turns a
// bad index into its failure value.
QTreeWidgetItem* RowAt(const QTreeWidget* aView, int aIndex) {
    if (!aView || aIndex < 0 || aIndex >= aView->topLevelItemCount())
        return nullptr;
    return aView->topLevelItem(aIndex);
}

// An empty root stays empty so callers can reject it. Any other root gets the trailing delimiter
// that stored roots carry, so "/mnt/usb" matches "/mnt/usb/".
QString WithDelimiter(const QString& aRoot) {
    return aRoot.isEmpty() ? aRoot : IncludeTrailingPathDelimiter(aRoot);
}

// The caption gets the room it needs unless the mount path needs it more;
// then the two share, the caption keeping up to two thirds (a drive is known
// by its label first, and mount paths can be very long). Texts that do not
// fit are cut with an ellipsis and shown whole as tool tips.
void FitDriveColumns(QTreeWidget* aView) {
    const QAbstractItemView* view = aView; // the public face of the column measure
    const int width = aView->viewport()->width();
    const int caption = view->sizeHintForColumn(0);
    const int place = view->sizeHintForColumn(1);
    if (width <= 0 || caption < 0)
        return;
    // Take a 300-pixel viewport. Caption 150 and place 100 fit, so the caption gets 150. Caption
    // 250 and place 200 do not fit: min(250, 200) = 200 beats 300 - 200 = 100, so the caption gets
    // 200. Caption 250 and place 50 gives max(200, 250) = 250, which is the path's leftover.
    const int first =
        caption + place <= width ? caption : std::max(std::min(caption, width * 2 / 3), width - place);
    // The section keeps at least one pixel, so a tiny viewport never collapses it to zero; the
    // stretched last column takes the rest.
    aView->header()->resizeSection(0, std::max(first, 1));
}

// The view owns it as a QObject child, so it is deleted with the view. Its object name lets
// PrepareDriveView find an existing fitter instead of installing a second filter.
class TColumnFitter : public QObject {
public:
    explicit TColumnFitter(QTreeWidget* aView) : QObject(aView), FView(aView) {
        setObjectName(QLatin1String(Name));
        aView->viewport()->installEventFilter(this);
    }
    static constexpr char Name[] = "trawlexDriveColumnFitter";

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
        if (aEvent->type() == QEvent::Resize || aEvent->type() == QEvent::Show)
            FitDriveColumns(FView);
        // The event is never swallowed; the viewport still handles its own resize and show.
        return QObject::eventFilter(aWatched, aEvent);
    }

private:
    QTreeWidget* FView;
};

// Applies aTicked to each row whose index aWhere accepts. Rows already in that state are not
// touched, so itemChanged fires only for real changes.
void SetTickWhere(QTreeWidget* aView, bool aTicked, const std::function<bool(int)>& aWhere) {
    if (!aView)
        return;
    const Qt::CheckState state = aTicked ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < aView->topLevelItemCount(); ++i)
        if (aWhere(i)) {
            QTreeWidgetItem* item = aView->topLevelItem(i);
            if (item->checkState(0) != state)
                item->setCheckState(0, state);
        }
}

} // namespace

// A function-local static, built on first use and shared by every caller.
TDriveSource& SystemDriveSource() {
    static TSystemDriveSource source;
    return source;
}

bool IsViewPrepared(const QTreeWidget* aView) {
    return aView && aView->property(PreparedProperty).toBool();
}

void SetViewPrepared(QTreeWidget* aView, bool aPrepared) {
    if (aView)
        aView->setProperty(PreparedProperty, aPrepared ? QVariant(true) : QVariant());
}

void PrepareDriveView(QTreeWidget* aView) {
    if (!aView || IsViewPrepared(aView))
        return;
    aView->setColumnCount(2);
    aView->setHeaderHidden(true);
    aView->setRootIsDecorated(false);
    aView->setItemsExpandable(false);
    aView->setUniformRowHeights(true);
    aView->setAllColumnsShowFocus(true);
    aView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    aView->setSelectionMode(QAbstractItemView::SingleSelection);
    aView->setSelectionBehavior(QAbstractItemView::SelectRows);
    aView->setTextElideMode(Qt::ElideRight);
    // The caption takes the room the letter and mount path leave.
    QHeaderView* header = aView->header();
    header->setStretchLastSection(true);
    header->setSectionResizeMode(0, QHeaderView::Interactive);
    // Checked even when the property is absent: SetViewPrepared(false) followed by another prepare
    // would otherwise add a second fitter to the same view.
    if (!aView->findChild<QObject*>(QLatin1String(TColumnFitter::Name), Qt::FindDirectChildrenOnly))
        new TColumnFitter(aView);
    SetViewPrepared(aView, true);
}

QString DriveKindText(int aDriveType) {
    switch (aDriveType) {
    case DRIVE_NO_ROOT_DIR:
        return QStringLiteral("No Root Directory");
    case DRIVE_REMOVABLE:
        return QStringLiteral("Removable Drive");
    case DRIVE_FIXED:
        return QStringLiteral("Local Disk");
    case DRIVE_REMOTE:
        return QStringLiteral("Network Drive");
    case DRIVE_CDROM:
        return QStringLiteral("Optical Drive");
    case DRIVE_RAMDISK:
        return QStringLiteral("RAM Drive");
    default:
        return QStringLiteral("Unknown Drive");
    }
}

QIcon DriveTypeIcon(int aDriveType) {
    struct TIconChoice {
        std::array<const char*, 3> ThemeNames;
        QStyle::StandardPixmap Fallback;
    };
    // Indexed by drive-type code; the last entry serves unknown codes.
    static const TIconChoice choices[] = {
        {{"drive-multidisk", "dialog-question", nullptr}, QStyle::SP_MessageBoxQuestion}, // unknown
        {{"folder", nullptr, nullptr}, QStyle::SP_DirIcon},                               // no root directory
        {{"drive-removable-media", "drive-removable-media-usb", "media-flash"}, QStyle::SP_DriveFDIcon},
        {{"drive-harddisk", nullptr, nullptr}, QStyle::SP_DriveHDIcon},
        {{"folder-remote", "network-server", nullptr}, QStyle::SP_DriveNetIcon},
        {{"drive-optical", "media-optical", nullptr}, QStyle::SP_DriveCDIcon},
        {{"media-flash", "media-memory", nullptr}, QStyle::SP_DriveHDIcon}, // RAM
    };
    // Codes outside the table fall back to the DRIVE_UNKNOWN entry, so a negative or unlisted code
    // still gets an icon.
    const int type = aDriveType >= 0 && aDriveType < int(std::size(choices)) ? aDriveType : DRIVE_UNKNOWN;
    // Kept for the program's life: icons must not be released after the
    // application object is gone.
    static auto* const cache = new QHash<int, QIcon>();
    const auto found = cache->constFind(type);
    if (found != cache->constEnd())
        return *found;
    QIcon icon;
    // Theme names are tried in order and the first non-null icon wins; empty slots are skipped.
    for (const char* name : choices[type].ThemeNames)
        if (name && icon.isNull())
            icon = QIcon::fromTheme(QString::fromLatin1(name));
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(choices[type].Fallback);
    cache->insert(type, icon);
    return icon;
}

void FillDriveItem(QTreeWidgetItem* aItem, const TDrive& aDrive, TDriveSource& aSource) {
    if (!aItem)
        return;
    QString caption;
    if (aDrive.Type == DRIVE_REMOTE) {
        // A share's label says nothing; a dead server is not asked.
        caption = QStringLiteral("NETWORK");
    } else {
        TVolumeInformation info;
        // A failed read and an empty volume label both leave the caption empty, so both fall back
        // to the kind text.
        if (aSource.ReadVolumeInformation(aDrive.Root, info))
            caption = info.VolumeName;
        if (caption.isEmpty())
            caption = DriveKindText(aDrive.Type);
    }
    aItem->setText(0, caption);
    const QString place = aDrive.MountPath.isEmpty() ? aDrive.Root : aDrive.MountPath;
    // For example, letter C with root "/" gives "C: /"; a drive without a letter shows only the
    // place.
    aItem->setText(1, aDrive.Letter.isNull() ? place : QString(aDrive.Letter) + QStringLiteral(": ") + place);
    aItem->setToolTip(0, caption);
    aItem->setToolTip(1, place);
    // A drive with no letter stores an invalid QVariant, which ItemDriveLetter reads back as
    // QChar(0).
    aItem->setData(0, DriveLetterRole, aDrive.Letter.isNull() ? QVariant() : QVariant(aDrive.Letter));
    aItem->setData(0, DriveRootRole, aDrive.Root);
    aItem->setData(0, DriveTypeRole, aDrive.Type);
    aItem->setIcon(0, DriveTypeIcon(aDrive.Type));
    aItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                    Qt::ItemNeverHasChildren);
    // Setting a check state is what makes the tick box appear; the tick starts cleared, and
    // RefreshDriveView restores it after the row is added.
    aItem->setCheckState(0, Qt::Unchecked);
}

QChar ItemDriveLetter(const QTreeWidget* aView, int aIndex) {
    const QTreeWidgetItem* item = RowAt(aView, aIndex);
    if (!item)
        return QChar(0);
    const QVariant letter = item->data(0, DriveLetterRole);
    if (!letter.isValid() || !letter.canConvert<QChar>())
        return QChar(0);
    return letter.value<QChar>();
}

QString ItemDriveRoot(const QTreeWidget* aView, int aIndex) {
    const QTreeWidgetItem* item = RowAt(aView, aIndex);
    return item ? item->data(0, DriveRootRole).toString() : QString();
}

int ItemDriveType(const QTreeWidget* aView, int aIndex) {
    const QTreeWidgetItem* item = RowAt(aView, aIndex);
    if (!item)
        return DRIVE_UNKNOWN;
    bool ok = false;
    const int type = item->data(0, DriveTypeRole).toInt(&ok);
    return ok ? type : DRIVE_UNKNOWN;
}

void RefreshDriveView(bool aIncludeAB, QTreeWidget* aView, TDriveSource& aSource) {
    if (!aView)
        return;
    PrepareDriveView(aView);
    // Ticks follow the drive's root: letters shift when a stick comes or goes.
    const QStringList ticked = CheckedDriveRoots(aView);
    const QList<TDrive> drives = aSource.UsableDrives(aIncludeAB);
    // No updates of the view during the rebuild, whichever way it ends.
    const bool wasEnabled = aView->updatesEnabled();
    aView->setUpdatesEnabled(false);
    const TScopeExit restoreUpdates([aView, wasEnabled] { aView->setUpdatesEnabled(wasEnabled); });
    aView->clear();
    for (const TDrive& drive : drives) {
        // Filled before it joins the view, so only a tick reports a change.
        auto* item = new QTreeWidgetItem();
        FillDriveItem(item, drive, aSource);
        aView->addTopLevelItem(item);
        if (ticked.contains(drive.Root))
            item->setCheckState(0, Qt::Checked);
    }
    // The new texts change the column size hint, and a rebuild sends no resize event to the
    // fitter.
    FitDriveColumns(aView);
}

// Letters of the ticked rows in row order. Ticked rows without a letter add nothing, so the result
// can be shorter than the number of ticks.
QString CheckedDriveLetters(const QTreeWidget* aView) {
    QString letters;
    if (!aView)
        return letters;
    for (int i = 0; i < aView->topLevelItemCount(); ++i)
        if (aView->topLevelItem(i)->checkState(0) == Qt::Checked) {
            const QChar letter = ItemDriveLetter(aView, i);
            if (!letter.isNull())
                letters += letter;
        }
    return letters;
}

// The same walk as CheckedDriveLetters, but by root; rows with an empty root are skipped.
QStringList CheckedDriveRoots(const QTreeWidget* aView) {
    QStringList roots;
    if (!aView)
        return roots;
    for (int i = 0; i < aView->topLevelItemCount(); ++i)
        if (aView->topLevelItem(i)->checkState(0) == Qt::Checked) {
            const QString root = ItemDriveRoot(aView, i);
            if (!root.isEmpty())
                roots.append(root);
        }
    return roots;
}

void CheckDrive(QTreeWidget* aView, QChar aLetter) {
    // Ticks every row whose stored letter equals aLetter; a letter that no row has changes
    // nothing.
    SetTickWhere(aView, true, [&](int aIndex) { return ItemDriveLetter(aView, aIndex) == aLetter; });
}

void UncheckDrive(QTreeWidget* aView, QChar aLetter) {
    SetTickWhere(aView, false, [&](int aIndex) { return ItemDriveLetter(aView, aIndex) == aLetter; });
}

void CheckDrives(QTreeWidget* aView, const QString& aLetters) {
    // Letters are handled one at a time; a repeated letter just finds its row already ticked.
    for (QChar letter : aLetters)
        CheckDrive(aView, letter);
}

void UncheckAllDrives(QTreeWidget* aView) {
    SetTickWhere(aView, false, [](int) { return true; });
}

bool CheckDriveRoot(QTreeWidget* aView, const QString& aRoot) {
    const QString root = WithDelimiter(aRoot);
    if (root.isEmpty() || !aView)
        return false;
    bool found = false;
    // The predicate runs for every row, so all rows with that root are ticked. found becomes true
    // if any row matched, even one that was already ticked.
    SetTickWhere(aView, true, [&](int aIndex) {
        const bool match = ItemDriveRoot(aView, aIndex) == root;
        found = found || match;
        return match;
    });
    return found;
}

void UncheckDriveRoot(QTreeWidget* aView, const QString& aRoot) {
    const QString root = WithDelimiter(aRoot);
    if (root.isEmpty())
        return;
    // Unlike CheckDriveRoot, reports nothing back; a null view is left for SetTickWhere to ignore.
    SetTickWhere(aView, false, [&](int aIndex) { return ItemDriveRoot(aView, aIndex) == root; });
}

} // namespace trawlex
