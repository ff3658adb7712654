/*
 * The program's main window. It builds the toolbar, the options menu, the search description, the
 * result list and the status-bar progress, then hands search work to a TProgramRun. That run
 * reports through a TMainProgressSink, whose callback refreshes which job actions can be chosen
 * and calls JobEnded when work turns idle. The search, file-kinds, saved-search-settings and about
 * windows are built once in FormCreate and reused; the search window's size is kept between
 * openings in 96-dpi units. An application-wide key filter routes F5 to the list's key handler. A
 * single-shot timer, started last in FormCreate, runs TimerTimer after the start-up delay.
 */
#include "mainwindow/MainWindow.h"

#include <cstdio>
#include <cstring>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/DriveUtils.h"
#include "core/HelpContexts.h"
#include "core/LineFiles.h"
#include "core/LocaleFormats.h"
#include "core/MonitorScale.h"
#include "core/SavedSearch.h"
#include "core/ShellLinks.h"
#include "core/VersionUtils.h"
#include "core/ShellOpen.h"
#include "core/SpecialFolders.h"
#include "criteria/logic/CommandLineWriter.h"
#include "criteria/DriveForm.h"
#include "criteria/FileKindsDialog.h"
#include "criteria/ResultOptions.h"
#include "mainwindow/AboutForm.h"
#include "mainwindow/ColumnsDialog.h"
#include "mainwindow/OpenWithDialog.h"
#include "mainwindow/SavedSearchSettings.h"
#include "mainwindow/SearchShortcuts.h"
#include "mainwindow/ShortcutIcon.h"
#include "mainwindow/UpdateCheck.h"
#include "mainwindow/WindowPlacement.h"
#include "mainwindow/tray/TrayChannel.h"
#include "mainwindow/WindowProgressSink.h"
#include "platform/DesktopApps.h"
#include "platform/FileClipboard.h"
#include "platform/FileOperations.h"
#include "platform/PathCodec.h"
#include "platform/ProcessSession.h"
#include "platform/Processes.h"
#include "platform/ProgramPath.h"
#include "platform/ScopeExit.h"
#include "platform/SystemErrors.h"
#include "scanning/Grep.h"
#include "scanning/GrepFilename.h"
#include "scripting/editor/ScriptPage.h"
#include "search/CsvExport.h"
#include "search/HashPass.h"
#include "search/PostFiltering.h"
#include "search/ProgressSink.h"
#include "search/ResultModel.h"
#include "search/ResultRows.h"
#include "search/RowCommands.h"
#include "search/SearchRun.h"
#include "search/SearchSession.h"
#include "search/VolumeSnapshot.h"

namespace trawlex {

// The window's sink, which also tells the window when a job starts or ends.
class TMainProgressSink : public TWindowProgressSink {
public:
    // The callback may be empty; the sink then behaves like its base.
    TMainProgressSink(const TProgressWidgets& aWidgets, std::function<void(TBusyState)> aStateChanged)
        : TWindowProgressSink(aWidgets), FStateChanged(std::move(aStateChanged)) {}

protected:
    void BusyStateChanged(TBusyState aState, TBusyState aPrevious) override {
        // The base updates the widgets first, so the window's callback sees them already in the
        // new state.
        TWindowProgressSink::BusyStateChanged(aState, aPrevious);
        if (FStateChanged)
            FStateChanged(aState);
    }

private:
    std::function<void(TBusyState)> FStateChanged;
};

// FParams is stored before FormCreate, which hands it to TProgramRun.
TfrmMain::TfrmMain(const QStringList& aParams, QWidget* aParent) : QMainWindow(aParent), FParams(aParams) {
    FormCreate();
}

TfrmMain::~TfrmMain() {
    // The filter was installed on the whole application, so it is removed before the window's
    // members go away.
    qApp->removeEventFilter(this);
}

void TfrmMain::FormCreate() {
    FTimer.stop();
    FFirstRun = true;
    setWindowTitle(SProgramTitle);
    setObjectName(QStringLiteral("frmMain"));
    setMinimumWidth(MainMinWidth);

    // The widgets come first, because the sink, the model and the dialogs below all refer to them.
    CreateWidgets();

    TProgressWidgets widgets;
    widgets.StatusBar = statusBar();
    widgets.Progress = pProgress;
    widgets.Abort = bAbort;
    widgets.List = vtFiles;
    widgets.Description = pDescribe;
    // Every busy change refreshes the job actions, and only the change to Idle ends the job.
    auto sink = std::make_unique<TMainProgressSink>(widgets, [this](TBusyState aState) {
        UpdateJobActions();
        if (aState == TBusyState::Idle)
            JobEnded();
    });
    // The raw pointer stays valid for as long as FRun owns the sink.
    FSink = sink.get();
    FRun = std::make_unique<TProgramRun>(FParams, FSearchSettings, FFileKindList, std::move(sink), FBoxes,
                                         static_cast<TProgramRunHost&>(*this));
    Session().Export().SetFileOpener([](const QString& aFileName) { trawlex::ShellOpen(aFileName); });
    FModel = std::make_unique<TResultModel>(Rows());
    vtFiles->SetResultModel(FModel.get());
    CreateRowCommands();

    // Errors of the shell's opener reach the user through the window's boxes,
    // its Open With requests this window's dialog, for as long as it lives.
    FShellHooks = std::make_unique<TShellHookScope>(
        [this](const QString& aText) { FBoxes.ShowError(aText); },
        [this](const QString& aFileName) { TOpenWithDialog::ShowFor(aFileName, this); },
        [](const QString& aUrl) {
            // Addresses open as they are, while plain paths are first turned into file URLs.
            return QDesktopServices::openUrl(IsUrl(aUrl) ? QUrl(aUrl) : QUrl::fromEncoded(FileUrlOf(aUrl)));
        });
    // The result is not needed: without local pages, each help request falls through to the online
    // offer.
    FHelp.InstallHelpHandler();
    // A question or a modal window closes the help window first.
    FBoxes.SetCloseHelp([this] { FHelp.CloseHelp(); });
    // F1 in a box with a help context.
    FBoxes.SetShowHelp([this](int aContext) { ShowHelpContext(aContext); });

    // One help route is shared by every dialog, so F1 behaves the same everywhere.
    const auto help = [this](int aContext) { ShowHelpContext(aContext); };
    fFileKindProperties = new TfFileKindProperties(FBoxes, help, this);
    fFileKinds = new TfFileKinds(*fFileKindProperties, FBoxes, help, this);
    frmDrive.reset(new TfrmDrive(static_cast<TDriveFormOwner&>(*this), this));
    fSavedSearchSettings = new TfSavedSearchSettings(help, this);
    frmAbout = new TfrmAbout([](const QString& aUrl) { trawlex::ShellOpen(aUrl); }, this);
    frmAbout->SetHelp(help);

    // Started only after the whole window is built, so TimerTimer runs once the event loop is
    // running.
    FTimer.setSingleShot(true);
    FTimer.setInterval(StartUpDelayMs);
    connect(&FTimer, &QTimer::timeout, this, &TfrmMain::TimerTimer);
    FTimer.start();
}

void TfrmMain::ShowHelpContext(int aContext) {
    FHelp.ShowHelpContext(aContext);
}

void TfrmMain::CreateWidgets() {
    QStyle* look = style();

    aSearch =
        new QAction(look->standardIcon(QStyle::SP_FileDialogContentsView), QStringLiteral("&Search"), this);
    aSearch->setToolTip(QStringLiteral("Search for files"));
    // Ctrl+F and F2 both open the search window.
    aSearch->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::Key_F2)});
    connect(aSearch, &QAction::triggered, this, &TfrmMain::aSearchExecute);

    // F5 and Ctrl+F5 reach the list's key handler by one route (the key
    // filter below): the actions show their keys in menus, but only an open
    // menu that holds them hears them there.
    aRefresh = new QAction(look->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("&Refresh"), this);
    aRefresh->setToolTip(QStringLiteral("Refresh (F5)"));
    aRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    aRefresh->setShortcutContext(Qt::WidgetShortcut);
    connect(aRefresh, &QAction::triggered, this, &TfrmMain::aRefreshExecute);
    aQuickRefresh = new QAction(QStringLiteral("Quick Refresh"), this);
    aQuickRefresh->setToolTip(QStringLiteral("Quick Refresh (Ctrl+F5)"));
    aQuickRefresh->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F5));
    aQuickRefresh->setShortcutContext(Qt::WidgetShortcut);
    connect(aQuickRefresh, &QAction::triggered, this, &TfrmMain::aQuickRefreshExecute);

    aExport = new QAction(look->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("&Export"), this);
    connect(aExport, &QAction::triggered, this, &TfrmMain::bExportClick);

    aExit = new QAction(look->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("E&xit"), this);
    aExit->setToolTip(QStringLiteral("Click to close the program"));
    connect(aExit, &QAction::triggered, this, &TfrmMain::aExitExecute);

    aShortcut = new QAction(ShortcutIcon(), QStringLiteral("Shortc&ut"), this);
    aShortcut->setToolTip(QStringLiteral("Save this search as a shortcut that runs it"));
    connect(aShortcut, &QAction::triggered, this, &TfrmMain::bShortcutClick);
    aHelp = new QAction(look->standardIcon(QStyle::SP_DialogHelpButton), QStringLiteral("&Help"), this);
    aHelp->setShortcut(QKeySequence(Qt::Key_F1));
    connect(aHelp, &QAction::triggered, this, [this] { ShowHelpContext(HelpContextMain); });
    aAbout = new QAction(QStringLiteral("About..."), this);
    connect(aAbout, &QAction::triggered, this, &TfrmMain::aAboutExecute);

    pmOptions = new QMenu(this);
    pmOptions->setObjectName(QStringLiteral("pmOptions"));
    // The tray tick is refreshed from the running tray program each time the menu opens.
    connect(pmOptions, &QMenu::aboutToShow, this, &TfrmMain::pmOptionsPopup);
    mUseTrayIcon = pmOptions->addAction(QStringLiteral("Use Tray Icon"));
    mUseTrayIcon->setCheckable(true);
    connect(mUseTrayIcon, &QAction::triggered, this, &TfrmMain::mUseTrayIconClick);
    pmOptions->addSeparator();
    // Never shown: a log-on entry is the tray program's own business.
    mWindowsStart = pmOptions->addAction(QStringLiteral("Start with Windows"));
    mWindowsStart->setCheckable(true);
    mWindowsStart->setVisible(false);
    mExplorerContext = pmOptions->addAction(QStringLiteral("Add to the file manager's context menu"));
    mExplorerContext->setCheckable(true);
    connect(mExplorerContext, &QAction::triggered, this, &TfrmMain::mExplorerContextClick);
    mClearHistory = pmOptions->addAction(QStringLiteral("Clear search criteria history on exit"));
    mClearHistory->setCheckable(true);
    mRememberLast = pmOptions->addAction(QStringLiteral("Remember last search values"));
    mRememberLast->setCheckable(true);
    miSavedSearchSettings = pmOptions->addAction(QStringLiteral("Search Shortcuts Settings"));
    connect(miSavedSearchSettings, &QAction::triggered, this, &TfrmMain::miSavedSearchSettingsClick);
    miCustomizefilekinds = pmOptions->addAction(QStringLiteral("Customize file kinds"));
    connect(miCustomizefilekinds, &QAction::triggered, this, &TfrmMain::miCustomizefilekindsClick);
    pmOptions->addSeparator();
    mShowFileIcons = pmOptions->addAction(QStringLiteral("Show file icons"));
    mShowFileIcons->setCheckable(true);
    mShowFileIcons->setChecked(true);
    connect(mShowFileIcons, &QAction::triggered, this,
            [this](bool aChecked) { vtFiles->BuildIconList(aChecked); });
    mColumns = pmOptions->addAction(QStringLiteral("C&olumns"));
    connect(mColumns, &QAction::triggered, this, &TfrmMain::mColumnsClick);
    pmOptions->addSeparator();
    mUpdateCheck = pmOptions->addAction(QStringLiteral("Check for updates..."));
    connect(mUpdateCheck, &QAction::triggered, this, &TfrmMain::mUpdateCheckClick);
    pmOptions->addAction(aAbout);

    tbBar = addToolBar(QStringLiteral("Tools"));
    tbBar->setObjectName(QStringLiteral("tbBar"));
    tbBar->setMovable(false);
    tbBar->setFloatable(false);
    tbBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tbBar->setContextMenuPolicy(Qt::PreventContextMenu);
    tbBar->addAction(aSearch);
    tbBar->addAction(aRefresh);
    tbBar->addAction(aExport);
    tbBar->addAction(aShortcut);
    tbBar->addSeparator();
    auto* bOptions = new QToolButton(tbBar);
    bOptions->setText(QStringLiteral("&Options"));
    bOptions->setIcon(look->standardIcon(QStyle::SP_FileDialogDetailedView));
    bOptions->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bOptions->setPopupMode(QToolButton::InstantPopup);
    bOptions->setMenu(pmOptions);
    tbBar->addWidget(bOptions);
    tbBar->addSeparator();
    tbBar->addAction(aHelp);
    tbBar->addSeparator();
    tbBar->addAction(aExit);
    // Every button the width of the widest, so the row reads as one.
    int buttonWidth = 0;
    // The first pass takes the widest size hint among the toolbar's widgets; the second sets that
    // width as the minimum on tool buttons only, so separators keep their own width.
    for (QAction* action : tbBar->actions())
        if (QWidget* button = tbBar->widgetForAction(action))
            buttonWidth = std::max(buttonWidth, button->sizeHint().width());
    for (QAction* action : tbBar->actions())
        if (auto* button = qobject_cast<QToolButton*>(tbBar->widgetForAction(action)))
            button->setMinimumWidth(buttonWidth);

    auto* centre = new QWidget(this);
    auto* layout = new QVBoxLayout(centre);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pDescribe = new QLabel(centre);
    pDescribe->setObjectName(QStringLiteral("pDescribe"));
    pDescribe->setFrameShape(QFrame::StyledPanel);
    pDescribe->setFrameShadow(QFrame::Sunken);
    // Half the style's layout margin on each side, and 2 pixels above and below.
    const int margin = look->pixelMetric(QStyle::PM_LayoutLeftMargin) / 2;
    pDescribe->setContentsMargins(margin, 2, margin, 2);
    // Ignored horizontally, so a long description never widens the window; the height stays fixed.
    pDescribe->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout->addWidget(pDescribe);

    vtFiles = new TResultView(centre);
    vtFiles->SetHost(this);
    layout->addWidget(vtFiles, 1);

    pmFiles = new QMenu(vtFiles);
    pmFiles->setObjectName(QStringLiteral("pmFiles"));
    mExportSelected = new QAction(QStringLiteral("Export Selected Data"), this);
    connect(mExportSelected, &QAction::triggered, this, &TfrmMain::mExportSelectedClick);

    // The progress bar and the Abort button sit at the right of the status
    // bar, so the list keeps its size while they come and go.
    pProgress = new TProgressBar(this);
    pProgress->setObjectName(QStringLiteral("pProgress"));
    pProgress->setTextVisible(false);
    pProgress->setFixedWidth(pProgress->fontMetrics().averageCharWidth() * 30);
    statusBar()->addPermanentWidget(pProgress);
    bAbort = new QPushButton(QStringLiteral("&Abort"), this);
    bAbort->setObjectName(QStringLiteral("bAbort"));
    bAbort->setIcon(look->standardIcon(QStyle::SP_BrowserStop));
    statusBar()->addPermanentWidget(bAbort);
    // Two pixels above the Abort button's height, so the bar stays the same height whether the
    // button shows or not.
    statusBar()->setMinimumHeight(bAbort->sizeHint().height() + 2);
    setCentralWidget(centre);

    // Esc is the Abort button's key.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Esc acts only while Abort is visible, that is, while there is something to abort.
    connect(escape, &QShortcut::activated, this, [this] {
        if (bAbort->isVisible())
            bAbort->click();
    });

    setTabOrder(vtFiles, bAbort);
    // Installed on the application, so F5 is seen before whichever widget has focus.
    qApp->installEventFilter(this);
}

// Only F5 presses and releases in widgets of this window are handled; every other event passes on,
// and both the press and the release of F5 are consumed.
bool TfrmMain::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aEvent->type() != QEvent::KeyPress && aEvent->type() != QEvent::KeyRelease)
        return QMainWindow::eventFilter(aWatched, aEvent);
    auto* key = static_cast<QKeyEvent*>(aEvent);
    auto* widget = qobject_cast<QWidget*>(aWatched);
    if (key->key() != Qt::Key_F5 || !widget || widget->window() != this)
        return QMainWindow::eventFilter(aWatched, aEvent);
    // The window sees F5 first; one press runs one search (none while a job
    // runs), and the release (where the list would act itself) is spent.
    // (aSearch follows the job rule alone; the list's menu sets aRefresh by its selection too).
    if (aEvent->type() == QEvent::KeyPress && !key->isAutoRepeat() && aSearch->isEnabled())
        vtFiles->KeyUp(Qt::Key_F5, key->modifiers());
    return true;
}

// ---- Small handlers

void TfrmMain::HideHint() {
    FSink->HideHint();
}

void TfrmMain::StartMinimized() {
    // A hidden window is shown first, so it exists as a minimized window instead of staying
    // hidden.
    if (!isVisible())
        show();
    showMinimized();
}

void TfrmMain::aExitExecute() {
    // While a job runs, Exit aborts it instead of closing the window; a second Exit then closes.
    if (bAbort->isVisible())
        bAbort->click();
    else
        close();
}

void TfrmMain::aRefreshExecute() {
    // The same route as the F5 key, so the button and the key behave alike.
    vtFiles->KeyUp(Qt::Key_F5, Qt::NoModifier);
}

void TfrmMain::aQuickRefreshExecute() {
    vtFiles->KeyUp(Qt::Key_F5, Qt::ControlModifier);
}

void TfrmMain::UpdateJobActions() {
    // While a job runs (a search, a pass the Abort button stops, an export),
    // nothing that starts another can be chosen: menus, buttons and keys.
    const bool idle = FRun && !Run().IsBusy() && !FExporting;
    for (QAction* action : {aSearch, aRefresh, aQuickRefresh, aExport, mExportSelected, mCalcHashMD5, mCalcHashSHA2,
                            mGetVersion, mGetMP3, aDelete, aStats})
        if (action)
            action->setEnabled(idle);
}

void TfrmMain::aSearchExecute() {
    ShowSearchDialog();
}

void TfrmMain::ShowSearchDialog() {
    // Guards against re-entry: a second request while the window is open is ignored, and so is any
    // request while a job runs.
    if (!aSearch->isEnabled() || FShowingOptions)
        return;
    FShowingOptions = true;
    // On every way out, the flag is cleared and the list repainted.
    const TScopeExit showing([this] {
        vtFiles->viewport()->update();
        FShowingOptions = false;
    });
    FRun->ForgetParams();
    FHelp.CloseHelp();
    frmDrive->PostProcessSearchSettings();
    frmDrive->InitDisplay();

    // The layout first, so that a window shown centred is centred at the
    // height it opens with (the easy layout has a fixed one).
    frmDrive->SetFileKindsTop(FSplitter);
    frmDrive->SetEasyMode(FEasyMode);
    // Sizes are kept in 96-dpi units, the place in pixels.
    const int dpi = frmDrive->PixelsPerInch();
    // Worked example: at 144 dpi, with a stored width of 600 and a minimum width of 450 pixels
    // (300 units), the larger is 600 units, which scales to 900 pixels, and the result is then
    // capped by the window's maximum size.
    const QSize size =
        QSize(ScaleForMonitor(dpi, std::max(FDrvWidth, UnscaleForMonitor(dpi, frmDrive->minimumWidth()))),
              ScaleForMonitor(dpi, std::max(FDrvHeight, UnscaleForMonitor(dpi, frmDrive->minimumHeight()))))
            .boundedTo(frmDrive->maximumSize());
    // All four at zero means nothing is stored yet, so the window is placed as on its first
    // opening.
    const bool stored = FDrvWidth != 0 || FDrvHeight != 0 || FDrvTop != 0 || FDrvLeft != 0;
    const QRect placed = PlaceSearchWindow(FDrvLeft, FDrvTop, size, stored, MonitorAreas());
    frmDrive->resize(placed.size());
    frmDrive->move(placed.topLeft());

    if (frmDrive->exec() == QDialog::Accepted) {
        mShowFileIcons->setChecked(frmDrive->ResultOptions()->ShowFileIcons());
        FEasyMode = frmDrive->EasyMode();
        frmDrive->GrabSettings();
        DescribeSearchPanel(true);
        // Duplicate-only searches sort by hash, so duplicates end up next to each other.
        if (FSearchSettings.OnlyDupes)
            Rows().SetResultSort(RC_Hash, Qt::AscendingOrder);
        Run().RunSearch(FSearchSettings.SlowSearch);
        DescribeSearchPanel(false);
    }
    // Easy mode is kept even when the search window is cancelled.
    FEasyMode = frmDrive->EasyMode();
    // The monitor the window closed on, which the user may have changed.
    const int closedDpi = frmDrive->PixelsPerInch();
    // Stored for the monitor the window closed on; for example, 900 pixels at 144 dpi is kept as
    // 600, and reopening on a 96-dpi monitor gives 600 pixels.
    FDrvHeight = UnscaleForMonitor(closedDpi, frmDrive->height());
    FDrvWidth = UnscaleForMonitor(closedDpi, frmDrive->width());
    FDrvTop = frmDrive->y();
    FDrvLeft = frmDrive->x();
    FSplitter = frmDrive->FileKindsTop();
}

int TfrmMain::ResultColumns() const {
    return ResultColumnCount;
}

QString TfrmMain::ResultColumnCaption(int aColumn) const {
    return QString::fromLatin1(ResultColumnInfo(aColumn).Caption);
}

bool TfrmMain::IsResultColumnVisible(int aColumn) const {
    return Rows().IsColumnVisible(aColumn);
}

void TfrmMain::SetResultColumnVisible(int aColumn, bool aVisible) {
    Rows().SetColumnVisible(aColumn, aVisible);
}

bool TfrmMain::ShowFileIcons() const {
    return mShowFileIcons->isChecked();
}

bool TfrmMain::RememberLastSearchValues() const {
    // Counts only while the item is both ticked and enabled.
    return mRememberLast->isChecked() && mRememberLast->isEnabled();
}

void TfrmMain::DescribeSearchPanel(bool aSearching) {
    Run().DescribeSearchPanel(aSearching);
}

bool TfrmMain::RunSearch(bool aSlowSearch) {
    // A refresh (F5) says what it searches, as Search does.
    DescribeSearchPanel(true);
    const bool searched = Run().RunSearch(aSlowSearch);
    DescribeSearchPanel(false);
    return searched;
}

void TfrmMain::SetStatusText(const QString& aText) {
    Run().Sink().SetStatusText(aText);
}

void TfrmMain::ResetStatus() {
    Run().ResetStatus();
}

void TfrmMain::ShellOpen(const QString& aFileName, const QString& aParameters) {
    trawlex::ShellOpen(aFileName, aParameters);
}

// ---- Export

std::int32_t TfrmMain::VisibleColumnMask() const {
    // One bit per visible column index, leaving out the extension and DOS-filename columns; for
    // example, visible columns 0 and 2 give mask 5. This needs fewer than 32 columns.
    std::int32_t mask = 0;
    for (int i = 0; i < ColumnCount; ++i)
        if (i != RC_Extension && i != RC_DOSFilename && Rows().IsColumnVisible(i))
            mask |= std::int32_t(1) << i;
    return mask;
}

namespace {

// The save dialog of the export; False when cancelled.
bool AskExportFileName(QWidget* aParent, QString& aFileName) {
    QFileDialog dialog(aParent, QStringLiteral("Export"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Export"));
    dialog.setNameFilters(
        {QStringLiteral("Comma-delimited files (*.csv)"), QStringLiteral("All files (*.*)")});
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    // Hidden files show in the dialog as well.
    dialog.setFilter(dialog.filter() | QDir::Hidden);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.selectFile(aFileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    QString chosen = dialog.selectedFiles().first();
    // A name without a suffix gets ".csv": "report" becomes "report.csv", while "report.txt" stays
    // as it is.
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += QStringLiteral(".csv");
    aFileName = chosen;
    return true;
}

} // namespace

bool TfrmMain::ExportCsv(const QString& aFileName, bool aSelectedOnly, bool aWithHeader,
                         std::int32_t aColumnMask, std::int64_t aRowsPerFile, const QString& aStripBase) {
    QString fileName = aFileName;
    // With no name given, an unattended run fails with exit code -1; otherwise the user is asked,
    // and the choice is remembered as the default for the next export.
    if (fileName.isEmpty()) {
        if (FBoxes.Unattended()) {
            FBoxes.SetExitCode(-1);
            return false;
        }
        if (FExportFileName.isEmpty())
            FExportFileName = DefaultExportFolder() + QStringLiteral("export.csv");
        if (!AskExportFileName(this, FExportFileName))
            return false;
        fileName = FExportFileName;
        // Lets the closed dialog disappear from the screen before the export starts.
        QCoreApplication::processEvents();
    }
    std::vector<int> selected;
    if (aSelectedOnly) {
        for (const QModelIndex& index : vtFiles->selectionModel()->selectedRows())
            selected.push_back(index.row());
        // Sorted ascending, because the selection lists rows in the order they were picked.
        std::sort(selected.begin(), selected.end());
    }
    // FExporting keeps the job actions disabled for the length of the export; JobEnded runs
    // whatever the outcome.
    FExporting = true;
    UpdateJobActions();
    const bool ok = Session().Export().ExportCsv(fileName, aSelectedOnly ? &selected : nullptr, aWithHeader,
                                       aColumnMask, aRowsPerFile, aStripBase);
    FExporting = false;
    UpdateJobActions();
    JobEnded();
    return ok;
}

void TfrmMain::Export(bool aSelectedOnly) {
    FHelp.CloseHelp();
    const int rows =
        aSelectedOnly ? int(vtFiles->selectionModel()->selectedRows().size()) : Rows().RowCount();
    std::int64_t rowsPerFile = NoRowLimit;
    // The question comes only at ExcelQuestionRows rows or more, with Yes as the default; Yes
    // splits the export into files of ExcelRowsPerFile rows each.
    if (rows >= ExcelQuestionRows && FBoxes.AskUser(SExcelRowsQuestion, mbYes | mbNo, mrYes,
                                                    TMsgDlgType::Warning, aSelectedOnly ? 0 : 350) == mrYes)
        rowsPerFile = ExcelRowsPerFile;
    ExportCsv(QString(), aSelectedOnly, true, VisibleColumnMask(), rowsPerFile, QString());
}

void TfrmMain::bExportClick() {
    Export(false);
}

void TfrmMain::mExportSelectedClick() {
    Export(true);
}

// ---- Options menu

void TfrmMain::pmOptionsPopup() {
    mUseTrayIcon->setChecked(TrayProgramRuns());
}

void TfrmMain::mUseTrayIconClick() {
    // Qt has flipped the tick already.
    const bool running = TrayProgramRuns();
    // A tick with no tray program running starts one, and a cleared tick with one running closes
    // it; the other two combinations change nothing.
    if (mUseTrayIcon->isChecked() && !running) {
        // The tray program would only end with its reason on standard error.
        const QString program = ProgramFolder() + u'/' + TrayTitle;
        QString problem;
        // No system tray, or a failed start (described by its error text), clears the tick again
        // and reports the problem.
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            problem = SNoSystemTray;
        else if (const int error = StartDetachedProcess(program, {}))
            problem = STrayNotStarted.arg(program, ErrnoMessage(error));
        if (!problem.isEmpty()) {
            mUseTrayIcon->setChecked(false);
            FBoxes.ShowMessageBox(problem, TMsgDlgType::Error, mbOK, mrOk, HelpContextNone);
        }
    } else if (!mUseTrayIcon->isChecked() && running) {
        CloseTrayProgram();
    }
}

void TfrmMain::mExplorerContextClick() {
    // Qt has flipped the tick already: the state before the click decides.
    if (!mExplorerContext->isChecked())
        RemoveExplorerVerb(SExplorerVerb);
    else
        AddExplorerVerb(SExplorerVerb, FolderVerbCommand(ProgramFileName()));
    // The tick is set again from the real state, so a failed add or remove shows the truth.
    mExplorerContext->setChecked(ExplorerVerbExists(SExplorerVerb));
}

bool TfrmMain::ManageFileKinds() {
    // The dialog is loaded with the current list each time, and the list is replaced only on OK.
    fFileKinds->SetFileKindList(FFileKindList);
    if (fFileKinds->exec() != QDialog::Accepted)
        return false;
    SetFileKindList(fFileKinds->FileKindList());
    return true;
}

void TfrmMain::miCustomizefilekindsClick() {
    ManageFileKinds();
}

void TfrmMain::mColumnsClick() {
    TfrmColumns::ShowForm(Rows(), this, [this](int aContext) { ShowHelpContext(aContext); });
}

void TfrmMain::aAboutExecute() {
    int major = 0, minor = 0, release = 0, build = 0;
    GetFileVersionNumbers(QString(), major, minor, release, build);
    frmAbout->setWindowTitle(QStringLiteral("%1 V%2.%3.%4.%5").arg(SProgramTitle).arg(major).arg(minor).arg(release).arg(build));
    frmAbout->exec();
}

void TfrmMain::mUpdateCheckClick() {
    // A null FUpdateCheckUrl means the default address; an empty but non-null one is used as it
    // is.
    const QString url =
        FUpdateCheckUrl.isNull() ? QStringLiteral("https://") + MakerWebHost + VersionCheckPath : FUpdateCheckUrl;
    // Nothing else can start while the check waits for the server.
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const bool newer = CheckForUpdate(url, RunningVersion(), error);
    QApplication::restoreOverrideCursor();
    setEnabled(true);
    // Three outcomes: an error with no newer version, already the latest version, or a newer
    // version, where OK opens the product page.
    if (!newer && !error.isEmpty())
        FBoxes.ShowMessageBox(SUpdateCheckError + error, TMsgDlgType::Error, mbOK, mrOk, HelpContextNone);
    else if (!newer)
        FBoxes.ShowMessageBox(SLatestVersion, TMsgDlgType::Information, mbOK, mrOk, HelpContextNone);
    else if (FBoxes.ShowMessageBox(SNewVersion, TMsgDlgType::Information, mbOK | mbCancel, mrCancel,
                                   HelpContextNone) == mrOk)
        OpenUrl(QStringLiteral("https://") + MakerWebHost + ProductPagePath);
}

// ---- Search shortcuts

void TfrmMain::bShortcutClick() {
    CreateShortcut(false);
}

void TfrmMain::CreateShortcut(bool aFromSearchWindow) {
    FHelp.CloseHelp();
    // The open search window holds the search; otherwise the record does (a
    // window never shown, after a command-line start, holds nothing yet).
    if (aFromSearchWindow)
        frmDrive->GrabSettings();
    const QStringList arguments = CommandLineArguments(FSearchSettings, UserLocale());
    const bool longLine = CommandLineText(arguments).size() >= LongShortcutCommandLine;
    const QString defaultFolder = WithTrailingDelimiter(DefSearchSaveFld());
    // Options cannot carry a ticked filter script; a data shortcut keeps it.
    const QString script =
        frmDrive->ScriptPage()->ScriptFiltering() ? frmDrive->ScriptPage()->ScriptText() : QString();
    // A long command line, no remembered name, or a ticked filter script resets the suggestion to
    // the default folder and the default name.
    if (longLine || FShortcutFileName.isEmpty() || !script.isNull())
        FShortcutFileName = defaultFolder + SDefaultShortcutName;
    FShortcutFileName = FreeShortcutName(FShortcutFileName);

    const auto askFile = [&] {
        if (FShortcutDialog)
            return FShortcutDialog(FShortcutFileName);
        QFileDialog dialog(aFromSearchWindow ? static_cast<QWidget*>(frmDrive.get()) : this, QStringLiteral("Shortcut"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Create Shortcut"));
        dialog.setNameFilters({QStringLiteral("Shortcut files (*.desktop)"), QStringLiteral("All files (*)")});
        dialog.setDefaultSuffix(QStringLiteral("desktop"));
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.selectFile(FShortcutFileName);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            return dialog.selectedFiles().first();
        return QString();
    };
    QString chosen;
    // Cancelling returns. When there is a script and the chosen folder is not the default, Yes to
    // the question repeats the dialog with the same name in the default folder; No, no script, or
    // the default folder already, goes on with the choice.
    for (;;) {
        chosen = askFile();
        if (chosen.isEmpty())
            return;
        FShortcutFileName = chosen;
        // The file name alone, that is, the path after its folder.
        const QString chosenName = chosen.mid(FolderOf(chosen).size());
        if (script.isNull() || FolderOf(chosen) == defaultFolder ||
            FBoxes.ShowMessageBox(SShortcutScriptQuestion.arg(chosenName), TMsgDlgType::Confirmation,
                                  mbYes | mbNo, mrYes, HelpContextNone) != mrYes)
            break;
        FShortcutFileName = FreeShortcutName(defaultFolder + chosenName);
    }
    const QString folder = FolderOf(chosen);
    const QString name = chosen.mid(folder.size());

    QCoreApplication::processEvents();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString description = SShortcutDescription.arg(SProgramTitle);
    bool created = false;
    // In the default folder a data shortcut is made, which keeps the script; anywhere else a shell
    // link carries the command-line arguments only.
    if (folder == defaultFolder)
        created = CreateDataShortcut(ProgramFileName(), defaultFolder, ShortcutDataFolder(SettingsFileName()),
                                     name, description, aFromSearchWindow, FSearchSettings, script);
    else
        created = CreateShellLink(ProgramFileName(), chosen, description, arguments);
    QApplication::restoreOverrideCursor();
    if (!created)
        FBoxes.ShowMessageBox(SShortcutNotCreated, TMsgDlgType::Error, mbOK, mrOk, HelpContextNone);
}

void TfrmMain::miSavedSearchSettingsClick() {
    fSavedSearchSettings->eDefaultSaveSearchFolder->setText(DefSearchSaveFld());
    if (fSavedSearchSettings->exec() != QDialog::Accepted)
        return;
    // Folders are told apart by case here, and always end with the delimiter.
    const QString oldFolder = WithTrailingDelimiter(DefSearchSaveFld());
    const QString newFolder = WithTrailingDelimiter(fSavedSearchSettings->eDefaultSaveSearchFolder->text().trimmed());
    // An empty entry or an unchanged folder leaves everything as it was.
    if (newFolder.isEmpty() || newFolder == oldFolder)
        return;
    // A folder that cannot be made or written is refused; the old one stays.
    if (const QString problem = MakeShortcutFolder(newFolder); !problem.isEmpty()) {
        FBoxes.ShowMessageBox(SShortcutFolderUnusable.arg(newFolder, problem), TMsgDlgType::Error, mbOK, mrOk,
                              HelpContextNone);
        return;
    }
    // Moving is offered only when the old folder holds shortcuts to this program, with No as the
    // default.
    if (!ShortcutFilesIn(oldFolder, ProgramFileName()).isEmpty() &&
        FBoxes.ShowMessageBox(SMoveShortcutsQuestion.arg(oldFolder, newFolder), TMsgDlgType::Confirmation,
                              mbYes | mbNo, mrNo, HelpContextNone) == mrYes) {
        const QStringList failed = MoveShortcuts(oldFolder, newFolder, ProgramFileName());
        if (!failed.isEmpty()) {
            QString list;
            for (const QString& file : failed)
                list += QStringLiteral("\r\n\"") + file + u'"';
            FBoxes.ShowMessageBox(SMoveShortcutsFailed.arg(list, newFolder), TMsgDlgType::Error, mbOK, mrOk,
                                  HelpContextNone);
        }
    }
    // The new folder is kept even when some moves failed; the remembered shortcut name is cleared
    // so the next shortcut starts there, and the settings are saved.
    FRun->SetDefSearchSaveFld(newFolder);
    FShortcutFileName.clear();
    SaveSettings();
}

} // namespace trawlex
