/*
 * Carries out the result list's row commands over the list, the search run, the hash pass and the
 * message sink, and reads the selection through the callback given to SetSelectedRows. A command
 * the user cannot abort holds a TWorking guard, which shows the busy cursor and marks a command as
 * running. The MP3, version and quick-refresh passes run inside the run's RunAbortablePass
 * instead. Removals happen inside a bulk update and tell the run, so that a kept summary line
 * shows the new row count. Removing vanished rows is put off while a search, a command, a held
 * menu or a bulk update is under way, and JobEnded runs it later.
 */
#include "search/RowCommands.h"

#include <sys/stat.h>

#include <algorithm>

#include <QSet>

#include "core/FileUtils.h"
#include "core/LineFiles.h"
#include "core/LocaleFormats.h"
#include "core/Messages.h"
#include "core/PathUtils.h"
#include "core/SearchSettings.h"
#include "core/ShellOpen.h"
#include "core/TreeData.h"
#include "platform/DirectoryListing.h"
#include "platform/FileTimes.h"
#include "platform/PathCodec.h"
#include "platform/SystemErrors.h"
#include "scanning/TreeScan.h"
#include "search/MessageSink.h"
#include "search/PostFiltering.h"
#include "search/ProgressSink.h"
#include "search/ResultRows.h"
#include "search/SearchRun.h"

namespace trawlex {

namespace {

// The entry of a name itself (a link is not followed); False when absent.
bool EntryStat(const QString& aName, struct stat& aStat) {
    // A trailing slash would make lstat resolve a link to a folder, so the slashes are cut, all
    // but a lone root "/": "/a/b//" becomes "/a/b". An empty encoding fails without calling lstat.
    QByteArray path = EncodeFileName(aName);
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return !path.isEmpty() && ::lstat(path.constData(), &aStat) == 0;
}

// Whether the row's file or folder is still there, tested on the name as
// stored: a folder row wants a folder (or a link to one), a file row anything else.
// A failed deletion names this many of the items, with why.
constexpr int DeleteFailuresNamed = 10;

// A file row whose name now holds a folder counts as gone. A folder row whose name is now a link
// counts as there only when that link resolves to a folder.
bool RowStillThere(const TTreeData& aData) {
    struct stat st;
    if (!EntryStat(aData.Filename, st))
        return false;
    if (!IsFolderRowData(aData))
        return !S_ISDIR(st.st_mode);
    if (S_ISDIR(st.st_mode))
        return true;
    // Unlike EntryStat, stat follows the link to its target.
    struct stat target;
    return S_ISLNK(st.st_mode) && ::stat(EncodeFileName(aData.Filename).constData(), &target) == 0 &&
           S_ISDIR(target.st_mode);
}

// The folder part of a row's name; a folder row's own name.
QString FolderOfRow(const TTreeData& aData) {
    const QString& name = aData.Filename;
    // The delimiter stays in the result: "/a/b.txt" gives "/a/". A name without a delimiter gives
    // lastIndexOf -1, so left(0) is an empty string.
    return name.left(name.lastIndexOf(PathDelim) + 1);
}

} // namespace

// The hourglass (and a list that keeps its place) for a command the user cannot abort.
class TRowCommands::TWorking {
public:
    // The previous busy state and in-command flag are saved so that nested guards restore them in
    // turn. The cursor is set only from Idle, so a Searching or Abortable state is never
    // overridden.
    explicit TWorking(TRowCommands& aOwner)
        : FOwner(aOwner), FPrevious(aOwner.FRun.Sink().BusyState()), FWasInCommand(aOwner.FInCommand) {
        FOwner.FInCommand = true;
        if (FPrevious == TBusyState::Idle)
            FOwner.FRun.Sink().SetBusyState(TBusyState::Working);
    }
    ~TWorking() {
        FOwner.FInCommand = FWasInCommand;
        if (FPrevious == TBusyState::Idle)
            FOwner.FRun.Sink().SetBusyState(TBusyState::Idle);
    }
    TWorking(const TWorking&) = delete;
    TWorking& operator=(const TWorking&) = delete;

private:
    TRowCommands& FOwner;
    TBusyState FPrevious;
    bool FWasInCommand;
};

QString StatisticsText(std::int64_t aFiles, std::int64_t aFolders, std::int64_t aTotal) {
    return StatisticsText(aFiles, aFolders, aTotal, UserLocale());
}

QString StatisticsText(std::int64_t aFiles, std::int64_t aFolders, std::int64_t aTotal, const QLocale& aLocale) {
    const auto n0 = [&](double aValue) { return FormatNumber0(aValue, aLocale); };
    const auto n2 = [&](double aValue) { return FormatNumber2(aValue, aLocale); };
    // Lines are separated by CR LF; the size line has none after it.
    QString text = n0(double(aFiles)) + u' ' + SStatFiles + QStringLiteral("\r\n") + n0(double(aFolders)) + u' ' +
                   SStatFolders + QStringLiteral("\r\n");
    // A total of 0 or less is written as the literal "0 bytes" with no locale formatting. For 1536
    // the values passed to FormatNumber2 are 1536/1024 = 1.5 KiB and about 0.0015 MiB.
    if (aTotal > 0) {
        const double total = double(aTotal);
        text += n0(total) + u' ' + SStatBytes + QStringLiteral(" (") + n2(total / 1024.0) + u' ' + SStatKiB +
                QStringLiteral(") (") + n2(total / 1048576.0) + u' ' + SStatMiB + QStringLiteral(") (") +
                n2(total / 1073741824.0) + u' ' + SStatGiB + u')';
    } else {
        text += QStringLiteral("0 ") + SStatBytes;
    }
    return text;
}

bool IsFolderRowData(const TTreeData& aData) {
    return (aData.Attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

TRefreshProbe ProbeRow(const TTreeData& aData) {
    TRefreshProbe probe;
    if (IsFolderRowData(aData)) {
        struct stat st;
        // A folder row tests only that a folder is there (stat follows links), so HasTime stays
        // False and its hash is never questioned.
        probe.Exists = ::stat(EncodeFileName(ToLongPathDir(aData.Filename)).constData(), &st) == 0 &&
                       S_ISDIR(st.st_mode);
        return probe;
    }
    TFileEntryInfo entry;
    const std::uint32_t code = QueryEntry(ToLongPath(aData.Filename), entry);
    // A file row counts as present only when the query succeeds and the entry is not a folder. The
    // size is read again from the name as stored.
    probe.Exists = code == ERROR_SUCCESS && !(entry.Attr & FILE_ATTRIBUTE_DIRECTORY);
    if (probe.Exists) {
        probe.HasTime = true;
        probe.LastWrite = entry.LastWriteTime;
        probe.Size = TTreeScan::GetFileSize(aData.Filename);
    }
    return probe;
}

TRefreshStep QuickRefreshStep(const TTreeData& aData, const TRefreshProbe& aProbe) {
    // Removal is decided first. Folders, rows never hashed and rows whose time could not be read
    // are all kept, whatever their size.
    if (!aProbe.Exists)
        return TRefreshStep::Remove;
    if (IsFolderRowData(aData) || aData.Hash.isEmpty() || !aProbe.HasTime)
        return TRefreshStep::Keep;
    // Times as the user's clock shows them, so that what rounds to the same
    // moment there counts as unchanged.
    const bool sameTime = FileTimeToLocalDateTime(aProbe.LastWrite) == FileTimeToLocalDateTime(aData.TimeLastWrite);
    // Rehash is chosen when either the local time or the size differs: a file with the same shown
    // time but 10 bytes longer is hashed again.
    return sameTime && aProbe.Size == aData.CachedSize ? TRefreshStep::Keep : TRefreshStep::Rehash;
}

TRowCommands::TRowCommands(TSearchSettings& aSettings, TResultRows& aList, TSearchRun& aRun, THashPass& aHashes,
                           TPostFiltering& aPostFilter, TMessageSink& aMessages)
    : FSettings(aSettings), FList(aList), FRun(aRun), FHashes(aHashes), FPostFilter(aPostFilter),
      FMessages(aMessages) {
    // Passing null installs the defaults, so FOpener and FOpenWith are never empty after
    // construction.
    SetOpener(nullptr);
    SetOpenWith(nullptr);
}

void TRowCommands::SetOpener(TOpener aOpener) {
    FOpener = aOpener ? std::move(aOpener) : TOpener([](const QString& aFileName, const QString& aParameters) {
        return ShellOpen(aFileName, aParameters);
    });
}

void TRowCommands::SetOpenWith(TOpenWith aOpenWith) {
    FOpenWith = aOpenWith ? std::move(aOpenWith) : TOpenWith([](const QString& aFileName) {
        ShowOpenWithDialog(aFileName);
    });
}

bool TRowCommands::IsBusy() const {
    return FRun.IsBusy();
}

std::vector<int> TRowCommands::SelectedRows() const {
    return PassRows(FList, FSelected, true);
}

bool TRowCommands::CommandsEnabled() const {
    return !IsBusy() && !SelectedRows().empty();
}

QString TRowCommands::SearchBaseOf(const QString& aFilename) const {
    // Path expressions name no folder prefix, so no base can be found.
    if (FSettings.SearchPathIsRegEx)
        return QString();
    QString best;
    for (QString path : FSettings.SearchPath) {
        if (path.isEmpty())
            continue;
        // The delimiter is added so that "/ab/x" does not count as lying below "/a".
        if (!path.endsWith(PathDelim))
            path += PathDelim;
        // The name must be strictly longer than the path, and the longest matching path wins. With
        // paths "/a" and "/a/b", the name "/a/b/c.txt" gives "/a/b/". The comparison is
        // case-sensitive.
        if (aFilename.startsWith(path) && aFilename.size() > path.size() && path.size() > best.size())
            best = path;
    }
    return best;
}

void TRowCommands::RemoveRows(const std::vector<TTreeData*>& aRows) {
    for (std::size_t at = 0; at < aRows.size(); at += RemovalBatchSize) {
        const std::size_t end = std::min(aRows.size(), at + std::size_t(RemovalBatchSize));
        // Rows are handed over in slices of RemovalBatchSize; the last slice holds the rest.
        FList.DeleteRows(std::vector<TTreeData*>(aRows.begin() + std::ptrdiff_t(at), aRows.begin() + std::ptrdiff_t(end)));
    }
    // The run is told once, after all the slices, and not at all when nothing went.
    if (!aRows.empty())
        FRun.RowsRemoved();
}

int TRowCommands::DeleteSelected() {
    // The request is refused with -1 before any question is asked.
    if (IsBusy() || SelectedRows().empty())
        return -1;
    // The guard is taken before the question so that FInCommand is set while the dialog runs
    // events; RemoveVanishedRows then waits instead of removing rows under this command.
    TWorking working(*this);
    // No is the default button, and any answer but Yes cancels.
    if (FMessages.AskUser(SDeleteQuestion, mbYes | mbNo, mrNo, TMsgDlgType::Warning, 0) != mrYes)
        return -1;
    // The question let events run: the selection is read after it.
    std::vector<TTreeData*> rows;
    for (const int row : SelectedRows())
        rows.push_back(FList.RowData(row));
    int failures = 0;
    QString failed; // the first few, each with why
    std::vector<TTreeData*> deleted;
    FList.BeginBulkUpdate();
    try {
        for (TTreeData* data : rows) {
            const QString base = SearchBaseOf(data->Filename);
            QString message;
            // Each row is deleted below the search path it was found in. Only a file deletion can
            // fill in its own message; otherwise the system's text for the code is used.
            const std::uint32_t code = IsFolderRowData(*data)
                                           ? DeleteFolderBelow(base, data->Filename)
                                           : DeleteFileAndReportBelow(base, data->Filename, message);
            if (code == 0) {
                deleted.push_back(data);
            } else if (++failures <= DeleteFailuresNamed) {
                failed += QStringLiteral("\r\n\"%1\": %2")
                              .arg(data->Filename, message.isEmpty() ? SystemErrorMessage(code) : message);
            }
        }
        RemoveRows(deleted);
    } catch (...) {
        // The bulk update is closed even when a deletion throws, and the exception is passed on.
        FList.EndBulkUpdate();
        throw;
    }
    FList.EndBulkUpdate();
    if (failures > DeleteFailuresNamed)
        failed += QStringLiteral("\r\n...");
    // The warning is shown only after the bulk update has ended, so the list is already updated
    // behind the box.
    if (failures > 0)
        FMessages.ShowWarning(SDeleteFailed.arg(failures) + failed);
    return failures;
}

QStringList TRowCommands::ClipboardFiles() const {
    QStringList files;
    for (const int row : SelectedRows()) {
        const TTreeData* data = FList.RowData(row);
        // Folder rows and rows whose file no longer exists are left out.
        if (!IsFolderRowData(*data) && FileExists(data->Filename))
            files.append(data->Filename);
    }
    return files;
}

bool TRowCommands::AskOpenMany(const QString& aQuestion, int aCount) {
    return FMessages.ShowMessageBox(aQuestion.arg(aCount), TMsgDlgType::Warning, mbYes | mbNo, mrNo, 0) == mrYes;
}

bool TRowCommands::OpenFolders() {
    if (IsBusy())
        return false;
    const std::vector<int> rows = SelectedRows();
    // Linux tells folders apart by case, so folders differing only in case are both opened.
    QStringList folders;
    // Folders are compared as exact strings, and each is kept in the order of its first row.
    QSet<QString> seen;
    for (const int row : rows) {
        const QString folder = FolderOfRow(*FList.RowData(row));
        if (!seen.contains(folder)) {
            seen.insert(folder);
            folders.append(folder);
        }
    }
    // The question is asked only when both the selected rows and the distinct folders exceed the
    // limit: 30 rows in 5 folders open without asking.
    if (rows.size() > std::size_t(OpenFoldersAskAbove) && folders.size() > OpenFoldersAskAbove &&
        !AskOpenMany(SOpenFoldersQuestion, OpenFoldersAskAbove))
        return false;
    // The guard is taken only after the question, so a refusal leaves the cursor untouched.
    TWorking working(*this);
    FList.BeginBulkUpdate();
    for (const QString& folder : folders)
        FOpener(folder, QString());
    FList.EndBulkUpdate();
    return true;
}

bool TRowCommands::OpenEachSelected(const std::function<void(const TTreeData&)>& aOpen) {
    if (IsBusy())
        return false;
    const std::vector<int> rows = SelectedRows();
    // Every selected row counts toward the limit, including folder rows that the editor later
    // skips.
    if (rows.size() > std::size_t(OpenFilesAskAbove) && !AskOpenMany(SOpenFilesQuestion, int(rows.size())))
        return false;
    TWorking working(*this);
    for (const int row : rows)
        aOpen(*FList.RowData(row));
    return true;
}

bool TRowCommands::OpenInEditor() {
    return OpenEachSelected([this](const TTreeData& aData) {
        // The row's name is passed as the parameter of the program to be run.
        if (!IsFolderRowData(aData))
            FOpener(QStringLiteral("notepad.exe"), aData.Filename);
    });
}

bool TRowCommands::OpenWith() {
    return OpenEachSelected([this](const TTreeData& aData) { FOpenWith(aData.Filename); });
}

bool TRowCommands::FilenamesText(QString& aText) const {
    // The text is cleared first, so a busy call leaves it empty. Every name, the last one
    // included, ends with CR LF.
    aText.clear();
    if (IsBusy())
        return false;
    for (const int row : SelectedRows())
        aText += FList.RowData(row)->Filename + QStringLiteral("\r\n");
    return true;
}

QString TRowCommands::StatsText() const {
    std::int64_t files = 0;
    std::int64_t folders = 0;
    std::int64_t total = 0;
    // Counts all rows, not just the selection. Folder rows add nothing to the total size.
    for (int row = 0; row < FList.RowCount(); ++row) {
        const TTreeData* data = FList.RowData(row);
        if (IsFolderRowData(*data)) {
            ++folders;
        } else {
            ++files;
            total += data->CachedSize;
        }
    }
    return StatisticsText(files, folders, total);
}

bool TRowCommands::ShowStats() {
    if (IsBusy())
        return false;
    QString text;
    {
        TWorking working(*this);
        text = StatsText();
    }
    FMessages.AskUser(text, mbOK, mrOk, TMsgDlgType::Information, StatsHelpContext);
    return true;
}

bool TRowCommands::GetMP3() {
    const bool ran = FRun.RunAbortablePass([this] { FPostFilter.RowPass(false, true, false, true); });
    // All rows are redrawn even when the pass was refused because the list was busy.
    FList.AllRowsChanged();
    return ran;
}

bool TRowCommands::GetVersion() {
    const bool ran = FRun.RunAbortablePass([this] { FPostFilter.RowPass(false, false, true, true); });
    FList.AllRowsChanged();
    return ran;
}

bool TRowCommands::QuickRefresh() {
    const bool ran = FRun.RunAbortablePass([this] {
        // The run's hash list is rebuilt from scratch; each hash's object counts the rows that
        // carry it.
        TStringList& counts = FRun.HashValues();
        TProgressSink& sink = FRun.Sink();
        counts.Clear();
        std::vector<TTreeData*> gone;
        FList.BeginBulkUpdate();
        // Gone rows are removed only after the loop, so removing them cannot shift the row indices
        // still being walked. The same finish step runs on a normal end and on an exception.
        const auto finish = [&] {
            RemoveRows(gone);
            FList.HashValuesChanged();
            sink.SetStatusText(QString());
            FList.EndBulkUpdate();
            FList.AllRowsChanged();
        };
        try {
            for (int row = 0; row < FList.RowCount(); ++row) {
                TTreeData* data = FList.RowData(row);
                const TRefreshStep step = QuickRefreshStep(*data, ProbeRow(*data));
                if (step == TRefreshStep::Remove) {
                    gone.push_back(data);
                    continue;
                }
                if (IsFolderRowData(*data))
                    continue;
                if (step == TRefreshStep::Rehash) {
                    FRun.ResetStatus();
                    sink.SetStatusText(SCalculatingHashValues + QStringLiteral("...") + data->Filename);
                    const int weight = HashWeight(data->CachedSize);
                    FHashes.RestartThroughput();
                    FHashes.StartFile(0, weight);
                    sink.SetProgressRange(0, weight);
                    sink.SetProgressPosition(0);
                    // SHA2 is used only when it is the setting; any other hash type is hashed with
                    // MD5.
                    data->Hash = FHashes.HashFile(FSettings.HashType == EHT_SHA2 ? EHT_SHA2 : EHT_MD5,
                                                  data->Filename);
                    // On an abort, the row being hashed loses its hash and is marked as no
                    // duplicate, and the loop stops; later rows keep their old marks and are not
                    // counted.
                    if (FRun.IsAborted()) {
                        data->Hash.clear();
                        data->CachedIsDupe = EDupe_No;
                        break;
                    }
                }
                // The first row with a given hash is marked DontKnow, and each later one is marked
                // Yes. Three rows with one hash end as DontKnow, Yes, Yes, with a count of 3. An
                // empty or unavailable hash is marked No.
                if (!data->Hash.isEmpty() && data->Hash != SNotAvailable) {
                    int at = -1;
                    if (counts.Find(data->Hash, at)) {
                        counts.SetObject(at, counts.Objects(at) + 1);
                        data->CachedIsDupe = EDupe_Yes;
                    } else {
                        counts.AddObject(data->Hash, 1);
                        data->CachedIsDupe = EDupe_DontKnow;
                    }
                } else {
                    data->CachedIsDupe = EDupe_No;
                }
            }
        } catch (...) {
            finish();
            throw;
        }
        finish();
    });
    return ran;
}

void TRowCommands::RemoveVanishedRows() {
    // Rows a running job still holds must stay; the list stays locked.
    if (IsBusy() || FInCommand || FHolding || FList.InBulkUpdate() ||
        FRun.Sink().BusyState() != TBusyState::Idle) {
        FVanishedPending = true;
        return;
    }
    FVanishedPending = false;
    TProgressSink& sink = FRun.Sink();
    // The status text is kept and restored afterwards, and the Locked state stays on during the
    // check.
    const QString kept = sink.StatusText();
    sink.SetBusyState(TBusyState::Locked);
    sink.SetStatusText(SWaitForOperation);
    std::vector<TTreeData*> gone;
    // Only the selected rows are checked here.
    for (const int row : SelectedRows()) {
        TTreeData* data = FList.RowData(row);
        if (!RowStillThere(*data))
            gone.push_back(data);
    }
    FList.BeginBulkUpdate();
    RemoveRows(gone);
    FList.EndBulkUpdate();
    sink.SetStatusText(kept);
    FRun.RowsRemoved(); // a kept summary gets the new count
    sink.SetBusyState(TBusyState::Idle);
}

void TRowCommands::SetHolding(bool aHolding) {
    // Releasing the hold runs any removal that was put off while it was held.
    FHolding = aHolding;
    if (!aHolding)
        JobEnded();
}

void TRowCommands::JobEnded() {
    if (FVanishedPending)
        RemoveVanishedRows();
}

TTreeData* TRowCommands::LongPressRow() const {
    const std::vector<int> rows = SelectedRows();
    // Only exactly one selected row yields a row.
    return rows.size() == 1 ? FList.RowData(rows.front()) : nullptr;
}

int TRowCommands::RemoveGoneRows() {
    // Unlike RemoveVanishedRows, this is not put off: while busy or in a bulk update it removes
    // nothing and returns 0.
    if (IsBusy() || FList.InBulkUpdate())
        return 0;
    std::vector<TTreeData*> gone;
    for (int row = 0; row < FList.RowCount(); ++row) {
        TTreeData* data = FList.RowData(row);
        if (!RowStillThere(*data))
            gone.push_back(data);
    }
    if (gone.empty())
        return 0;
    FList.BeginBulkUpdate();
    RemoveRows(gone);
    FList.EndBulkUpdate();
    return int(gone.size());
}

bool TRowCommands::RemoveRowIfGone(const TTreeData* aData) {
    // A null pointer or a row that is no longer in the list gives False.
    const int row = aData ? FList.IndexOfRow(aData) : -1;
    if (row < 0)
        return false;
    struct stat st;
    // Any entry of that name keeps the row, whether file, folder or link (lstat does not follow a
    // link, even a broken one).
    if (EntryStat(ToLongPath(aData->Filename), st))
        return false;
    FList.DeleteRow(row);
    FRun.RowsRemoved();
    return true;
}

} // namespace trawlex
