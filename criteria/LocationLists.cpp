/*
 * Builds and runs the search window's two lists of places: a drive tree whose rows tick whole
 * drives, and a sorted folder list whose items can be ticked, plus their context menus and an "Add
 * path" link. ShowSettings loads a record's places into them, turning each place into either a
 * drive tick or a ticked folder. GrabSettings and DescribeSettings read the ticked drive roots and
 * folders back out. A user's tick on either list runs ValidateLocation, which unticks the place
 * again when its drive is gone or has no disk. Ticks set from code go through helpers that raise
 * the shared FSettingPaths flag, so the itemChanged handler ignores them. lbPathsClick unticks any
 * drive that holds a ticked folder, and lvDrivesClick does the reverse.
 */
#include "criteria/LocationLists.h"

#include <algorithm>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTreeWidget>

#include "core/LineFiles.h"
#include "core/PathUtils.h"
#include "core/SearchSettings.h"
#include "criteria/DriveFormHost.h"
#include "criteria/DriveList.h"
#include "criteria/logic/SearchDescription.h"
#include "platform/ScopeExit.h"

namespace trawlex {

namespace {
// The width of the path entry box, in average characters.
constexpr int InputBoxChars = 60;
} // namespace


namespace {

// Hint texts that ValidateLocation shows at the cursor when a newly ticked place fails its volume
// or disk test; the third is the caption handed to ChooseFolder.
const QString SDriveDoesNotExist = QStringLiteral("The drive does not exist");
const QString SNoDiskInDrive = QStringLiteral("No disk in drive or drive does not exist");
const QString SSelectPathCaption = QStringLiteral("Select path to add to your search:");

// The folder list sorts without regard to case, as the user reads it.
class TPathItem : public QListWidgetItem {
public:
    using QListWidgetItem::QListWidgetItem;
    // Compares without case first and breaks ties case-sensitively, so the sort is still total:
    // "abc/" and "ABC/" compare equal blind, then fall back to UTF-16 order, where 'A' (0x41)
    // comes before 'a' (0x61).
    bool operator<(const QListWidgetItem& aOther) const override {
        const int blind = text().compare(aOther.text(), Qt::CaseInsensitive);
        return blind != 0 ? blind < 0 : text() < aOther.text();
    }
};

// A null item counts as unticked, so callers may pass the result of a lookup that found nothing.
bool IsTicked(const QListWidgetItem* aItem) {
    return aItem && aItem->checkState() == Qt::Checked;
}

// Runs the key handler on key release, as the list gives no signal for it.
class TKeyUpFilter : public QObject {
public:
    TKeyUpFilter(QObject* aParent, std::function<void(int)> aHandler)
        : QObject(aParent), FHandler(std::move(aHandler)) {}

protected:
    // Auto-repeated releases are skipped, so holding a key down fires the handler once, on the
    // real release. The base class result is returned, which lets the event reach the list as
    // usual.
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
        if (aEvent->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(aEvent);
            if (!key->isAutoRepeat())
                FHandler(key->key());
        }
        return QObject::eventFilter(aWatched, aEvent);
    }

private:
    // Gets the Qt key code of the released key.
    std::function<void(int)> FHandler;
};

} // namespace

// A null aSource falls back to the system drive source, so FSource is set for the object's whole
// life and is dereferenced without checks below.
TLocationLists::TLocationLists(TDriveFormHost& aHost, QWidget* aParent, TDriveSource* aSource)
    : QObject(aParent), FHost(aHost), FSource(aSource ? aSource : &SystemDriveSource()) {
    // The widgets and menus are parented to aParent, not to this object, so the Qt parent widget
    // owns and deletes them.
    lvDrives = new QTreeWidget(aParent);
    lvDrives->setObjectName(QStringLiteral("lvDrives"));
    PrepareDriveView(lvDrives);
    lbPaths = new QListWidget(aParent);
    lbPaths->setObjectName(QStringLiteral("lbPaths"));
    // With sorting on, every addItem lands at the place TPathItem::operator< gives, so list order
    // is always text order.
    lbPaths->setSortingEnabled(true);
    lbPaths->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Folder texts cannot be edited in place; an item is only ticked, selected or removed.
    lbPaths->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lbPaths->setUniformItemSizes(true);
    // Eliding in the middle keeps both the start of a long path and its last folder visible.
    lbPaths->setTextElideMode(Qt::ElideMiddle);
    lAddPath = new QLabel(QStringLiteral("<a href=\"#\">Add path</a>"), aParent);
    lAddPath->setObjectName(QStringLiteral("lAddPath"));
    lAddPath->setTextFormat(Qt::RichText);
    lAddPath->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);

    pmPaths = new QMenu(aParent);
    mAddPath = pmPaths->addAction(QStringLiteral("Add path"));
    mAddPathManually = pmPaths->addAction(QStringLiteral("Add path (manually)"));
    mRemoveSelected = pmPaths->addAction(QStringLiteral("Remove selected"));
    mRemoveAll = pmPaths->addAction(QStringLiteral("Remove all"));
    pmPaths->addSeparator();
    mPathsCheckAll = pmPaths->addAction(QStringLiteral("Check all"));
    mPathsUncheckAll = pmPaths->addAction(QStringLiteral("Uncheck all"));
    // Starts disabled because the list is empty; UpdateRemoveSelected enables it once an item is
    // current or selected.
    mRemoveSelected->setEnabled(false);

    pmDrives = new QMenu(aParent);
    mCheckAllFixed = pmDrives->addAction(QStringLiteral("Check all FIXED"));
    mUnCheckAllFixed = pmDrives->addAction(QStringLiteral("Uncheck all FIXED"));
    pmDrives->addSeparator();
    mCheckAll = pmDrives->addAction(QStringLiteral("Check all"));
    mUnCheckAll = pmDrives->addAction(QStringLiteral("Uncheck all"));
    pmDrives->addSeparator();
    mThisDriveOnly = pmDrives->addAction(QStringLiteral("This Drive Only"));
    // Gives each control and action its field name as object name, so code can find it with
    // findChild.
    const std::pair<QObject*, const char*> controls[] = {{pmPaths, "pmPaths"},
                                                         {mAddPath, "mAddPath"},
                                                         {mAddPathManually, "mAddPathManually"},
                                                         {mRemoveSelected, "mRemoveSelected"},
                                                         {mRemoveAll, "mRemoveAll"},
                                                         {mPathsCheckAll, "mPathsCheckAll"},
                                                         {mPathsUncheckAll, "mPathsUncheckAll"},
                                                         {pmDrives, "pmDrives"},
                                                         {mCheckAllFixed, "mCheckAllFixed"},
                                                         {mUnCheckAllFixed, "mUnCheckAllFixed"},
                                                         {mCheckAll, "mCheckAll"},
                                                         {mUnCheckAll, "mUnCheckAll"},
                                                         {mThisDriveOnly, "mThisDriveOnly"}};
    for (const auto& [control, name] : controls)
        control->setObjectName(QLatin1String(name));

    // Default dialogs; tests may replace these hooks after construction, and bAddPathClick and
    // bAddPathManuallyClick skip a hook that is empty.
    ChooseFolder = [](QWidget* aParentWidget, const QString& aCaption) {
        return QFileDialog::getExistingDirectory(aParentWidget, aCaption, QString(),
                                                 QFileDialog::ShowDirsOnly);
    };
    InputBox = [](QWidget* aParentWidget, const QString& aCaption, const QString& aPrompt,
                  const QString& aDefault) {
        QInputDialog dialog(aParentWidget);
        dialog.setWindowTitle(aCaption);
        dialog.setLabelText(aPrompt);
        dialog.setTextValue(aDefault);
        // Wide enough for a path and the whole caption.
        dialog.resize(std::max(dialog.sizeHint().width(), InputBoxChars * dialog.fontMetrics().averageCharWidth()),
                      dialog.sizeHint().height());
        // Cancel yields an empty string, which AddSearchPath then ignores.
        return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
    };
    // Reads the modifier state at the moment of the click, not when the key was pressed.
    ControlKeyDown = [] { return QApplication::keyboardModifiers().testFlag(Qt::ControlModifier); };

    // The link and the "Add path" menu item share one handler.
    connect(lAddPath, &QLabel::linkActivated, this, [this] { bAddPathClick(); });
    connect(mAddPath, &QAction::triggered, this, [this] { bAddPathClick(); });
    connect(mAddPathManually, &QAction::triggered, this, [this] { bAddPathManuallyClick(); });
    connect(mRemoveSelected, &QAction::triggered, this, [this] { bDelPathClick(); });
    connect(mRemoveAll, &QAction::triggered, this, [this] { Removeall1Click(); });
    connect(mPathsCheckAll, &QAction::triggered, this, [this] { bSelectAllClick(); });
    connect(mPathsUncheckAll, &QAction::triggered, this, [this] { bDeselectAllClick(); });
    connect(mCheckAllFixed, &QAction::triggered, this, [this] { mCheckAllFixedClick(); });
    connect(mUnCheckAllFixed, &QAction::triggered, this, [this] { mUnCheckAllFixedClick(); });
    connect(mCheckAll, &QAction::triggered, this, [this] { mCheckAllClick(); });
    connect(mUnCheckAll, &QAction::triggered, this, [this] { mUnCheckAllClick(); });
    connect(mThisDriveOnly, &QAction::triggered, this, [this] { mThisDriveOnlyClick(); });

    lvDrives->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position comes in viewport coordinates, so it is mapped from the viewport to place the
    // menu under the cursor.
    connect(lvDrives, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& aPos) { pmDrives->popup(lvDrives->viewport()->mapToGlobal(aPos)); });
    lbPaths->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lbPaths, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& aPos) { pmPaths->popup(lbPaths->viewport()->mapToGlobal(aPos)); });

    // Goes through OnDriveItemChanged, which filters out other columns and changes made while
    // detached.
    connect(lvDrives, &QTreeWidget::itemChanged, this, &TLocationLists::OnDriveItemChanged);
    connect(lvDrives, &QTreeWidget::itemClicked, this, [this] { lvDrivesClick(); });
    connect(lbPaths, &QListWidget::itemChanged, this, &TLocationLists::OnPathItemChanged);
    // A click on the empty part of the list changes the selection too.
    connect(lbPaths, &QListWidget::itemSelectionChanged, this, [this] { UpdateRemoveSelected(); });
    connect(lbPaths, &QListWidget::itemClicked, this, [this] { lbPathsClick(); });
    connect(lbPaths, &QListWidget::itemDoubleClicked, this, [this] { lbPathsDblClick(); });
    // The filter is parented to this object, so it is deleted together with it.
    lbPaths->installEventFilter(new TKeyUpFilter(this, [this](int aKey) { lbPathsKeyUp(aKey); }));
}

// Only column 0 carries the tick. While detached, no tick change runs the volume and disk checks.
void TLocationLists::OnDriveItemChanged(QTreeWidgetItem* aItem, int aColumn) {
    if (aColumn == 0 && FDriveChangeAttached)
        lvDrivesChange(aItem);
}

void TLocationLists::OnPathItemChanged(QListWidgetItem* aItem) {
    // Only the user's ticks: changes made here run under FSettingPaths.
    if (FSettingPaths || !aItem)
        return;
    // A click right on a tick box leaves the current item where it was; the
    // rule works on the ticked one.
    if (lbPaths->currentItem() != aItem)
        lbPaths->setCurrentItem(aItem);
    // Validates the current item, which the step above has made the ticked one.
    lbPathsClickCheck();
}

void TLocationLists::SetFolderTick(QListWidgetItem* aItem, bool aTicked) {
    if (!aItem)
        return;
    // Restores the earlier value instead of clearing it, so a call made while the flag is already
    // raised leaves it raised.
    const bool was = FSettingPaths;
    FSettingPaths = true;
    aItem->setCheckState(aTicked ? Qt::Checked : Qt::Unchecked);
    FSettingPaths = was;
}

// Linear scan that returns the first item whose text matches, with PathCaseSensitivity deciding
// whether case counts; nullptr when none matches.
QListWidgetItem* TLocationLists::FindFolder(const QString& aFolder) const {
    for (int i = 0; i < lbPaths->count(); ++i)
        if (lbPaths->item(i)->text().compare(aFolder, PathCaseSensitivity) == 0)
            return lbPaths->item(i);
    return nullptr;
}

// A duplicate returns the existing item with its tick left as it was; only a new item starts
// unticked.
QListWidgetItem* TLocationLists::AddFolder(const QString& aFolder) {
    QListWidgetItem* item = FindFolder(aFolder);
    if (item)
        return item;
    const bool was = FSettingPaths;
    // Raised while the item is set up and inserted, so no itemChanged from that is taken as a
    // user's tick.
    FSettingPaths = true;
    item = new TPathItem(aFolder);
    // No ItemIsEditable here, in line with the list's NoEditTriggers.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                   Qt::ItemNeverHasChildren);
    item->setCheckState(Qt::Unchecked);
    item->setToolTip(aFolder);
    lbPaths->addItem(item); // sorted into place
    FSettingPaths = was;
    return item;
}

QWidget* TLocationLists::DriveList() const {
    return lvDrives;
}

QWidget* TLocationLists::FolderList() const {
    return lbPaths;
}

QWidget* TLocationLists::AddPathLink() const {
    return lAddPath;
}

void TLocationLists::ShowSettings(const TSearchSettings& aSettings) {
    RefreshDriveView(aSettings.DrivesAB, lvDrives, *FSource);
    // Every drive is unticked and every folder dropped first, so only the record's places end up
    // ticked.
    UncheckAllDrives(lvDrives);
    ClearFolders();
    for (const QString& entry : aSettings.SearchPath) {
        // A place equal to its own drive root becomes a drive tick; any other place becomes a
        // ticked folder. A root that matches no listed row is ticked nowhere and is not added as a
        // folder either.
        if (!entry.isEmpty() && FSource->DriveRootOfPath(entry) == entry)
            TickDriveRoot(entry);
        else
            AddFolderItem(entry);
    }
    // No place ticks nothing: an emptied search never becomes the whole disk.
    lbPathsClick();
}

void TLocationLists::GrabSettings(TSearchSettings& aSettings, bool aEasy) const {
    // Drive roots come first, in row order, and expert mode appends the ticked folders after them
    // in list order.
    aSettings.SearchPath = CheckedDriveRoots();
    if (aEasy)
        return;
    // Places written here are plain paths, so the expression flag and expression drives are reset.
    aSettings.SearchPath.append(CheckedFolders());
    aSettings.SearchPathIsRegEx = false;
    aSettings.RegExDrives.clear();
}

void TLocationLists::DescribeSettings(TDescriptionInput& aInput) const {
    // Gives both drives and folders whatever the layout, unlike GrabSettings in easy mode.
    aInput.DriveRoots = CheckedDriveRoots();
    aInput.Folders = CheckedFolders();
}

void TLocationLists::TickDriveRoots(const QStringList& aRoots) {
    // Roots that match no listed drive are dropped, so the result may tick fewer drives than
    // aRoots holds.
    UncheckAllDrives(lvDrives);
    for (const QString& root : aRoots)
        TickDriveRoot(root);
}

void TLocationLists::AddSearchPath(const QString& aPath) {
    // Cleaned first; a path that is empty after cleaning, as from a cancelled dialog, adds
    // nothing.
    QString path = TrimControls(SanitizePath(aPath));
    if (path.isEmpty())
        return;
    // Adding the trailing delimiter makes a path typed with and without it map to one item.
    if (!path.endsWith(PathDelim))
        path += PathDelim;
    QListWidgetItem* item = AddFolder(path);
    lbPaths->setCurrentItem(item);
    // An item that is already ticked is only made current, so its checks do not run again.
    if (!IsTicked(item)) {
        SetFolderTick(item, true);
        lbPathsClickCheck();
    }
    FHost.UpdateDescription();
    // Unticks any drive that holds the newly ticked folder.
    lbPathsClick();
}

// Counts the same places that GrabSettings writes: ticked drives only in easy mode, plus ticked
// folders in expert mode.
int TLocationLists::CountCheckedLocations() const {
    int count = 0;
    for (int i = 0; i < lvDrives->topLevelItemCount(); ++i)
        if (lvDrives->topLevelItem(i)->checkState(0) == Qt::Checked)
            ++count;
    if (FHost.EasyMode())
        return count;
    for (int i = 0; i < lbPaths->count(); ++i)
        if (IsTicked(lbPaths->item(i)))
            ++count;
    return count;
}

void TLocationLists::bAddPathClick() {
    // Holding Ctrl while clicking opens manual entry instead of the folder chooser.
    if (ControlKeyDown && ControlKeyDown()) {
        bAddPathManuallyClick();
        return;
    }
    if (!ChooseFolder)
        return;
    const QString folder = ChooseFolder(lbPaths->window(), SSelectPathCaption);
    if (!folder.isEmpty())
        AddSearchPath(folder);
}

void TLocationLists::bAddPathManuallyClick() {
    if (InputBox)
        AddSearchPath(
            InputBox(lbPaths->window(), QStringLiteral("Enter path"), QStringLiteral("Path"), QString()));
}

// Deleting an item removes it from the list; the flag keeps any item signal raised meanwhile from
// being taken as a user's tick.
void TLocationLists::DeleteSelectedFolders() {
    const bool was = FSettingPaths;
    FSettingPaths = true;
    qDeleteAll(lbPaths->selectedItems());
    FSettingPaths = was;
}

void TLocationLists::ListsChanged() {
    // The Search button and the description follow every change of the
    // places, so no stale place can be searched or shown.
    FHost.UpdateSearchButton();
    FHost.UpdateDescription();
}

void TLocationLists::bDelPathClick() {
    DeleteSelectedFolders();
    FHost.UpdateDescription();
    lbPathsClick();
    ListsChanged();
}

// Only the Delete key removes items; it takes the same steps as the menu command.
void TLocationLists::lbPathsKeyUp(int aKey) {
    if (aKey != Qt::Key_Delete)
        return;
    DeleteSelectedFolders();
    lbPathsClick();
    ListsChanged();
}

void TLocationLists::Removeall1Click() {
    ClearFolders();
    lbPathsClick();
    ListsChanged();
}

void TLocationLists::bSelectAllClick() {
    // Ticks are set from code, so no folder is validated here; lbPathsClick then unticks each
    // drive that holds one of them.
    for (int i = 0; i < lbPaths->count(); ++i)
        SetFolderTick(lbPaths->item(i), true);
    lbPathsClick();
    ListsChanged();
}

void TLocationLists::bDeselectAllClick() {
    // Unticking folders cannot conflict with drive ticks, so the drive rule is not run.
    for (int i = 0; i < lbPaths->count(); ++i)
        SetFolderTick(lbPaths->item(i), false);
    ListsChanged();
}

void TLocationLists::UpdateRemoveSelected() {
    // Either a current item or a non-empty selection is enough to enable the action.
    mRemoveSelected->setEnabled(lbPaths->currentItem() != nullptr || !lbPaths->selectedItems().isEmpty());
}

// For each ticked folder, unticks the drive holding it, so a drive and a folder on it are never
// both searched. For example, a ticked folder on the drive whose root row is ticked clears that
// row.
void TLocationLists::lbPathsClick() {
    UpdateRemoveSelected();
    for (int i = 0; i < lbPaths->count(); ++i) {
        const QListWidgetItem* item = lbPaths->item(i);
        if (IsTicked(item))
            UncheckDriveRoot(lvDrives, FolderDriveRoot(item->text()));
    }
}

void TLocationLists::lbPathsClickCheck() {
    // The description is refreshed even when no item is current; the rest needs one.
    FHost.UpdateDescription();
    QListWidgetItem* item = lbPaths->currentItem();
    if (!item)
        return;
    FHost.UpdateSearchButton();
    const QString path = item->text();
    if (!IsTicked(item) || path.isEmpty())
        return;
    // The checks may untick the folder. The still-ticked test lets them stop early when the item
    // has already been unticked.
    ValidateLocation(
        path, false, [item] { return IsTicked(item); }, [this, item] { SetFolderTick(item, false); });
    FHost.UpdateSearchButton();
    FHost.UpdateDescription();
}

void TLocationLists::lbPathsDblClick() {
    QListWidgetItem* item = lbPaths->currentItem();
    if (!item)
        return;
    // SetFolderTick suppresses the item signal, so the checks below run once, not twice.
    SetFolderTick(item, !IsTicked(item));
    lbPathsClickCheck();
}

void TLocationLists::lvDrivesChange(QTreeWidgetItem* aItem) {
    FHost.UpdateDescription();
    // Only top-level rows are drives; any other row, or a null item, stops here after the
    // description update.
    if (!aItem || lvDrives->indexOfTopLevelItem(aItem) < 0)
        return;
    FHost.UpdateSearchButton();
    // Unticking needs no checks, only the Search button refresh above.
    if (aItem->checkState(0) != Qt::Checked)
        return;
    const QString root = ItemDriveRoot(lvDrives, lvDrives->indexOfTopLevelItem(aItem));
    if (root.isEmpty())
        return;
    // Unticking runs this handler again; that run stops at the tick test above.
    ValidateLocation(
        root, true, [aItem] { return aItem->checkState(0) == Qt::Checked; },
        [aItem] { aItem->setCheckState(0, Qt::Unchecked); });
    FHost.UpdateSearchButton();
    FHost.UpdateDescription();
}

// Runs on any click on a drive row, ticked or not, and unticks every folder that lies on a ticked
// drive; with no ticked drive there is nothing to do.
void TLocationLists::lvDrivesClick() {
    const QStringList roots = CheckedDriveRoots();
    if (roots.isEmpty())
        return;
    for (int i = 0; i < lbPaths->count(); ++i) {
        QListWidgetItem* item = lbPaths->item(i);
        if (roots.contains(FolderDriveRoot(item->text())))
            SetFolderTick(item, false);
    }
    ListsChanged();
}

// Only rows whose state differs are touched, so unchanged rows raise no itemChanged; each row
// ticked here is validated through OnDriveItemChanged while attached.
void TLocationLists::SetAllDriveTicks(int aOnlyType, bool aTicked) {
    const Qt::CheckState state = aTicked ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < lvDrives->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvDrives->topLevelItem(i);
        if ((aOnlyType < 0 || ItemDriveType(lvDrives, i) == aOnlyType) && item->checkState(0) != state)
            item->setCheckState(0, state);
    }
}

void TLocationLists::mCheckAllFixedClick() {
    SetAllDriveTicks(DRIVE_FIXED, true);
}

void TLocationLists::mUnCheckAllFixedClick() {
    SetAllDriveTicks(DRIVE_FIXED, false);
}

void TLocationLists::mCheckAllClick() {
    SetAllDriveTicks(-1, true);
}

void TLocationLists::mUnCheckAllClick() {
    UncheckAllDrives(lvDrives);
}

// With no current row, every drive ends unticked.
void TLocationLists::mThisDriveOnlyClick() {
    const QTreeWidgetItem* focused = lvDrives->currentItem();
    for (int i = 0; i < lvDrives->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvDrives->topLevelItem(i);
        const Qt::CheckState state = item == focused ? Qt::Checked : Qt::Unchecked;
        if (item->checkState(0) != state)
            item->setCheckState(0, state);
    }
}

// Rebuilding the rows can drop ticked drives, so the Search button and the description are
// refreshed.
void TLocationLists::cbDrivesABClick(bool aChecked) {
    RefreshDrives(aChecked);
    ListsChanged();
}

void TLocationLists::RefreshDrives(bool aIncludeAB) {
    RefreshDriveView(aIncludeAB, lvDrives, *FSource);
}

void TLocationLists::SetDriveChangeAttached(bool aAttached) {
    FDriveChangeAttached = aAttached;
}

QStringList TLocationLists::CheckedDriveRoots() const {
    return trawlex::CheckedDriveRoots(lvDrives);
}

bool TLocationLists::TickDriveRoot(const QString& aRoot) {
    return CheckDriveRoot(lvDrives, aRoot);
}

void TLocationLists::TickFixedDrives() {
    SetAllDriveTicks(DRIVE_FIXED, true);
}

void TLocationLists::AddFolderItem(const QString& aFolder) {
    // AddFolder may return an existing item, which then just gets ticked.
    SetFolderTick(AddFolder(aFolder), true);
}

QStringList TLocationLists::CheckedFolders() const {
    QStringList folders;
    for (int i = 0; i < lbPaths->count(); ++i)
        if (IsTicked(lbPaths->item(i)))
            folders.append(lbPaths->item(i)->text());
    return folders;
}

void TLocationLists::ClearFolders() {
    const bool was = FSettingPaths;
    FSettingPaths = true;
    lbPaths->clear();
    FSettingPaths = was;
}

QString TLocationLists::FolderDriveRoot(const QString& aFolder) const {
    // An empty folder yields an empty root without asking the drive source.
    return aFolder.isEmpty() ? QString() : FSource->DriveRootOfPath(aFolder);
}

bool TLocationLists::ValidateLocation(const QString& aLocation, bool aIsDriveRoot,
                                      const std::function<bool()>& aStillTicked,
                                      const std::function<void()>& aUntick) {
    // The hourglass while the volume queries run, whichever way they end.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TScopeExit restoreCursor([] { QApplication::restoreOverrideCursor(); });
    // Volume test: the location lies on a mounted drive; a drive row's own
    // mount must still be there.
    const QString root = FSource->DriveRootOfPath(aLocation);
    const bool mounted =
        !root.isEmpty() && (!aIsDriveRoot || root == IncludeTrailingPathDelimiter(aLocation));
    if (!mounted) {
        aUntick();
        FHost.ShowHintAtCursor(SDriveDoesNotExist);
        return false;
    }
    FHost.HideHint();
    // The place may have been unticked by then; in that case the disk test is skipped and false is
    // returned.
    if (!aStillTicked())
        return false;
    // Disk test: the file system answers.
    if (FSource->IsDiskInDrive(root)) {
        FHost.HideHint();
        return true;
    }
    if (aIsDriveRoot) {
        FHost.ShowHintAtCursor(SNoDiskInDrive);
        aUntick();
    } else {
        aUntick();
        FHost.ShowHintAtCursor(SNoDiskInDrive);
    }
    return false;
}

} // namespace trawlex
