#include "mainwindow/unattended/ProgramRun.h"

#include <QDate>

#include "core/LocaleFormats.h"
#include "core/SavedSearch.h"
#include "criteria/logic/DerivedLists.h"
#include "criteria/logic/SearchDescription.h"
#include "criteria/logic/SearchHistory.h"
#include "mainwindow/unattended/ColumnLayout.h"
#include "mainwindow/unattended/ProgramStart.h"
#include "platform/ProcessSession.h"
#include "scripting/DriveScriptRunners.h"
#include "search/CsvExport.h"
#include "search/ProgressSink.h"
#include "search/ResultRows.h"
#include "search/SearchRun.h"
#include "search/VolumeSnapshot.h"

namespace trawlex {

namespace {

constexpr int ClosingSteps = 5;
// The two extension histories are kept sorted, as their boxes show them.
constexpr bool SortedHistories[5] = {false, false, false, true, true};

} // namespace

bool TProgramRunHost::ExportResult(TSearchSession& aSession, const TCommandLineValues& aValues) {
    return aSession.Export().ExportCsv(aValues.ExportFileName, nullptr, aValues.ExportHeader,
                                       aValues.ExportColumnMask, aValues.RowsPerFile, aValues.StripBase);
}

TProgramRun::TProgramRun(const QStringList& aParams, TSearchSettings& aSettings, TFileKindList& aKinds,
                         std::unique_ptr<TProgressSink> aSink, TConsoleMessages& aMessages, TProgramRunHost& aHost)
    : FParams(aParams), FSettings(aSettings), FKinds(aKinds), FMessages(aMessages), FHost(aHost),
      FScripts(&aSettings), FSession(aSettings, std::move(aSink), aMessages),
      // Known from the start, so no settings write before the command line
      // is read can replace the remembered last search.
      FParamCount(int(aParams.size())) {
    FSession.SetSearchDescriber(this);
    // The user's script takes part in searches through its runners; the
    // user's abort stops a script that runs long.
    FSession.SetScriptRunners(&FScripts.Runners());
    FScripts.SetSearchAbortPoll([this] {
        TSearchRun& run = FSession.Run();
        return run.IsBusy() && run.ProcessMessages() && !run.IsScriptAborted();
    });
    FMessages.SetLibraryErrorSource(
        [this](TLibraryErrorInfo& aInfo) { return FSession.Volume().ReadLibraryError(aInfo); });
    FSession.Export().SetStopRequest([] { return TerminationSignalReceived() != 0; });
}

TProgramRun::~TProgramRun() = default;

bool TProgramRun::Unattended(const QStringList& aParams) {
    TSearchSettings settings;
    TCommandLineValues values;
    const TCommandLineResult parsed =
        ParseCommandLine(aParams, settings, values, UserLocale(), QDate::currentDate());
    return EndsByItself(parsed, values);
}

QString TProgramRun::DescribeSearch() {
    return DescribeSearchText(DescriptionInputOf(FSettings, FKinds, FHost.ScriptFiltering()), true);
}

void TProgramRun::RequestClose() {
    FCloseRequested = true;
    FSession.Run().AbortForClose();
}

void TProgramRun::SayStopped(const QString& aWhat) {
    // A window someone sees closes without a word, as at its close button.
    if (FStopSaid || (FHost.CanShowWindow() && !FMessages.Unattended()))
        return;
    FStopSaid = true;
    FMessages.ShowError(SStopped.arg(TerminationSignalName(TerminationSignalReceived()), aWhat));
}

void TProgramRun::PostProcess() {
    PostProcessSearchSettings(FSettings, FHost.SearchWindowEasyMode(), FKinds);
}

TProgramRun::TStart TProgramRun::StartUp() {
    // Asked to end before anything began: no settings were read, so none are
    // written, and nothing is searched or exported.
    if (TerminationSignalReceived() != 0) {
        SayStopped(SNothingSearched);
        FMessages.SetExitCode(-1);
        return TStart::Abandoned;
    }
    RunSelfTests(FMessages);
    // A command line with a complaint runs nothing it asks for: with "-exit"
    // the program ends before any file is read or written, else it starts as
    // without one.
    bool runCommandLine = FParamCount >= 1;
    bool exits = false;
    bool endsByItself = false;
    if (runCommandLine && ReportCommandLineComplaints(FParams, FMessages, &exits, &endsByItself)) {
        if (exits) {
            FMessages.SetExitCode(-1);
            return TStart::Abandoned;
        }
        runCommandLine = false;
    }
    FMessages.SetExitCode(0);
    // A run that ends by itself writes the stored layout back at its close;
    // its first save writes the same, so a window made for it replaces the
    // settings file neither now nor at the close when nothing else changed.
    FKeepStoredLayout = runCommandLine && endsByItself;
    LoadSettings();
    if (!SaveSettings()) {
        FMessages.ShowMessageBox(SSettingsNotSaved + QStringLiteral("\r\n\r\n") + FSettingsFilename,
                                 TMsgDlgType::Error, mbCancel, mrCancel, 0);
        FSettingsNotSaved = true;
        // An error of a run nobody watches fails it.
        if (exits)
            FMessages.SetExitCode(-1);
    }
    if (!runCommandLine)
        return NeedsWindow(SNoDisplayForWindow);
    return RunCommandLine();
}

TProgramRun::TStart TProgramRun::NeedsWindow(const QString& aReason) {
    if (FHost.CanShowWindow())
        return TStart::Interactive;
    WriteProgramLine(aReason);
    FMessages.SetUnattended();
    FMessages.SetExitCode(-1);
    return TStart::Done;
}

void TProgramRun::LoadSettings() {
    ResetSearchSettings(FSettings);
    PostProcess();
    FSettingsFilename = ChooseStartSettingsFile();
    FHost.SettingsFileChosen(FSettingsFilename);
    FKinds.Clear();
    FValues = TProgramSettings();
    for (TStringList& history : FHistories)
        history.Clear();
    QStringList keptAside;
    LoadProgramSettings(FSettingsFilename, FValues, TSettingsCompanions::Of(FKinds, FHistories), FSettings,
                        &keptAside);
    // Said once for each file: a box, or one line where nobody sees a box.
    for (const QString& text : std::as_const(keptAside))
        FMessages.ShowMessageBox(text, TMsgDlgType::Information, mbOK, mrOk, 0);
    for (int i = 0; i < 5; ++i)
        if (SortedHistories[i]) {
            const QStringList sorted = SortedHistory(FHistories[i].ToQStringList());
            FHistories[i].Clear();
            FHistories[i].AddStrings(sorted);
        }
    if (FValues.ShortcutFolder.isEmpty())
        FValues.ShortcutFolder = DefaultSearchSaveFolder(FSettingsFilename);
    const TColumnLayout columns =
        RestoredColumnLayout(FValues.ColumnVisibility, FValues.ColumnWidths, FValues.ColumnPositions);
    TResultRows& rows = FSession.Rows();
    for (int i = 0; i < ColumnCount; ++i)
        rows.SetColumnVisible(i, columns.Visible[i]);
    rows.SetResultSort(FValues.SortColumn, FValues.SortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    FHost.ApplySettings(FValues, FHistories);
}

bool TProgramRun::SaveSettings() {
    TProgramSettings values = FValues;
    FHost.GatherSettings(values, FHistories);
    if (FMessages.Unattended() || FKeepStoredLayout) {
        // What a run after "-exit" showed is not the user's choice: the
        // columns, the sort and the mode stay as stored, so the same command
        // line always gives the same export.
        values.ColumnVisibility = FValues.ColumnVisibility;
        values.ColumnWidths = FValues.ColumnWidths;
        values.ColumnPositions = FValues.ColumnPositions;
        values.SortColumn = FValues.SortColumn;
        values.SortDescending = FValues.SortDescending;
        values.EasyMode = FValues.EasyMode;
    }
    return SaveProgramSettings(FSettingsFilename, values, TSettingsCompanions::Of(FKinds, FHistories), FSettings,
                               FParamCount == 0);
}

TProgramRun::TStart TProgramRun::RunCommandLine() {
    ResetSearchSettings(FSettings);
    FSettings.SearchPath.clear();
    TResultRows& rows = FSession.Rows();
    TCommandLineValues values;
    for (int i = 0; i < ColumnCount; ++i)
        if (i != RC_Extension && i != RC_DOSFilename && rows.IsColumnVisible(i))
            values.ExportColumnMask |= std::int32_t(1) << i;
    values.SortColumn = rows.SortColumn();
    values.SortDescending = rows.SortDirection() == Qt::DescendingOrder;

    const TCommandLineResult parsed =
        ParseCommandLine(FParams, FSettings, values, UserLocale(), QDate::currentDate());
    FHost.CommandLineRead(parsed.Form == TCommandLineForm::Options);
    ReportParseMessages(parsed, FMessages);
    if (values.ExitWhenDone)
        FMessages.SetUnattended();

    bool runs = true;
    QString script;
    if (parsed.Form == TCommandLineForm::Data &&
        !LoadSearchSettings(ShortcutDataFolder(FSettingsFilename) + parsed.DataName, FSettings, &script)) {
        FMessages.ShowError(SShortcutLoadFailed.arg(parsed.DataName));
        runs = false;
    }
    // Its rows would differ from the window's without the script.
    if (runs && !script.isNull() && !FHost.UseShortcutScript(script)) {
        FMessages.ShowError(SShortcutScriptNeedsWindow.arg(parsed.DataName));
        runs = false;
    }

    bool visible[ColumnCount];
    for (int i = 0; i < ColumnCount; ++i)
        visible[i] = rows.IsColumnVisible(i);
    AddRequestedColumns(FSettings, values.ExportColumnMask, visible);
    for (int i = 0; i < ColumnCount; ++i)
        rows.SetColumnVisible(i, visible[i]);

    // A saved search that cannot be read starts as without parameters, or
    // ends a run that was to end by itself (its error failed it).
    if (!runs)
        return values.ExitWhenDone && !values.ShowSearch ? TStart::Done : NeedsWindow(SNoDisplayForWindow);

    FHost.CommandLineRuns();
    PostProcess();
    rows.SetResultSort(values.SortColumn, values.SortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);

    if (values.ShowSearch) {
        if (!FHost.CanShowWindow())
            return NeedsWindow(SNoDisplayForSearchWindow);
        FHost.ShowWindow(values.StartMinimized);
        FHost.OpenSearchWindow();
        return TStart::Attended;
    }
    // Without "-exit" no one could ever close a window no one sees: the
    // program ends before it searches.
    if (!values.ExitWhenDone && !FHost.CanShowWindow())
        return NeedsWindow(SNoDisplayToWaitOn);
    // Nobody sees a window without a display: none is shown or painted.
    if (FHost.CanShowWindow())
        FHost.ShowWindow(values.StartMinimized);

    TSearchRun& run = FSession.Run();
    run.DescribeSearchPanel(true);
    // Asked to end while the settings were read: no search starts.
    if (TerminationSignalReceived() != 0)
        FCloseRequested = true;
    if (FCloseRequested)
        SayStopped(SNothingSearched);
    // A kept script is compiled and tested first, as Search does; one that
    // is not valid starts no search.
    const bool searched = !FCloseRequested && FHost.ReadyToSearch() && run.RunSearch(FSettings.SlowSearch);
    // A search cut short says so in its summary line.
    FStopSaid = FStopSaid || run.IsAborted();
    // A close asked for during the search ends the run here: nothing is
    // exported from a search cut short.
    if (searched && !values.ExportFileName.isEmpty() && !FCloseRequested) {
        FHost.ExportResult(FSession, values);
        FStopSaid = FStopSaid || FSession.Export().Stopped();
    }
    run.DescribeSearchPanel(false);
    // The export lets no events run: a termination request it stopped for
    // ends the run here.
    if (TerminationSignalReceived() != 0)
        FCloseRequested = true;
    if (!values.ExitWhenDone && !FCloseRequested)
        return TStart::Attended;
    if (FCloseRequested)
        FMessages.SetExitCode(-1);
    if (FMessages.ExitCode() >= 0)
        FMessages.SetExitCode(rows.RowCount());
    return TStart::Done;
}

void TProgramRun::Close() {
    TSearchRun& run = FSession.Run();
    TProgressSink& sink = run.Sink();
    run.ResetStatus();
    sink.SetProgressRange(0, ClosingSteps);
    FHost.Closing();
    sink.SetStatusText(SClosing + QStringLiteral("..."));
    sink.StepProgress();
    TProgramSettings now = FValues;
    FHost.GatherSettings(now, FHistories);
    if (now.ClearHistoryOnExit) {
        FHost.ClearSearchHistory();
        for (TStringList& history : FHistories)
            history.Clear();
    }
    // Said once, and only where no one sees the window: a folder that
    // refused the first save refuses this one too.
    if (!SaveSettings() && !FSettingsNotSaved && FMessages.Unattended())
        FMessages.ShowError(SSettingsNotSaved + QStringLiteral("\r\n\r\n") + FSettingsFilename);
    if (now.RememberLastSearch)
        SaveSearchSettings(FSettingsFilename + LastSearchSuffix, FSettings);
    sink.StepProgress();
    FSession.Rows().Clear();
    sink.StepProgress();
    sink.StepProgress();
    FHost.ClosingDone();
    // A stop after the work was done still says so and fails the run.
    if (TerminationSignalReceived() != 0)
        SayStopped(QString());
}

} // namespace trawlex
