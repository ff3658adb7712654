// The main window's side of the start and the close: what the start's own
// sequence asks of the window (placement, columns, menu ticks, histories,
// showing the window and its search window), and the close that waits for a
// running job.
#include "mainwindow/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QThread>

#include "core/MonitorScale.h"
#include "core/ShellLinks.h"
#include "criteria/DriveForm.h"
#include "criteria/FileKindsDialog.h"
#include "criteria/HistoryComboBox.h"
#include "mainwindow/SavedSearchSettings.h"
#include "mainwindow/WindowProgressSink.h"
#include "scripting/editor/ScriptPage.h"
#include "search/ResultRows.h"
#include "search/RowCommands.h"
#include "search/SearchRun.h"
#include "search/VolumeSnapshot.h"

namespace trawlex {

namespace {

// Ends the message loop with the exit status. Only a running loop is told:
// told before it runs, every later loop (a modal box's) would end at once.
void EndMessageLoop(int aStatus) {
    // loopLevel() is above zero only inside exec(), so an exit asked for before the loop has
    // started is dropped rather than left pending.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(aStatus);
}

} // namespace

// ---- Deferred start-up

void TfrmMain::TimerTimer() {
    // Stopped first so the deferred start-up runs once, whichever branch below returns.
    FTimer.stop();
    // Closed before anything began: no settings were read, so none are
    // written, and nothing is searched or exported.
    if (FClosed) {
        EndBeforeStartUp();
        return;
    }
    // The search window must know about a first run before StartUp reads the settings and the
    // command line.
    frmDrive->SetFirstRun(FFirstRun);
    switch (FRun->StartUp()) {
    case TProgramRun::TStart::Abandoned:
        EndBeforeStartUp();
        return;
    case TProgramRun::TStart::Done:
        // Cleared before close() so that a JobEnded arriving later does not queue a second close.
        FRun->ClearCloseRequest();
        close();
        EndMessageLoop(ExitStatus());
        return;
    case TProgramRun::TStart::Interactive:
        show();
        aSearchExecute();
        break;
    case TProgramRun::TStart::Attended:
        break;
    }
    // Reached only by the two starts that go on; Abandoned and Done return above and leave the
    // flag as it was.
    FFirstRun = false;
}

// Answers through the message boxes, so a display override set there applies here too.
bool TfrmMain::CanShowWindow() const {
    return FBoxes.HasDisplay();
}

void TfrmMain::UseShortcutScript(const QString& aScript) {
    frmDrive->ScriptPage()->UseScript(aScript);
}

bool TfrmMain::ReadyToSearch() {
    return frmDrive->ScriptPage()->ReadyToSearch();
}

bool TfrmMain::SearchWindowEasyMode() const {
    return frmDrive->EasyMode();
}

bool TfrmMain::ScriptFiltering() const {
    return frmDrive->ScriptFiltering();
}

void TfrmMain::SettingsFileChosen(const QString& aFileName) {
    // The file-kinds settings sit beside the main settings, under the same name with
    // FileKindsSuffix added; the name is set before Initialize reads it.
    fFileKinds->SetFileKindsSettingsFilename(aFileName + FileKindsSuffix);
    fFileKinds->Initialize();
    fSavedSearchSettings->SetSettingsFileName(aFileName);
}

void TfrmMain::ApplySettings(const TProgramSettings& aValues, const TStringList (&aHistories)[5]) {
    // HistoryBoxes must return at least five boxes, one for each history slot, in the same order
    // GatherSettings writes them back.
    const QList<THistoryComboBox*> boxes = frmDrive->HistoryBoxes();
    for (int i = 0; i < 5; ++i)
        boxes[i]->SetHistory(aHistories[i].ToQStringList());
    FEasyMode = aValues.EasyMode;
    FDrvLeft = aValues.SearchLeft;
    FDrvTop = aValues.SearchTop;
    FDrvHeight = aValues.SearchHeight;
    FDrvWidth = aValues.SearchWidth;
    FSplitter = aValues.SplitterPosition;

    // These two ticks come from what exists on the system, not from the settings, so they stay
    // right when the shortcut or verb was changed outside the program.
    mWindowsStart->setChecked(StartupShortcutExists(STrayStartupLink));
    mWindowsStart->setVisible(false);
    mExplorerContext->setChecked(ExplorerVerbExists(SExplorerVerb));
    mClearHistory->setChecked(aValues.ClearHistoryOnExit);
    mRememberLast->setChecked(aValues.RememberLastSearch);
    mShowFileIcons->setChecked(!aValues.HideFileIcons);
    // Called after the tick is set, because the icon list is built from it.
    vtFiles->BuildIconList(mShowFileIcons->isChecked());

    // Placement and columns are restored only after every tick and history above has been set.
    RestorePlacement(aValues);
    RestoreColumns(aValues);
    FIsAdmin = CanReadVolumesDirectly();
    frmDrive->SetIsAdmin(FIsAdmin);
}

void TfrmMain::GatherSettings(TProgramSettings& aValues, TStringList (&aHistories)[5]) {
    const TColumnLayout layout = CurrentColumnLayout();
    BuildColumnTexts(layout, aValues.ColumnVisibility, aValues.ColumnWidths, aValues.ColumnPositions);
    // A window never shown saves the bounds it read at start, so an unshown run writes them back
    // unchanged. A visible window saves normalGeometry(), its restored size even when maximized. A
    // hidden one that was shown saves geometry().
    const QRect bounds = !FEverShown ? FStoredBounds : isVisible() ? normalGeometry() : geometry();
    aValues.MainLeft = bounds.left();
    aValues.MainTop = bounds.top();
    aValues.MainWidth = bounds.width();
    aValues.MainHeight = bounds.height();
    // Codes match RestorePlacement: 2 maximized, 1 minimized, 0 normal. A hidden window keeps the
    // state it was started with.
    aValues.MainWindowState = isVisible() ? (isMaximized() ? 2 : (isMinimized() ? 1 : 0)) : FStoredWindowState;
    aValues.SortColumn = Rows().SortColumn();
    aValues.SortDescending = Rows().SortDirection() == Qt::DescendingOrder;
    aValues.HideFileIcons = !mShowFileIcons->isChecked();
    aValues.EasyMode = FEasyMode;
    aValues.SearchLeft = FDrvLeft;
    aValues.SearchTop = FDrvTop;
    aValues.SearchHeight = FDrvHeight;
    aValues.SearchWidth = FDrvWidth;
    aValues.ClearHistoryOnExit = mClearHistory->isChecked();
    aValues.RememberLastSearch = mRememberLast->isChecked();
    aValues.SplitterPosition = FSplitter;
    const QList<THistoryComboBox*> boxes = frmDrive->HistoryBoxes();
    for (int i = 0; i < 5; ++i) {
        // Cleared first so nothing the caller held survives beside the boxes' lists.
        aHistories[i].Clear();
        aHistories[i].AddStrings(boxes[i]->History());
    }
}

void TfrmMain::CommandLineRead(bool aOptions) {
    frmDrive->SetFirstRun(false);
    // Any option given on the command line turns easy mode off; with none, the saved mode stands.
    if (aOptions)
        FEasyMode = false;
}

void TfrmMain::CommandLineRuns() {
    FEasyMode = false;
    frmDrive->SetEasyMode(false);
}

void TfrmMain::ShowWindow(bool aMinimized) {
    if (aMinimized)
        StartMinimized();
    else
        show();
}

bool TfrmMain::ExportResult(TSearchSession& aSession, const TCommandLineValues& aValues) {
    (void)aSession;
    return ExportCsv(aValues.ExportFileName, false, aValues.ExportHeader, aValues.ExportColumnMask,
                     aValues.RowsPerFile, aValues.StripBase);
}

void TfrmMain::RestorePlacement(const TProgramSettings& aValues) {
    // The raw saved values are kept apart from the placed bounds below, for GatherSettings to
    // write back if the window is never shown.
    FStoredBounds = QRect(aValues.MainLeft, aValues.MainTop, aValues.MainWidth, aValues.MainHeight);
    // PlaceMainWindow fits the saved rectangle to the current monitor areas and to MainMinWidth.
    QRect bounds = PlaceMainWindow(aValues.MainLeft, aValues.MainTop, aValues.MainWidth, aValues.MainHeight,
                                   MonitorAreas(), MainMinWidth);
    // A second running copy is moved by CascadeStep so it does not lie exactly over the first.
    if (FAnotherCopy)
        bounds = CascadeBounds(bounds, CascadeStep, MonitorAreas(), MainMinWidth);
    setGeometry(bounds);
    FStoredWindowState = aValues.MainWindowState;
    if (aValues.MainWindowState == 2)
        setWindowState(Qt::WindowMaximized);
    else if (aValues.MainWindowState == 1)
        setWindowState(Qt::WindowMinimized);
}

// Collected per logical column: its visible flag, its width and its visual index in the header.
TColumnLayout TfrmMain::CurrentColumnLayout() const {
    const QHeaderView* header = vtFiles->header();
    TColumnLayout layout;
    for (int i = 0; i < ColumnCount; ++i) {
        layout.Visible[i] = Rows().IsColumnVisible(i);
        layout.Width[i] = header->sectionSize(i);
        layout.Position[i] = header->visualIndex(i);
    }
    return layout;
}

void TfrmMain::RestoreColumns(const TProgramSettings& aValues) {
    QHeaderView* header = vtFiles->header();
    // ApplyColumnTexts is handed the current layout and fills it from the saved texts.
    TColumnLayout layout = CurrentColumnLayout();
    ApplyColumnTexts(aValues.ColumnVisibility, aValues.ColumnWidths, aValues.ColumnPositions, layout);
    for (int i = 0; i < ColumnCount; ++i) {
        Rows().SetColumnVisible(i, layout.Visible[i]);
        // A width of zero or less leaves the section at its current size.
        if (layout.Width[i] > 0)
            header->resizeSection(i, layout.Width[i]);
    }
    // Columns go to their places in the order of their places, so each move
    // leaves the earlier ones where they are.
    std::vector<int> order(ColumnCount);
    for (int i = 0; i < ColumnCount; ++i)
        order[std::size_t(i)] = i;
    // A stable sort keeps columns with equal positions in logical order. Example: positions 2, 0,
    // 1 for columns 0, 1 and 2 give the order 1, 2, 0. Column 1 moves from visual 1 to 0, giving
    // 1, 0, 2. Column 2 then moves from 2 to 1, giving 1, 2, 0. Column 0 is already in place.
    std::stable_sort(order.begin(), order.end(),
                     [&layout](int a, int b) { return layout.Position[a] < layout.Position[b]; });
    for (int place = 0; place < ColumnCount; ++place) {
        const int column = order[std::size_t(place)];
        const int from = header->visualIndex(column);
        if (from != place)
            header->moveSection(from, place);
    }
}

// Exit code -1 marks a run that ended before start-up. FClosed makes the close() below, and any
// later close, accept at once.
void TfrmMain::EndBeforeStartUp() {
    FTimer.stop();
    FClosed = true;
    FBoxes.SetExitCode(-1);
    if (isVisible())
        close();
    EndMessageLoop(ExitStatus());
}

// ---- Close

void TfrmMain::RequestClose() {
    close();
}

void TfrmMain::JobEnded() {
    // The session may not exist yet, since JobEnded can fire while it is being built.
    if (!FRun)
        return; // a status reset while the session is being built
    if (!FExporting)
        RowCommands().JobEnded();
    // A close asked for during the job is carried out once the job has ended and no export is
    // running.
    if (FRun->CloseRequested() && !Run().IsBusy() && !FExporting)
        QTimer::singleShot(0, this, [this] {
            if (FRun->CloseRequested() && !FClosed && !Run().IsBusy()) {
                FRun->ClearCloseRequest();
                // The loop ends only if the close was accepted; a refused CloseQuery keeps the
                // program running.
                if (close())
                    EndMessageLoop(ExitStatus());
            }
        });
}

bool TfrmMain::CloseQuery() {
    // closeEvent goes on only when this returns true; open help is shut either way.
    FHelp.CloseHelp();
    return frmDrive->ScriptPage()->ScriptModified();
}

void TfrmMain::showEvent(QShowEvent* aEvent) {
    // Read by GatherSettings to choose which bounds to save.
    FEverShown = true;
    QMainWindow::showEvent(aEvent);
}

// Checks run in order: already closed, start-up still pending, a job or export running, the user's
// consent. Only the last path calls FormClose.
void TfrmMain::closeEvent(QCloseEvent* aEvent) {
    if (FClosed) {
        aEvent->accept();
        return;
    }
    if (FTimer.isActive()) {
        // The deferred start-up has not run: nothing to save or wait for.
        aEvent->accept();
        EndBeforeStartUp();
        return;
    }
    if (Run().IsBusy() || FExporting) {
        // The running job still uses the rows and the window: it is told to
        // stop, and the window closes once it has unwound.
        FRun->RequestClose();
        // The abort button is clicked only while it is shown, as it would be by the user.
        if (bAbort->isVisible())
            bAbort->click();
        aEvent->ignore();
        return;
    }
    // Unattended runs never ask and go straight on to FormClose.
    if (!FBoxes.Unattended() && !CloseQuery()) {
        aEvent->ignore();
        return;
    }
    FormClose();
    aEvent->accept();
}

void TfrmMain::FormClose() {
    FClosed = true;
    FRun->Close();
}

void TfrmMain::Closing() {
    // Must be paired with ClosingDone, which restores this override cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    HideHint();
}

void TfrmMain::ClosingDone() {
    // The file list is disabled so it cannot be used once the close has run.
    vtFiles->setEnabled(false);
    QApplication::restoreOverrideCursor();
}

void TfrmMain::ClearSearchHistory() {
    frmDrive->ClearSearchHistory(nullptr);
}

} // namespace trawlex
