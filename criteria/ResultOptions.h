#pragma once
// The search window's options that cost time or add result columns: the
// duplicate boxes (placed on the Main page by the window), the Misc. page,
// the Columns page with the column ticks, and the slowdown warning picture
// (placed in the button panel by the window) with its list of reasons.
// Tick boxes run their rules on every change of the tick, also one made by
// code; the column items run theirs only when the user ticks them.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QCheckBox;
class QEvent;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QWidget;

namespace trawlex {

class TDriveFormHost;
struct TDescriptionInput;
struct TSearchSettings;
class TLinkLabel;

inline const QString SHashCaption = QStringLiteral("&Highlight duplicate files");
inline const QString SOnlyDupesCaption = QStringLiteral("Only show &duplicate files");
inline const QString SGetVersionCaption =
    QStringLiteral("Get the file &version number if possible (warning: will slow down search)");
inline const QString SGetMp3Caption =
    QStringLiteral("Get &MP3 ID3v1 information if possible (warning: will slow down search)");
// Linux has no system search routines: the choice is the folder walk.
inline const QString SSlowSearchCaption = QStringLiteral("Walk the folders instead of reading volumes directly");
inline const QString SShowFileIconsCaption = QStringLiteral("Show file &icons");
inline const QString SDrivesABCaption = QStringLiteral("Include drives A and B");
inline const QString SCreateShortcutCaption =
    QStringLiteral("Clic&k here to create a shortcut to display this search criteria");
inline const QString SColumnsHint = QStringLiteral("Only the ticked columns are displayed");

// Slowdown reasons, in the order they are listed.
inline const QString SSlowStandardSearch = QStringLiteral("you have chosen to walk the folders");
inline const QString SSlowNoAdmin =
    QStringLiteral("volumes cannot be read directly (no read access to their block devices)");
inline const QString SSlowDuplicates = QStringLiteral("duplicates search is on");
inline const QString SSlowContents = QStringLiteral("contents search is on");
inline const QString SSlowVersion = QStringLiteral("file version information retrieval is on");
inline const QString SSlowMp3 = QStringLiteral("MP3 ID3v1 information retrieval is on");
inline const QString SSlowScript = QStringLiteral("script filtering is on");
inline const QString SSlowdownHintStart = QStringLiteral("The search will slow down because: ");

// cbHash's tag for a SHA-2 hash; any other tag means MD5.
inline constexpr int HashTagSHA2 = 1;

class TResultOptions : public QObject {
    Q_OBJECT

public:
    // The controls are created as children of aParent; the window moves them
    // to their places (the duplicate boxes, the two pages, the picture).
    TResultOptions(TDriveFormHost& aHost, QWidget* aParent);

    // The controls the window places: the duplicate boxes on its Main page,
    // the Misc. and Columns pages, and the 32 by 32 warning picture in its
    // button panel (it keeps its room while hidden, so the buttons do not move).
    QWidget* HashBox() const;
    QWidget* OnlyDupesBox() const;
    QWidget* MiscPage() const;
    QWidget* ColumnsPage() const;
    QWidget* WarningImage() const;

    // The record's hash, duplicates and Misc. options. The boxes' rules run
    // (the hash column is ticked with the hash). A user who cannot read
    // volumes (aIsAdmin False) always walks the folders: that box is ticked
    // and greyed.
    void ShowSettings(const TSearchSettings& aSettings, bool aIsAdmin, bool aShowFileIcons);
    // The duplicate boxes in both layouts, the Misc. options in the expert
    // layout only, read whether or not a box is usable.
    void GrabSettings(TSearchSettings& aSettings, bool aEasy) const;
    void DescribeSettings(TDescriptionInput& aInput) const;
    // The ticks of the duplicate boxes; set, their rules run and the hash tag stays.
    struct TDuplicateBoxes {
        bool Hash = false;
        bool OnlyDupes = false;
    };
    TDuplicateBoxes DuplicateBoxes() const;
    void SetDuplicateBoxes(const TDuplicateBoxes& aBoxes);
    // "Show file icons", which the main window keeps as a menu entry.
    bool ShowFileIcons() const;

    // cbHash's tag: HashTagSHA2 for SHA-2, else MD5. Only InitDisplay writes it.
    int HashTag() const { return FHashTag; }
    void SetHashTag(int aTag) { FHashTag = aTag; }

    // One item per column in index order: caption, ticked when visible. Runs
    // no rule.
    void FillColumns(const QStringList& aCaptions, const QList<bool>& aVisible);
    // The ticks of the column items by index.
    QList<bool> ColumnTicks() const;
    bool ColumnTicked(int aColumn) const;

    // ---- Rules.
    void EnsureHashColumn();
    void cbHashClick();
    void cbOnlyDupesClick();
    void cbGetVersionClick();
    void cbGetMp3Click();
    void cbSlowSearchClick();
    void lbColsClickCheck();
    void lbColsDblClick();

    // ---- The slowdown warning.
    void UpdateSlowdownWarning();
    const QString& SlowdownWarning() const { return FSlowdownWarning; }
    void imgWarningClick();
    void imgWarningMouseMove();
    bool WarningShowedOnMouseMove() const { return FWarningShowedOnMouseMove; }

Q_SIGNALS:
    // cbDrivesAB's tick changed (by the user or by code): the drive list is
    // rebuilt with it.
    void DrivesABClicked(bool aChecked);
    // The link that saves this search as a shortcut was clicked.
    void CreateShortcutClicked();

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    // The part's controls, each named as its object. The Misc. page is laid
    // out in a column that ends in a stretch (a control added later goes
    // before it); the Columns page has one checkable item per result column.
    QCheckBox* cbHash = nullptr;
    QCheckBox* cbOnlyDupes = nullptr;
    QWidget* tsMisc = nullptr;
    QCheckBox* cbGetVersion = nullptr;
    QCheckBox* cbGetMp3 = nullptr;
    QCheckBox* cbSlowSearch = nullptr;
    QCheckBox* cbShowFileIcons = nullptr;
    QCheckBox* cbDrivesAB = nullptr;
    TLinkLabel* hlCreateShortcut = nullptr;
    QWidget* tsColumns = nullptr;
    QListWidget* lbCols = nullptr;
    QLabel* imgWarning = nullptr;

    void CreateMiscPage(QWidget* aParent);
    void CreateColumnsPage(QWidget* aParent);
    void CreateWarningImage(QWidget* aParent);
    void SetColumnTick(int aColumn, bool aTicked);
    bool AnyMp3ColumnTicked() const;
    void RefreshWarningPicture();

    TDriveFormHost& FHost;
    int FHashTag = 0;
    QString FSlowdownWarning;
    bool FWarningShowedOnMouseMove = false;
};

} // namespace trawlex
