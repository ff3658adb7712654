#pragma once
// The search window: the user describes one search here, in an easy layout
// (file name, search text, drives and the duplicate boxes) or an expert
// layout (every page). It edits the main window's live search record
// directly: InitDisplay shows the record, GrabSettings writes the controls
// back. Each page is a part class of this folder that keeps its controls to
// itself and shows, reads back and describes its own part of the record;
// the window places the parts, calls them in order and is the host they
// call back.

#include <QDialog>
#include <QString>
#include <QStringList>

#include "criteria/DriveFormHost.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTabWidget;
class QWidget;

namespace trawlex {

class TAttributesPage;
class TContentsGroup;
class TDatePage;
class TDriveFormOwner;
class TDriveSource;
class TFileKindPanel;
class TFormHint;
class THistoryComboBox;
class TLocationLists;
class TResultOptions;
class TScriptPage;
class TSizePage;

inline const QString SEasySearchTab = QStringLiteral("Easy Search");
inline const QString SExpertSearchTab = QStringLiteral("Expert Search");
inline const QString SResetQuestion =
    QStringLiteral("Are you sure you want to reset all of the search settings to their defaults?");
inline const QString SClearHistoryQuestion =
    QStringLiteral("Previous searches' values won't be available anymore. Are you sure that you want to "
                   "clear the search history?");

// Help contexts of the window and its pages.
inline constexpr int EasyHelpContext = 260;

// Design lengths, 96-dpi units.
inline constexpr int DriveFormDesignWidth = 612;
inline constexpr int DriveFormDesignHeight = 612;
inline constexpr int DriveFormEasyMinHeight = 280;

class TfrmDrive : public QDialog, public TDriveFormHost {
    Q_OBJECT

public:
    // aDrives null: the system's drives.
    explicit TfrmDrive(TDriveFormOwner& aOwner, QWidget* aParent = nullptr, TDriveSource* aDrives = nullptr);
    ~TfrmDrive() override;

    // ---- Properties.
    bool EasyMode() const override;
    void SetEasyMode(bool aValue);
    void ToggleEasyMode();
    bool FirstRun() const { return FFirstRun; }
    void SetFirstRun(bool aValue) { FFirstRun = aValue; }
    bool IsAdmin() const override { return FIsAdmin; }
    void SetIsAdmin(bool aValue) { FIsAdmin = aValue; }
    bool RememberLastSearchValues() const { return FRememberLastSearchValues; }
    void SetRememberLastSearchValues(bool aValue) { FRememberLastSearchValues = aValue; }
    int HelpContext() const { return FHelpContext; }

    // ---- Record and controls.
    void InitDisplay();
    void GrabSettings();
    void PostProcessSearchSettings();
    // aSender null or this window: the window's own sentence ("Searching ...");
    // any other sender: the controls are refilled from the record first and
    // the sentence has no leading "Searching".
    QString DescribeSearch(const QObject* aSender);
    // The options that make the program run this search, as one line.
    QString CommandLineParams();
    // aSender not null: asks first.
    void ClearSearchHistory(const QObject* aSender);

    // ---- Placement, for the main window.
    // Top of the file-kind panel on the Main page; 0 or less keeps the layout's own.
    int FileKindsTop() const;
    void SetFileKindsTop(int aTop);
    // The logical dots per inch of the window's monitor.
    int PixelsPerInch() const;

    // A ticked size or date bound whose text does not read stops a search or
    // a shortcut: its page comes up with that box focused and the error is
    // shown. True when the bounds read (or the easy layout ignores them).
    bool CheckBounds();

    // ---- Handlers.
    void bOKClick();
    void bResetClick();
    void bHelpClick();
    // Either "Manage File Kinds" link: on OK the kind lists show the new kinds.
    void lManageFileKinds1Click();
    void pcMainChange();
    void eFilenameContainExit();
    void ePathContainExit();

    // ---- TDriveFormHost.
    bool Initializing() const override { return FInit; }
    bool ScriptFiltering() const override;
    QString SearchText() const override;
    void UpdateDescription() override;
    void UpdateSlowdownWarning() override;
    void UpdateSearchButton() override;
    void ShowHintAtCursor(const QString& aText) override;
    void ShowHintAtControl(QWidget* aControl, const QString& aText) override;
    void HideHint() override;
    void ShowErrorMessage(const QString& aText) override;
    void ShowHelpContext(int aContext) override;

    // ---- Controls of the window itself.
    QTabWidget* pcMain = nullptr;
    QWidget* tsPath = nullptr;
    QWidget* tsSize = nullptr;
    QWidget* tsDateTime = nullptr;
    QWidget* tsAttributes = nullptr;
    QWidget* tsMisc = nullptr;
    QWidget* tsColumns = nullptr;
    QWidget* tsScript = nullptr;
    QWidget* tsInterfaceSwitch = nullptr;
    QSplitter* FSplitter = nullptr;
    // The Main page's contents scroll on a screen too small for them, so the
    // window fits a 1280 by 720 screen and its buttons stay on it.
    QScrollArea* FMainScroll = nullptr;
    QGroupBox* gbEasy = nullptr;
    QLabel* lFilenameContain = nullptr;
    THistoryComboBox* eFilenameContain = nullptr;
    QGroupBox* gbPaths = nullptr;
    QLabel* lPathContain = nullptr;
    THistoryComboBox* ePathContain = nullptr;
    QWidget* pDescribe = nullptr;
    QLabel* lDescribe = nullptr;
    QWidget* pButtonPanel = nullptr;
    QPushButton* bReset = nullptr;
    QPushButton* bHelp = nullptr;
    QPushButton* bOK = nullptr;
    QPushButton* bCancel = nullptr;

    // ---- The parts.
    TLocationLists* Locations() const { return FLocations; }
    TSizePage* SizePage() const { return FSizePage; }
    TDatePage* DatePage() const { return FDatePage; }
    TAttributesPage* AttributesPage() const { return FAttributesPage; }
    TContentsGroup* ContentsGroup() const { return FContents; }
    TFileKindPanel* FileKindPanel() const { return FFileKinds; }
    TResultOptions* ResultOptions() const { return FOptions; }
    TFormHint* FormHint() const { return FHint; }
    // The Script page: the script engine, its runners, CompileAndTest and
    // the question about an unsaved script before the program closes.
    TScriptPage* ScriptPage() const { return FScriptPage; }

    // The five history boxes, in the order of the settings file: file-name
    // filter, search text, path filter, included and excluded extensions.
    QList<THistoryComboBox*> HistoryBoxes() const;

    // The expert geometry, 96-dpi units.
    int HeightExpert() const { return FHeightExpert; }
    int ExpertMinHeight() const { return FExpertMinHeight; }
    int EasyMinHeight() const { return FEasyMinHeight; }

protected:
    void showEvent(QShowEvent* aEvent) override;
    void hideEvent(QHideEvent* aEvent) override;
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

public:
    void done(int aResult) override;

private:
    void TntFormCreate();
    void TntFormShow();
    void TntFormClose();
    void TntFormHide();
    // aKey: the Qt key released.
    void TntFormKeyUp(int aKey);
    void CreateMainPage();
    void CreatePanels();
    void CreateScriptPage();
    void SetMainTabOrder();
    void ApplyInterfaceMode();
    // Selects a page from code: pcMainChange does not run.
    void SelectPage(QWidget* aPage);
    // Visible tabs: the place of the current one, and selecting the n-th.
    int VisibleTabIndex() const;
    void SelectVisibleTab(int aIndex);
    int ScaleLength(int aValue) const;
    int UnscaleLength(int aValue) const;
    void ApplyPendingFileKindsTop();
    void InvalidateLayouts();

    TDriveFormOwner& FOwner;

    // Fields in the order the form declares them.
    bool FDescribing = false;
    // Set until the window is built: the parts' rules may run while the
    // window still lacks the other parts.
    bool FInit = true;
    int FEasyMinHeight = DriveFormEasyMinHeight;
    int FExpertMinHeight = DriveFormDesignHeight;
    int FHeightExpert = DriveFormDesignHeight;
    bool FFirstRun = false;
    int FGBPathsHeighExpert = 0;
    bool FIsAdmin = false;
    bool FRememberLastSearchValues = false;
    int FGBEasyHeight = 0;
    int FHelpContext = EasyHelpContext;
    // The kind panel's top asked for before the window had its size.
    int FPendingFileKindsTop = 0;
    // Splitter sizes of the expert layout, kept while the easy layout is shown.
    QList<int> FExpertSplitterSizes;

    TLocationLists* FLocations = nullptr;
    TSizePage* FSizePage = nullptr;
    TDatePage* FDatePage = nullptr;
    TAttributesPage* FAttributesPage = nullptr;
    TContentsGroup* FContents = nullptr;
    TFileKindPanel* FFileKinds = nullptr;
    TResultOptions* FOptions = nullptr;
    TFormHint* FHint = nullptr;
    TScriptPage* FScriptPage = nullptr;
};

} // namespace trawlex
