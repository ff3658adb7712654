#include "mainwindow/unattended/UnattendedRun.h"

#include <QDate>

#include "core/LocaleFormats.h"
#include "criteria/logic/DerivedLists.h"
#include "criteria/logic/SearchDescription.h"
#include "criteria/logic/SearchHistory.h"
#include "mainwindow/unattended/ProgramStart.h"
#include "platform/ProcessSession.h"
#include "search/ConsoleProgressSink.h"
#include "search/CsvExport.h"
#include "search/ResultRows.h"
#include "search/SearchRun.h"
#include "search/VolumeSnapshot.h"

namespace trawlex {

namespace {

constexpr int ClosingSteps = 5;
// The two extension histories are kept sorted, as their boxes show them.
constexpr bool SortedHistories[5] = {false, false, false, true, true};

} // namespace

TUnattendedRun::TUnattendedRun(const QStringList& aParams)
    : FParams(aParams), FSession(FSearchSettings, std::make_unique<TConsoleProgressSink>(), FMessages) {
    FSession.SetSearchDescriber(this);
    FMessages.SetLibraryErrorSource(
        [this](TLibraryErrorInfo& aInfo) { return FSession.Volume().ReadLibraryError(aInfo); });
    FSession.Export().SetStopRequest([] { return TerminationSignalReceived() != 0; });
    // Nobody is there to look at an export: the question after it is answered No.
    FSession.Export().SetFileOpener([](const QString&) {});
}

TUnattendedRun::~TUnattendedRun() = default;

bool TUnattendedRun::Unattended(const QStringList& aParams) {
    TSearchSettings settings;
    TCommandLineValues values;
    const TCommandLineResult parsed =
        ParseCommandLine(aParams, settings, values, UserLocale(), QDate::currentDate());
    return parsed.Form == TCommandLineForm::Options && values.ExitWhenDone && !values.ShowSearch;
}

QString TUnattendedRun::DescribeSearch() {
    return DescribeSearchText(DescriptionInputOf(FSearchSettings, FFileKindList, false), true);
}

void TUnattendedRun::RequestClose() {
    FCloseRequested = true;
    FSession.Run().AbortForClose();
}

void TUnattendedRun::SayStopped(const QString& aWhat) {
    if (FStopSaid)
        return;
    FStopSaid = true;
    FMessages.ShowError(SStopped.arg(TerminationSignalName(TerminationSignalReceived()), aWhat));
}

int TUnattendedRun::Execute() {
    // Asked to end before anything began: no settings were read, so none are
    // written, and nothing is searched or exported.
    if (TerminationSignalReceived() != 0) {
        SayStopped(SNothingSearched);
        return ProcessExitStatus(-1);
    }
    // A command line with a complaint runs nothing: no search, no export,
    // and no settings read or written.
    if (ReportCommandLineComplaints(FParams, FMessages))
        return ProcessExitStatus(-1);
    RunSelfTests(FMessages);
    FMessages.SetExitCode(0);
    LoadSettings();
    if (!SaveSettings()) {
        FMessages.ShowMessageBox(SSettingsNotSaved + QStringLiteral("\r\n\r\n") + FSettingsFilename,
                                 TMsgDlgType::Error, mbCancel, mrCancel, 0);
        // An error of a run nobody watches fails it.
        FMessages.SetExitCode(-1);
        FSettingsNotSaved = true;
    }
    RunCommandLine();
    Close();
    // A stop after the work was done still says so and fails the run.
    if (TerminationSignalReceived() != 0)
        SayStopped(QString());
    return ProcessExitStatus(FMessages.ExitCode());
}

void TUnattendedRun::LoadSettings() {
    ResetSearchSettings(FSearchSettings);
    FSettingsFilename = ChooseStartSettingsFile();
    FFileKindList.Clear();
    QStringList keptAside;
    LoadProgramSettings(FSettingsFilename, FValues, TSettingsCompanions::Of(FFileKindList, FHistories),
                        FSearchSettings, &keptAside);
    for (const QString& text : std::as_const(keptAside))
        WriteProgramLine(text);
    for (int i = 0; i < 5; ++i)
        if (SortedHistories[i])
        {
            const QStringList sorted = SortedHistory(FHistories[i].ToQStringList());
            FHistories[i].Clear();
            FHistories[i].AddStrings(sorted);
        }
    if (FValues.ShortcutFolder.isEmpty())
        FValues.ShortcutFolder = DefaultSearchSaveFolder(FSettingsFilename);
    FColumns = RestoredColumnLayout(FValues.ColumnVisibility, FValues.ColumnWidths, FValues.ColumnPositions);
    TResultRows& rows = FSession.Rows();
    for (int i = 0; i < ColumnCount; ++i)
        rows.SetColumnVisible(i, FColumns.Visible[i]);
    rows.SetResultSort(FValues.SortColumn, FValues.SortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

bool TUnattendedRun::SaveSettings() {
    // A run without a window changes nothing the window keeps: the columns
    // the options showed, the sort and the mode stay as stored, so the same
    // command line always gives the same export.
    return SaveProgramSettings(FSettingsFilename, FValues, TSettingsCompanions::Of(FFileKindList, FHistories),
                               FSearchSettings, false);
}

void TUnattendedRun::RunCommandLine() {
    ResetSearchSettings(FSearchSettings);
    FSearchSettings.SearchPath.clear();
    TResultRows& rows = FSession.Rows();
    TCommandLineValues values;
    for (int i = 0; i < ColumnCount; ++i)
        if (i != RC_Extension && i != RC_DOSFilename && rows.IsColumnVisible(i))
            values.ExportColumnMask |= std::int32_t(1) << i;
    values.SortColumn = rows.SortColumn();
    values.SortDescending = rows.SortDirection() == Qt::DescendingOrder;

    const TCommandLineResult parsed =
        ParseCommandLine(FParams, FSearchSettings, values, UserLocale(), QDate::currentDate());
    ReportParseMessages(parsed, FMessages);
    FMessages.SetUnattended();

    bool visible[ColumnCount];
    for (int i = 0; i < ColumnCount; ++i)
        visible[i] = rows.IsColumnVisible(i);
    AddRequestedColumns(FSearchSettings, values.ExportColumnMask, visible);
    for (int i = 0; i < ColumnCount; ++i)
        rows.SetColumnVisible(i, visible[i]);

    PostProcessSearchSettings(FSearchSettings, false, FFileKindList);
    rows.SetResultSort(values.SortColumn, values.SortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);

    TSearchRun& run = FSession.Run();
    run.DescribeSearchPanel(true);
    // Asked to end while the settings were read: no search starts.
    if (TerminationSignalReceived() != 0)
        FCloseRequested = true;
    if (FCloseRequested)
        SayStopped(SNothingSearched);
    const bool searched = !FCloseRequested && run.RunSearch(FSearchSettings.SlowSearch);
    // A search cut short says so in its summary line.
    FStopSaid = FStopSaid || run.IsAborted();
    // A close asked for during the search ends the run here: nothing is
    // exported from a search cut short.
    if (searched && !values.ExportFileName.isEmpty() && !FCloseRequested) {
        FSession.Export().ExportCsv(values.ExportFileName, nullptr, values.ExportHeader, values.ExportColumnMask,
                                    values.RowsPerFile, values.StripBase);
        FStopSaid = FStopSaid || FSession.Export().Stopped();
    }
    run.DescribeSearchPanel(false);
    // The export lets no events run: a termination request it stopped for
    // ends the run here.
    if (TerminationSignalReceived() != 0)
        FCloseRequested = true;
    if (FCloseRequested)
        FMessages.SetExitCode(-1);
    if (FMessages.ExitCode() >= 0)
        FMessages.SetExitCode(rows.RowCount());
}

void TUnattendedRun::Close() {
    TSearchRun& run = FSession.Run();
    TProgressSink& sink = run.Sink();
    run.ResetStatus();
    sink.SetProgressRange(0, ClosingSteps);
    sink.SetStatusText(SClosing + QStringLiteral("..."));
    sink.StepProgress();
    if (FValues.ClearHistoryOnExit)
        for (TStringList& history : FHistories)
            history.Clear();
    // Said once: a folder that refused the first save refuses this one too.
    if (!SaveSettings() && !FSettingsNotSaved)
        FMessages.ShowError(SSettingsNotSaved + QStringLiteral("\r\n\r\n") + FSettingsFilename);
    sink.StepProgress();
    FSession.Rows().Clear();
    sink.StepProgress();
    sink.StepProgress();
}

} // namespace trawlex
