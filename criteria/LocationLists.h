#pragma once
// The search window's places: the drive list lvDrives and the folder list
// lbPaths with their menus, the "Add path" link, the checks that run when a
// place is ticked and the rule that a ticked drive and a ticked folder on it
// exclude each other.

#include <functional>

#include <QObject>
#include <QString>
#include <QStringList>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QAction;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace trawlex {

class TDriveFormHost;
struct TDescriptionInput;
struct TSearchSettings;
class TDriveSource;

class TLocationLists : public QObject {
public:
    // aSource null: the system's drives.
    TLocationLists(TDriveFormHost& aHost, QWidget* aParent, TDriveSource* aSource = nullptr);

    // The controls the window places: the drive list on its Main page, the
    // folder list and the "Add path" link in its group of search paths.
    QWidget* DriveList() const;
    QWidget* FolderList() const;
    QWidget* AddPathLink() const;

    // The dialogs, replaceable in tests. The folder chooser gets the caption
    // and returns the chosen folder (empty on Cancel); the input box gets
    // caption, prompt and default and returns the answer (empty on Cancel).
    std::function<QString(QWidget* aParent, const QString& aCaption)> ChooseFolder;
    std::function<QString(QWidget* aParent, const QString& aCaption, const QString& aPrompt,
                          const QString& aDefault)>
        InputBox;
    // Whether the Ctrl key is held down (for bAddPathClick).
    std::function<bool()> ControlKeyDown;

    TDriveSource& DriveSource() const { return *FSource; }

    // The record's places: the drive rows rebuilt (with drives A and B when
    // the record asks for them) and unticked, a place that is a listed
    // drive's root ticks its row, any other place is a ticked folder; no
    // place ticks nothing. Ends as a click on the folder list does: a drive
    // with a ticked folder on it is unticked.
    void ShowSettings(const TSearchSettings& aSettings);
    // The ticked drives' roots in both layouts, then the ticked folders in
    // the expert layout (where the places are never expressions).
    void GrabSettings(TSearchSettings& aSettings, bool aEasy) const;
    void DescribeSettings(TDescriptionInput& aInput) const;
    // Exactly the drives of aRoots ticked.
    void TickDriveRoots(const QStringList& aRoots);

    void AddSearchPath(const QString& aPath);
    int CountCheckedLocations() const;

    void bAddPathClick();
    void bAddPathManuallyClick();
    void bDelPathClick();
    // aKey: the Qt key released.
    void lbPathsKeyUp(int aKey);
    void Removeall1Click();
    void bSelectAllClick();
    void bDeselectAllClick();
    void lbPathsClick();
    void lbPathsClickCheck();
    void lbPathsDblClick();
    // aItem null: a change without a row.
    void lvDrivesChange(QTreeWidgetItem* aItem);
    void lvDrivesClick();
    void mCheckAllFixedClick();
    void mUnCheckAllFixedClick();
    void mCheckAllClick();
    void mUnCheckAllClick();
    void mThisDriveOnlyClick();
    void cbDrivesABClick(bool aChecked);

    // Rebuilds the drive rows (InitDisplay), keeping the ticks of the drives still there.
    void RefreshDrives(bool aIncludeAB);

    // lvDrivesChange runs for changes of the drive rows only while attached
    // (while the window is shown).
    void SetDriveChangeAttached(bool aAttached);
    bool DriveChangeAttached() const { return FDriveChangeAttached; }

    // Roots of the ticked drives, in row order.
    QStringList CheckedDriveRoots() const;
    // Ticks the row of the drive whose root is aRoot; a root that is no
    // listed drive ticks nothing. False then.
    bool TickDriveRoot(const QString& aRoot);
    // Ticks every fixed drive.
    void TickFixedDrives();
    // Adds aFolder as it stands when no item equals it (case-insensitively)
    // and ticks the item; no checks run. Folder ticks set from code go through
    // the methods here: a tick set on an item directly counts as the user's.
    void AddFolderItem(const QString& aFolder);
    // Texts of the ticked folders, in list order.
    QStringList CheckedFolders() const;
    void ClearFolders();

private:
    // After a command changed the places: the Search button and the description.
    void ListsChanged();

    // The part's controls and menus, each named as its object.
    QTreeWidget* lvDrives = nullptr;
    QListWidget* lbPaths = nullptr;
    QLabel* lAddPath = nullptr;
    QMenu* pmDrives = nullptr;
    QMenu* pmPaths = nullptr;

    // pmPaths
    QAction* mAddPath = nullptr;
    QAction* mAddPathManually = nullptr;
    QAction* mRemoveSelected = nullptr;
    QAction* mRemoveAll = nullptr;
    QAction* mPathsCheckAll = nullptr;
    QAction* mPathsUncheckAll = nullptr;
    // pmDrives
    QAction* mCheckAllFixed = nullptr;
    QAction* mUnCheckAllFixed = nullptr;
    QAction* mCheckAll = nullptr;
    QAction* mUnCheckAll = nullptr;
    QAction* mThisDriveOnly = nullptr;

    // Volume and disk test of a newly ticked place (a drive row's root or a
    // folder); False when it was unticked.
    bool ValidateLocation(const QString& aLocation, bool aIsDriveRoot,
                          const std::function<bool()>& aStillTicked, const std::function<void()>& aUntick);
    // The root of the drive that holds a folder; empty for an empty or relative one.
    QString FolderDriveRoot(const QString& aFolder) const;
    QListWidgetItem* FindFolder(const QString& aFolder) const;
    // The item of aFolder, added unticked when no item equals it (case-insensitively).
    QListWidgetItem* AddFolder(const QString& aFolder);
    void DeleteSelectedFolders();
    // Ticks from code run no rule.
    void SetFolderTick(QListWidgetItem* aItem, bool aTicked);
    // aOnlyType -1: every row.
    void SetAllDriveTicks(int aOnlyType, bool aTicked);
    void UpdateRemoveSelected();
    void OnDriveItemChanged(QTreeWidgetItem* aItem, int aColumn);
    void OnPathItemChanged(QListWidgetItem* aItem);

    TDriveFormHost& FHost;
    TDriveSource* FSource;
    bool FDriveChangeAttached = false;
    bool FSettingPaths = false; // the folder list is changed from code
};

} // namespace trawlex
