#pragma once
// The main window: tool bar, search description, result list, progress bar,
// status bar and Abort button. Its deferred start-up, its close and the
// saving of the settings are the start's own sequence (TProgramRun, which
// also owns the engine); the window supplies what needs a widget: placement,
// column widths, menu ticks, histories, the search window and the export
// dialog. This class is widgets and wiring.

#include <cstdint>
#include <functional>
#include <memory>

#include <QMainWindow>
#include <QStringList>
#include <QTimer>

#include "core/CommandLine.h"
#include "core/FileKinds.h"
#include "core/ProgramSettings.h"
#include "core/SearchSettings.h"
#include "core/StringList.h"
#include "criteria/DriveFormOwner.h"
#include "mainwindow/Help.h"
#include "mainwindow/MessageBoxes.h"
#include "mainwindow/ResultView.h"
#include "mainwindow/WindowPlacement.h"
#include "mainwindow/unattended/ProgramRun.h"
#include "mainwindow/unattended/ProgramStart.h"
#include "search/SearchSession.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolBar;

namespace trawlex {

class TMainProgressSink;
class TResultModel;
class TResultRows;
class TRowCommands;
class TSearchRun;
class TShellHookScope;
struct TTreeData;
class TfrmDrive;
class TfFileKindProperties;
class TfFileKinds;
class TfrmAbout;
class TfSavedSearchSettings;

inline const QString SExplorerVerb = QStringLiteral("Search with Trawlex...");
// The tray program's log-on entry in the autostart folder.
inline const QString STrayStartupLink = QStringLiteral("Trawlex Tray Icon.desktop");
// "Use Tray Icon" that cannot be done.
inline const QString SNoSystemTray =
    QStringLiteral("The desktop has no system tray (notification area), so the tray icon cannot be shown.");
inline const QString STrayNotStarted = QStringLiteral("The tray icon program \"%1\" could not be started: %2");

inline constexpr int MainMinWidth = 702;
inline constexpr int StartUpDelayMs = 75;

class TfrmMain : public QMainWindow,
                 private TResultViewHost,
                 private TDriveFormOwner,
                 private TProgramRunHost {
    Q_OBJECT

public:
    // aParams: the command-line parameters after the program's name, as the
    // system handed them.
    explicit TfrmMain(const QStringList& aParams, QWidget* aParent = nullptr);
    ~TfrmMain() override;

    // The live search description.
    TSearchSettings FSearchSettings;

    TFileKindList& FileKindList() { return FFileKindList; }
    const TFileKindList& FileKindList() const override { return FFileKindList; }
    TScriptSession& Scripts() override { return FRun->Scripts(); }
    void SetFileKindList(const TFileKindList& aList) { FFileKindList = aList.Clone(); }
    const QString& SettingsFileName() const { return FRun->SettingsFileName(); }
    const QString& DefSearchSaveFld() const { return FRun->DefSearchSaveFld(); }

    // Also the search window's boxes.
    TMessageBoxes& Messages() override { return FBoxes; }
    THelp& Help() { return FHelp; }
    // The help topic of a window or box (the help file), or the offer of the online help.
    void ShowHelpContext(int aContext) override;
    TSearchSession& Session() { return FRun->Session(); }
    TSearchRun& Run() { return Session().Run(); }
    TResultRows& Rows() { return Session().Rows(); }
    const TResultRows& Rows() const { return FRun->Session().Rows(); }
    TResultView* ResultList() const { return vtFiles; }
    TfrmDrive* SearchWindow() const { return frmDrive.get(); }
    QAction* SearchAction() const { return aSearch; }
    QAction* RefreshAction() const { return aRefresh; }
    QAction* ExportAction() const { return aExport; }
    QAction* ShowFileIconsEntry() const { return mShowFileIcons; }
    QAction* RememberLastEntry() const { return mRememberLast; }
    QAction* ClearHistoryEntry() const { return mClearHistory; }
    QTimer& StartUpTimer() { return FTimer; }
    QMenu* OptionsMenu() const { return pmOptions; }
    QAction* UseTrayIconEntry() const { return mUseTrayIcon; }
    QAction* ExplorerContextEntry() const { return mExplorerContext; }
    QAction* WindowsStartEntry() const { return mWindowsStart; }
    TfFileKinds* FileKindsDialog() const { return fFileKinds; }
    TfFileKindProperties* FileKindPropertiesDialog() const { return fFileKindProperties; }
    TfrmAbout* AboutBox() const { return frmAbout; }
    TfSavedSearchSettings* SavedSearchSettingsDialog() const { return fSavedSearchSettings; }
    // The exit status the process ends with (Linux's 8 bits).
    int ExitStatus() const { return ProcessExitStatus(FBoxes.ExitCode()); }
    // The window closed and saved its settings.
    bool Closed() const { return FClosed; }

    // ---- Start-up and close.
    // Another copy of the program runs: this one's window opens a step away
    // from the bounds both read.
    void SetAnotherCopyRunning(bool aRunning) { FAnotherCopy = aRunning; }
    void TimerTimer();
    bool SaveSettings() { return FRun->SaveSettings(); }
    void HideHint();
    void StartMinimized();
    // Closes the window; while a job runs it is aborted first and the window
    // closes once the job has unwound.
    void RequestClose();

    // ---- Actions.
    void aExitExecute();
    void aRefreshExecute();
    void aQuickRefreshExecute();
    void aSearchExecute();
    void ShowSearchDialog();
    void DescribeSearchPanel(bool aSearching);
    bool RunSearch(bool aSlowSearch) override;

    // ---- Export.
    // An empty file name asks for one (or fails in unattended mode).
    bool ExportCsv(const QString& aFileName, bool aSelectedOnly, bool aWithHeader, std::int32_t aColumnMask,
                   std::int64_t aRowsPerFile, const QString& aStripBase);
    std::int32_t VisibleColumnMask() const;
    void bExportClick();
    void mExportSelectedClick();

    // ---- Commands on rows (the work is the row commands' engine).
    TRowCommands& RowCommands() { return Session().RowCommands(); }
    QMenu* FilesMenu() const { return pmFiles; }
    QAction* DeleteAction() const { return aDelete; }
    QAction* StatsAction() const { return aStats; }
    // Shows the file menu of a row's file at a screen point and returns the
    // chosen verb (tests replace it).
    using TFileMenuShower = std::function<QString(const QString& aFileName, const QPoint& aPoint)>;
    void SetFileMenuShower(TFileMenuShower aShower) { FFileMenuShower = std::move(aShower); }
    // Shows pmFiles at a screen point (tests replace it).
    void SetFilesMenuShower(std::function<void(const QPoint&)> aShower) { FFilesMenuShower = std::move(aShower); }
    void pmFilesPopup();
    void aDeleteExecute();
    void aCopyExecute();
    void aCutExecute();
    void FilesToClipboard(bool Cut);
    void ContextTimerTimer();
    void mOpenFolderClick();
    void mOpenWithClick();
    void mNotepadOpenClick();
    void mCopyFilenamesClick();
    void aStatsExecute();
    void mGetMP3Click();
    void mGetVersionClick();
    void RemoveVanishedRows();

    // ---- Options menu, shortcuts, small dialogs.
    // The file-kind manager with the window's kinds; on OK the window takes
    // the edited ones.
    bool ManageFileKinds() override;
    void pmOptionsPopup();
    void mUseTrayIconClick();
    void mExplorerContextClick();
    void miCustomizefilekindsClick();
    void miSavedSearchSettingsClick();
    void mColumnsClick();
    void aAboutExecute();
    void mUpdateCheckClick();
    // Tests point the update check at a local server.
    void SetUpdateCheckUrl(const QString& aUrl) { FUpdateCheckUrl = aUrl; }
    void bShortcutClick();
    // Saves the search as a shortcut; from the search window it opens that
    // window, from the tool bar it runs the search.
    void CreateShortcut(bool aFromSearchWindow);
    // Tests answer the shortcut's save dialog: the chosen file, empty to cancel.
    using TShortcutDialog = std::function<QString(const QString& aProposed)>;
    void SetShortcutDialog(TShortcutDialog aDialog) { FShortcutDialog = std::move(aDialog); }

protected:
    void closeEvent(QCloseEvent* aEvent) override;
    void showEvent(QShowEvent* aEvent) override;
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    // TResultViewHost
    void SetStatusText(const QString& aText) override;
    void ResetStatus() override;
    bool SlowSearch() const override { return FSearchSettings.SlowSearch; }
    void QuickRefresh() override;
    void ShellOpen(const QString& aFileName, const QString& aParameters) override;
    bool FilesMouseMove(Qt::MouseButtons aButtons, Qt::KeyboardModifiers aModifiers, const QPoint& aPos) override;
    void FilesMouseUp(Qt::MouseButton aButton, Qt::KeyboardModifiers aModifiers, const QPoint& aPos) override;
    void FilesContextKey() override;

    // TDriveFormOwner
    TSearchSettings& SearchSettings() override { return FSearchSettings; }
    int ResultColumns() const override;
    QString ResultColumnCaption(int aColumn) const override;
    bool IsResultColumnVisible(int aColumn) const override;
    void SetResultColumnVisible(int aColumn, bool aVisible) override;
    bool ShowFileIcons() const override;
    bool RememberLastSearchValues() const override;
    void CreateShortcut() override { CreateShortcut(true); }

    // TProgramRunHost: what the start needs of the window.
    bool CanShowWindow() const override;
    bool SearchWindowEasyMode() const override;
    bool ScriptFiltering() const override;
    void SettingsFileChosen(const QString& aFileName) override;
    void ApplySettings(const TProgramSettings& aValues, const TStringList (&aHistories)[5]) override;
    void GatherSettings(TProgramSettings& aValues, TStringList (&aHistories)[5]) override;
    void CommandLineRead(bool aOptions) override;
    void CommandLineRuns() override;
    void UseShortcutScript(const QString& aScript) override;
    bool ReadyToSearch() override;
    void ShowWindow(bool aMinimized) override;
    void OpenSearchWindow() override { aSearchExecute(); }
    bool ExportResult(TSearchSession& aSession, const TCommandLineValues& aValues) override;
    void Closing() override;
    void ClosingDone() override;
    void ClearSearchHistory() override;

    void FormCreate();
    // The kinds list and the search window's five histories, which travel
    // with the settings file.
    void CreateWidgets();
    void FormClose();
    bool CloseQuery();
    void JobEnded();
    // Enables the actions that start a job when none runs, disables them while one does.
    void UpdateJobActions();
    void RestorePlacement(const TProgramSettings& aValues);
    void RestoreColumns(const TProgramSettings& aValues);
    // Visibility, widths and places of the result columns as the list shows them.
    TColumnLayout CurrentColumnLayout() const;
    void ApplyColumnLayoutToView();
    void Export(bool aSelectedOnly);
    // The row commands, their menu entries, actions and the file menu's wiring.
    void CreateRowCommands();
    void ShowRowFileMenu(TTreeData* aData, const QPoint& aPoint);
    // Ends the program with the exit status 255 before the deferred start-up
    // has run (a close or a termination signal that came first).
    void EndBeforeStartUp();

    QStringList FParams;
    bool FAnotherCopy = false;
    TMessageBoxes FBoxes;
    THelp FHelp{FBoxes};
    // The start with its engine, then what hangs on it: members go in
    // reverse order, so the search window and the list's model leave before
    // the session they use, and the shell's hooks into this window before
    // anything else.
    std::unique_ptr<TProgramRun> FRun;
    TMainProgressSink* FSink = nullptr; // the session's
    std::unique_ptr<TResultModel> FModel;
    std::unique_ptr<TShellHookScope> FShellHooks;
    TFileMenuShower FFileMenuShower;
    std::function<void(const QPoint&)> FFilesMenuShower;
    bool FPopupDetached = false; // the file menu of a long press is up
    bool FMenuAtRelease = false;  // a long press that opened nothing leaves pmFiles to the release
    TFileKindList FFileKindList;

    QString FExportFileName; // the export dialog's last choice
    QString FShortcutFileName; // the shortcut dialog's last choice
    TShortcutDialog FShortcutDialog;
    QString FUpdateCheckUrl; // null: the maker's address
    bool FFirstRun = true;
    bool FIsAdmin = false; // volume snapshots possible: the library present, a fixed drive readable
    bool FEasyMode = true;
    int FDrvLeft = 0;
    int FDrvTop = 0;
    int FDrvHeight = 0;
    int FDrvWidth = 0;
    int FSplitter = 0;
    bool FShowingOptions = false;
    bool FClosed = false;
    bool FExporting = false;
    std::uint8_t FStoredWindowState = 0;
    // The bounds the settings file held: a window never shown (a run without
    // a display) saves these, not the size some offscreen screen gave it.
    QRect FStoredBounds;
    bool FEverShown = false;

    QTimer FTimer;
    QToolBar* tbBar = nullptr;
    QLabel* pDescribe = nullptr;
    TResultView* vtFiles = nullptr;
    QProgressBar* pProgress = nullptr;
    QPushButton* bAbort = nullptr;
    QAction* aSearch = nullptr;
    QAction* aRefresh = nullptr;
    QAction* aQuickRefresh = nullptr;
    QAction* aExport = nullptr;
    QAction* aExit = nullptr;
    QAction* mShowFileIcons = nullptr;
    QAction* mClearHistory = nullptr;
    QAction* mRememberLast = nullptr;
    QAction* mExportSelected = nullptr;
    QAction* aCopy = nullptr;
    QAction* aCut = nullptr;
    QAction* aDelete = nullptr;
    QAction* aStats = nullptr;
    QAction* mCalcHashMD5 = nullptr;
    QAction* mCalcHashSHA2 = nullptr;
    QAction* mCopyHash = nullptr;
    QAction* mCopyFilenames = nullptr;
    QAction* mGetVersion = nullptr;
    QAction* mGetMP3 = nullptr;
    QAction* mNotepadOpen = nullptr;
    QAction* mOpenWith = nullptr;
    QAction* mOpenFolder = nullptr;
    QMenu* pmOptions = nullptr;
    QMenu* pmFiles = nullptr;
    QAction* aShortcut = nullptr;
    QAction* aHelp = nullptr;
    QAction* aAbout = nullptr;
    QAction* mUseTrayIcon = nullptr;
    QAction* mWindowsStart = nullptr;
    QAction* mExplorerContext = nullptr;
    QAction* miSavedSearchSettings = nullptr;
    QAction* miCustomizefilekinds = nullptr;
    QAction* mColumns = nullptr;
    QAction* mUpdateCheck = nullptr;
    // Edits the record and the session's script: it goes before the session.
    std::unique_ptr<TfrmDrive> frmDrive;
    TfFileKinds* fFileKinds = nullptr;
    TfFileKindProperties* fFileKindProperties = nullptr;
    TfSavedSearchSettings* fSavedSearchSettings = nullptr;
    TfrmAbout* frmAbout = nullptr;
};

} // namespace trawlex
