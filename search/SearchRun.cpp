#include "search/SearchRun.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "core/DriveUtils.h"
#include "core/LocaleFormats.h"
#include "core/Messages.h"
#include "core/SearchSettings.h"
#include "platform/CryptoLibrary.h"
#include "platform/DirectoryListing.h"
#include "platform/PathCodec.h"
#include "platform/ScopeExit.h"
#include "platform/SystemErrors.h"
#include "scanning/GrepFilename.h"
#include "scanning/TreeScan.h"
#include "search/ContentSearchPass.h"
#include "search/MessageSink.h"
#include "search/PostFilter.h"
#include "search/ProgressSink.h"
#include "search/ResultRows.h"
#include "search/SearchDescriber.h"
#include "search/TextWrap.h"

namespace trawlex {

namespace {

constexpr int EndHintMs = 1500;
constexpr int NothingFoundHintMs = 2500;

constexpr int PathProblemHintMs = 4000;

} // namespace

int DefaultWalkThreads() {
    const int processors = DefaultContentThreads();
    return processors <= 1 ? 0 : std::min(processors / 2, 2);
}

QString SearchPathProblem(const QString& aPath) {
    const int fd = OpenDirectoryDescriptor(EncodeFileName(aPath));
    if (fd >= 0) {
        ::close(fd);
        return QString();
    }
    const int error = errno;
    if (error == ENOENT)
        return SSearchPathMissing.arg(aPath);
    return SSearchPathUnreadable.arg(aPath, ErrnoReason(error));
}

QString FileReadReason(int aError) {
    switch (aError) {
    case FileEndedEarly:
        return QStringLiteral("It became shorter while it was read");
    case HashNotComputed: {
        QString why;
        if (!CryptoLibrary(&why))
            return QStringLiteral("The hash could not be computed: %1").arg(why);
        return QStringLiteral("The hash could not be computed");
    }
    case FileChanged:
        return QStringLiteral("It changed while the search ran");
    default:
        return ErrnoReason(aError);
    }
}

TSearchRun::TSearchRun(TSearchSettings& aSettings, TResultRows& aList, TGrepFilename& aGrepFilename,
                       TProgressSink& aSink)
    : FSettings(aSettings), FList(aList), FGrepFilename(aGrepFilename), FSink(aSink),
      FGetDriveLetters(GetDriveLetters), FDriveRootOfLetter(DriveRootOfLetter),
      FChain(aSettings, aGrepFilename, aList, aSink, FNoScript) {
    FChain.SetMessagePump([this] { ProcessMessages(); });
    FChain.SetRowHook([this](const TTreeData& aData) {
        if (FPostFilter)
            FPostFilter->RowFound(aData);
    });
}

TSearchRun::~TSearchRun() = default;

void TSearchRun::SetScriptRunners(TScriptRunners* aScript) {
    FScript = aScript ? aScript : &FNoScript;
    FChain.SetScriptRunners(*FScript);
}

void TSearchRun::SetVolumeSnapshotSearch(TVolumeSnapshotSearch* aSnapshot) {
    FSnapshot = aSnapshot ? aSnapshot : &FNoSnapshot;
}

void TSearchRun::SetDriveSource(std::function<QString(bool)> aGetDriveLetters,
                                std::function<QString(QChar)> aRootOfLetter) {
    FGetDriveLetters = std::move(aGetDriveLetters);
    FDriveRootOfLetter = std::move(aRootOfLetter);
}

bool TSearchRun::IsAborted() const {
    return FUserAborted || FClosing || FScript->ScriptAborted();
}

bool TSearchRun::IsScriptAborted() const {
    return FScript->ScriptAborted();
}

bool TSearchRun::ProcessMessages() {
    if (FSink.ProcessMessages())
        Abort();
    return IsAborted();
}

bool TSearchRun::IsBusy() const {
    return FSearching || FSink.AbortShown();
}

bool TSearchRun::RunAbortablePass(const std::function<void()>& aPass) {
    if (IsBusy())
        return false;
    FUserAborted = false;
    FScript->ExecutePrepare();
    FSink.SetBusyState(TBusyState::Abortable);
    const auto finish = [this] {
        ResetStatus();
        FUserAborted = false;
        FSink.SetBusyState(TBusyState::Idle);
    };
    try {
        aPass();
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return true;
}

QString TSearchRun::Summary() const {
    if (!FHaveSummary)
        return QString();
    return FSummaryHead + FormatNumber0(double(FList.RowCount())) + FSummaryTail;
}

void TSearchRun::RowsRemoved() {
    if (FSearching || !FHaveSummary)
        return;
    // The count in the status line is the one of the rows before the removal.
    const QString shown = FSink.StatusText();
    if (shown.startsWith(FSummaryHead) && shown.endsWith(FSummaryTail))
        FSink.SetStatusText(Summary());
}

void TSearchRun::ResetStatus() {
    FSink.SetStatusText(FSearching ? QString() : Summary());
    FSink.SetProgressPosition(0);
    FEstStartTime = 1.0;
    FEstPosition = 0;
    FSimpleText.clear();
}

bool TSearchRun::RunSearch(bool aSlowSearch) {
    if (FSettings.SearchPath.isEmpty() || IsBusy() || FClosing) {
        RefuseStart();
        return false;
    }
    // A bad expression is the user's to mend, not the files' fault: the run
    // does not start, and the rows of the last one stay.
    const QString invalid = InvalidExpression();
    if (!invalid.isEmpty()) {
        if (FMessages)
            FMessages->ShowError(invalid);
        RefuseStart();
        return false;
    }

    FDescribedForRun = false;
    FStartRefused = false;
    FUserAborted = false;
    FHaveSummary = false;
    FPathProblems.clear();
    FUnreadableFolders.clear();
    FScript->ExecutePrepare();

    // The Abort button, the progress, the locked list and the busy cursor come
    // together; the hint needs the button shown to be placed by it.
    FSink.SetBusyState(TBusyState::Searching);
    FSink.ShowHint(SScanAbortHint, THintPlace::AbortButton, 0); // stays until the run ends

    if (FSettings.OnlyDupes && FList.IsColumnVisible(RC_Hash))
        FList.SetResultSort(RC_Hash, Qt::AscendingOrder);

    ProcessMessages();
    FSearching = true;

    bool result = false;
    try {
        result = SearchAllPaths(aSlowSearch);
    } catch (...) {
        EndRun();
        throw;
    }
    EndRun();
    return result;
}

void TSearchRun::RefuseStart() {
    FStartRefused = true;
    if (!FDescribedForRun)
        return;
    // The rows and the summary below are still the last run's.
    FDescribedForRun = false;
    FSearchDesc = FSearchDescBefore;
    FShownDescription = FDescriptionBefore;
    FSink.SetDescription(FShownDescription, WrapDescriptionHint(FShownDescription));
}

QString TSearchRun::InvalidExpression() const {
    // Path expressions as the name matcher compiles them, the contents
    // expression as the content search does (in UTF mode).
    QList<std::pair<QString, bool>> expressions;
    if (FSettings.SearchPathIsRegEx)
        for (const QString& path : FSettings.SearchPath)
            expressions.append({path, false});
    if (FSettings.IsRegEx && !FSettings.SearchString.isEmpty())
        expressions.append({FSettings.SearchString, true});
    for (const auto& [expression, contents] : std::as_const(expressions)) {
        int offset = -1;
        const QString error = TGrepFilename::CheckSearchString(expression, true, offset, contents);
        if (!error.isEmpty())
            return SInvalidRegEx.arg(expression, error).arg(offset);
    }
    return QString();
}

bool TSearchRun::SearchAllPaths(bool aSlowSearch) {
    FStartTime.start();
    FChain.BeginRun();
    FList.Clear();
    FHashValues.Clear();
    if (FPostFilter)
        FPostFilter->WalksStart();
    const TScopeExit runEnds([this] {
        if (FPostFilter)
            FPostFilter->RunEnds();
    });

    bool result = false;
    if (FSettings.SearchPathIsRegEx) {
        QString letters = FSettings.RegExDrives;
        if (letters.isEmpty())
            letters = FGetDriveLetters(FSettings.DrivesAB);
        // The expressions are taken from a copy: a script may change the record meanwhile.
        const QStringList expressions = FSettings.SearchPath;
        for (const QChar letter : std::as_const(letters)) {
            ResetStatus();
            const QString root = FDriveRootOfLetter(letter);
            // A letter that names no drive has nothing to walk (and an empty
            // root would name the working folder).
            if (!root.isEmpty()) {
                for (const QString& expression : expressions) {
                    FGrepFilename.SetRegExPattern(expression);
                    const bool searched = SearchOnePath(root, aSlowSearch);
                    result = result || searched;
                    if (IsAborted())
                        break;
                }
            }
            if (IsAborted())
                break;
        }
    } else {
        const QStringList paths = FSettings.SearchPath;
        for (const QString& path : paths) {
            ResetStatus();
            // A typing error must not read as "nothing found".
            const QString problem = path.isEmpty() ? QString() : SearchPathProblem(path);
            if (!problem.isEmpty()) {
                FPathProblems << problem;
                FSink.SetStatusText(problem);
                if (FMessages)
                    FMessages->ShowNotice(problem, false);
                continue;
            }
            const bool searched = SearchOnePath(path, aSlowSearch);
            result = result || searched;
            if (IsAborted())
                break;
        }
    }

    if (!FPathProblems.isEmpty() && FPathProblems.size() == FSettings.SearchPath.size() && FMessages)
        FMessages->ShowNotice(SNoSearchPathReadable, true);

    if (!IsAborted() && FPostFilter)
        FPostFilter->PostFilter();
    return result;
}

void TSearchRun::EndRun() {
    FScript->ExecuteEndScript();

    ResetStatus();
    // The progress and the Abort button go and the list comes back; the busy
    // cursor stays while the rows are sorted.
    FSink.SetBusyState(TBusyState::Working);
    FSearching = false;
    FSink.HideHint();

    const double rows = FList.RowCount();
    if (!FClosing) {
        FSink.SetStatusText(QStringLiteral("Sorting %1 items...").arg(FormatNumber0(rows)));
        FList.SortRows();
    }

    const double secs = double(FStartTime.isValid() ? FStartTime.nsecsElapsed() : 0) / 1e6 / 1000.0;
    const double entries = double(FChain.TotalFiles() + FChain.TotalFolders());
    // A run too short to measure has no meaningful rate: it is shown as 0.
    const double rate = secs > 0 ? entries / secs : 0.0;
    // The count stands first; it is put in when the line is shown.
    QString summary =
        QStringLiteral(" items found (out of %1 files and %2 folders) in %3 seconds (%4 items per second)")
            .arg(FormatNumber0(double(FChain.TotalFiles())), FormatNumber0(double(FChain.TotalFolders())),
                 FormatNumber2(secs), FormatNumber2(rate));
    // Only the first failure of each script entry point was shown in a box;
    // the rest are counted here.
    const QString scriptNote = FScript->ScriptFailureNote();
    if (!scriptNote.isEmpty())
        summary += QStringLiteral("; ") + scriptNote;
    for (const QString& problem : std::as_const(FPathProblems))
        summary += QStringLiteral("; ") + problem;
    if (!FUnreadableFolders.isEmpty())
        summary += QStringLiteral("; ") + UnreadableFoldersNote();
    // Rows of a run cut short are not all there is: the line says so for as
    // long as they are shown.
    FSummaryHead = IsAborted() ? (IsScriptAborted() ? SScriptAborted : SUserAborted) + QStringLiteral(": ")
                               : QString();
    FSummaryTail = summary;
    FHaveSummary = true;
    FSink.SetStatusText(Summary());
    if (IsAborted() && FMessages)
        FMessages->ShowNotice(Summary(), false);

    FSink.SetBusyState(TBusyState::Idle);
    ShowEndHint();
}

void TSearchRun::ShowEndHint() {
    QString text;
    int interval = EndHintMs;
    if (IsAborted()) {
        text = IsScriptAborted() ? SScriptAborted : SUserAborted;
    } else if (!FPathProblems.isEmpty() || !FUnreadableFolders.isEmpty()) {
        QStringList lines = FPathProblems;
        if (!FUnreadableFolders.isEmpty())
            lines << UnreadableFoldersNote();
        text = lines.join(QStringLiteral("\r\n"));
        interval = PathProblemHintMs;
    } else if (!FRightClickHint && FList.RowCount() > 0) {
        FRightClickHint = true;
        text = SRightClickHint;
    } else if (FList.RowCount() == 0) {
        text = SNothingFoundHint;
        interval = NothingFoundHintMs;
    } else {
        return;
    }
    FSink.ShowHint(text, THintPlace::ResultList, interval);
}

bool TSearchRun::SearchOnePath(const QString& aPath, bool aSlowSearch) {
    const QString filenameFilter = FSettings.FilenameFilter;
    ResetStatus();
    // How far a walk has come is not known beforehand: the bar shows it is busy.
    FSink.SetProgressRange(0, 0);
    FSink.SetStatusText(SUpdatingDisplay + QStringLiteral("..."));
    ProcessMessages();
    FList.BeginBulkUpdate();

    const auto finish = [&] {
        FSettings.FilenameFilter = filenameFilter;
        ResetStatus();
        FList.EndBulkUpdate();
        FSnapshot->CloseVolumeSnapshot();
    };

    bool result = false;
    try {
        if (!aSlowSearch && FSnapshot->OpenVolumeSnapshot(aPath, true)) {
            FScript->ExecuteBeginScript(aPath, false);
            TSnapshotRoot root = nullptr;
            result = !IsAborted() && FSnapshot->UpdateVolumeSnapshot(root);
            if (result)
                FSnapshot->SnapshotScan(aPath, root);
        } else {
            FScript->ExecuteBeginScript(aPath, true);
            if (!IsAborted())
                SlowScan(aPath);
            result = !IsAborted();
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return result;
}

void TSearchRun::SlowScan(const QString& aPathCallback) {
    FRefreshCnt = 0;
    // An empty path would walk the working folder; it names no folder to search.
    if (aPathCallback.isEmpty())
        return;
    TTreeScan scan([this](std::unique_ptr<TTreeData> aData, const QString& aPath,
                          bool& aSkipFiles) { return ScanCallback(std::move(aData), aPath, aSkipFiles); },
                   aPathCallback);
    // Files rejected by their name or path are never queried; those the name
    // tests let pass are queried as their folder is listed.
    scan.SetDeferFileDetails(true);
    scan.SetWantedFiles(FChain.FileNameTest());
    scan.SetReadAheadThreads(FWalkThreads);
    // Such a folder is passed over, never silently: the summary and the end
    // hint count them (no box per folder); when no one watches, each leaves
    // its line.
    scan.SetFolderErrorCallback([this](const QString& aFolder, int aErrno) {
        const QString text = SFolderUnreadable.arg(aFolder, ErrnoReason(aErrno));
        FUnreadableFolders << text;
        if (FMessages)
            FMessages->ShowNotice(text, false);
    });
    FChain.SetDetailsSource([&scan](TTreeData& aData) { return scan.CompleteDetails(aData); });
    const TScopeExit reset([this] { FChain.SetDetailsSource(nullptr); });
    scan.ScanDirectory(aPathCallback); // the run tests its own abort flag
}

bool TSearchRun::ScanCallback(std::unique_ptr<TTreeData> aData, const QString& aPath, bool& aSkipFiles) {
    if (aData) {
        if (++FRefreshCnt > 100) {
            FRefreshCnt = 0;
            FSink.SetStatusText(SItemsFoundSoFar.arg(FormatNumber0(double(FList.RowCount())), aData->Filename));
            ProcessMessages();
        }
        aSkipFiles = false;
        FChain.FilterEntry(std::move(aData), aPath, &aSkipFiles);
    }
    return IsAborted();
}

QString TSearchRun::UnreadableFoldersNote() const {
    if (FUnreadableFolders.size() == 1)
        return FUnreadableFolders.first();
    return SFoldersUnreadable.arg(FormatNumber0(double(FUnreadableFolders.size())), FUnreadableFolders.first());
}

void TSearchRun::DescribeSearchPanel(bool aSearching) {
    if (aSearching) {
        FDescriptionBefore = FShownDescription;
        FSearchDescBefore = FSearchDesc;
        FDescribedForRun = true;
        FStartRefused = false;
        FSearchDesc = FDescriber ? FDescriber->DescribeSearch() : QString();
    } else if (FStartRefused) {
        return;
    }
    QString text = (aSearching ? QStringLiteral("Searching ") : QStringLiteral("Searched ")) + FSearchDesc;
    // The sentence names every path, also those an abort never reached.
    if (!aSearching && IsAborted())
        text = (IsScriptAborted() ? SScriptAborted : SUserAborted) + QStringLiteral(": ") + text;
    FShownDescription = text;
    FSink.SetDescription(text, WrapDescriptionHint(text));
}

} // namespace trawlex
