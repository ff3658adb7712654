#pragma once
// One search from start to end: the guards, the walk of every search path
// (or of every drive root under every path expression), the post-filtering,
// the script's end, the final sort, the summary line and the end hint; the
// run's abort flag, the abort test and the status reset that every long job
// shares. The main window owns one and forwards to it; the command line and
// the tests drive it without a window. It reports through a TProgressSink.

#include <cstdint>
#include <functional>
#include <memory>

#include <QElapsedTimer>
#include <QString>

#include "core/StringList.h"
#include "core/TreeData.h"
#include "platform/SystemErrors.h"
#include "search/FilterChain.h"
#include "search/ScriptRunners.h"
#include "search/VolumeSnapshotSearch.h"

namespace trawlex {

struct TSearchSettings;
class TGrepFilename;
class TMessageSink;
class TPostFilter;
class TResultRows;
class TSearchDescriber;
class TProgressSink;

inline const QString SScanAbortHint = QStringLiteral("You can click the Abort button to abort the scan");
inline const QString SRightClickHint = QStringLiteral("Right-click for options");
inline const QString SNothingFoundHint = QStringLiteral("No files were found matching the search criteria");
inline const QString SScriptAborted = QStringLiteral("Script Aborted");
inline const QString SUpdatingDisplay = QStringLiteral("Updating display");
// The walk's status: the items found so far and the entry it has reached.
inline const QString SItemsFoundSoFar = QStringLiteral("%1 items found - %2");
inline const QString SSearchPathMissing = QStringLiteral("The search path \"%1\" does not exist");
inline const QString SSearchPathUnreadable = QStringLiteral("The search path \"%1\" could not be read: %2");
inline const QString SNoSearchPathReadable = QStringLiteral("None of the search paths could be read");
// A folder below a search path that the walk passes over.
inline const QString SFolderUnreadable = QStringLiteral("The folder \"%1\" could not be read: %2");
// Many such folders: their count and the first of them.
inline const QString SFoldersUnreadable = QStringLiteral("%1 folders could not be read, the first: %2");
// A found file that a pass on the rows could not read.
inline const QString SFileUnreadable = QStringLiteral("The file \"%1\" could not be read: %2");
// Why a file could not be read where no errno value tells it.
inline constexpr int FileEndedEarly = -1;  // it ended before the size it had when opened
inline constexpr int HashNotComputed = -2; // the hashing library failed
inline constexpr int FileChanged = -3;     // its size changed since the walk, or it went, while the search ran
inline const QString SInvalidRegEx =
    QStringLiteral("The regular expression \"%1\" is not valid: %2 (at offset %3)");

// Why a search path cannot be walked (missing, not a folder, no permission);
// empty when its folder opens.
QString SearchPathProblem(const QString& aPath);

// The reason for SFileUnreadable: an errno value or one of the codes above.
QString FileReadReason(int aError);

// The workers that list folders ahead of a walk unless set: none on one
// processor, where the walk would wait for them; a few beside the content
// search's on more.
int DefaultWalkThreads();

class TSearchRun {
public:
    TSearchRun(TSearchSettings& aSettings, TResultRows& aList, TGrepFilename& aGrepFilename,
               TProgressSink& aSink);
    ~TSearchRun();
    TSearchRun(const TSearchRun&) = delete;
    TSearchRun& operator=(const TSearchRun&) = delete;

    // The parts that higher layers provide; until set, the script does not take
    // part, no volume library is present, rows are not post-filtered and the
    // description is empty. The objects must outlive their use here.
    void SetScriptRunners(TScriptRunners* aScript);
    void SetVolumeSnapshotSearch(TVolumeSnapshotSearch* aSnapshot);
    void SetPostFilter(TPostFilter* aPostFilter) { FPostFilter = aPostFilter; }
    void SetSearchDescriber(TSearchDescriber* aDescriber) { FDescriber = aDescriber; }
    // Where an invalid expression, an unreadable search path and the folders
    // the walk could not read are reported.
    void SetMessageSink(TMessageSink* aMessages) { FMessages = aMessages; }
    // The drive letters and their roots the path expressions run over
    // (GetDriveLetters and DriveRootOfLetter unless replaced, for tests).
    void SetDriveSource(std::function<QString(bool)> aGetDriveLetters,
                        std::function<QString(QChar)> aRootOfLetter);
    // The workers that list folders ahead of the walk (DefaultWalkThreads
    // unless set; 0 for none).
    void SetWalkThreads(int aThreads) { FWalkThreads = aThreads; }

    // Searches with the live search description; aSlowSearch True walks every
    // path folder by folder. True when at least one path was searched; False
    // at once when there is no search path or a run is in progress, and
    // before anything changes when an expression does not compile.
    bool RunSearch(bool aSlowSearch);
    bool SearchOnePath(const QString& aPath, bool aSlowSearch);

    // The folder walk of one search path and its callback.
    void SlowScan(const QString& aPathCallback);
    bool ScanCallback(std::unique_ptr<TTreeData> aData, const QString& aPath, bool& aSkipFiles);

    // The description panel: "Searching ..." (the sentence made anew) or "Searched ...".
    // A run that does not start puts back the description of the last run
    // that did, which stays after it: its rows and summary stay too.
    void DescribeSearchPanel(bool aSearching);
    // The sentence of the last "Searching ..." description.
    const QString& SearchDesc() const { return FSearchDesc; }

    // The last run's summary line ("... items found ..."), empty from the start
    // of a run until its end. Its count is the rows there are now, so it
    // follows the rows the row commands remove.
    QString Summary() const;
    // Rows were removed after the run: a status line that shows the summary
    // shows the new count.
    void RowsRemoved();
    // The search paths of the last run that could not be walked, with why.
    const QStringList& PathProblems() const { return FPathProblems; }
    // The folders below the search paths that the last run's walk passed
    // over, each with why (as SFolderUnreadable says it).
    const QStringList& UnreadableFolders() const { return FUnreadableFolders; }

    // Every long job shares these: the status reset, the abort test, the
    // user's abort and the message pump. The reset leaves the last run's
    // summary in the status line, so it stays until the next search.
    void ResetStatus();
    bool IsAborted() const;
    bool IsScriptAborted() const;
    // The user asks to stop the running job (the Abort button, Esc).
    void Abort() { FUserAborted = true; }
    // The program is ending: the running job stops, none starts any more,
    // and the rows of a run cut short are not sorted, as no one will see them.
    void AbortForClose() {
        FUserAborted = true;
        FClosing = true;
    }
    // Lets queued events run through the sink; an abort asked for meanwhile is
    // the user's. Answers the abort test afterwards.
    bool ProcessMessages();
    // The busy test of a new search, the row commands and the export: a search
    // runs or the Abort button is shown (another pass runs).
    bool IsBusy() const;
    // A pass on rows the user may abort: refused (False) when busy. It starts
    // with no abort pending (the user's and the script's flags cleared) and
    // the Abort button shown; afterwards, also when aPass raises, the status
    // is reset, the user's flag cleared and the Abort button hidden.
    bool RunAbortablePass(const std::function<void()>& aPass);

    bool Searching() const { return FSearching; }
    TFilterChain& FilterChain() { return FChain; }
    TProgressSink& Sink() { return FSink; }

    // Hash texts with the number of rows carrying each, emptied when a run starts.
    TStringList& HashValues() { return FHashValues; }
    const TStringList& HashValues() const { return FHashValues; }

    // The time estimate of the volume library's progress and its last message;
    // ResetStatus clears them (a start time of 1.0: no estimate running).
    TDate EstStartTime() const { return FEstStartTime; }
    void SetEstStartTime(TDate aTime) { FEstStartTime = aTime; }
    std::uint32_t EstPosition() const { return FEstPosition; }
    void SetEstPosition(std::uint32_t aPosition) { FEstPosition = aPosition; }
    const QString& SimpleText() const { return FSimpleText; }
    void SetSimpleText(const QString& aText) { FSimpleText = aText; }

private:
    // The error of the first search expression that does not compile; empty when all do.
    QString InvalidExpression() const;
    bool SearchAllPaths(bool aSlowSearch);
    void EndRun();
    void ShowEndHint();
    // The run was refused before it started.
    void RefuseStart();
    // The line that says which folders the walk passed over; empty when none.
    QString UnreadableFoldersNote() const;

    TSearchSettings& FSettings;
    TResultRows& FList;
    TGrepFilename& FGrepFilename;
    TProgressSink& FSink;

    TScriptRunners FNoScript;
    TVolumeSnapshotSearch FNoSnapshot;
    TScriptRunners* FScript = &FNoScript;
    TVolumeSnapshotSearch* FSnapshot = &FNoSnapshot;
    TPostFilter* FPostFilter = nullptr;
    int FWalkThreads = DefaultWalkThreads();
    TSearchDescriber* FDescriber = nullptr;
    TMessageSink* FMessages = nullptr;
    std::function<QString(bool)> FGetDriveLetters;
    std::function<QString(QChar)> FDriveRootOfLetter;

    TFilterChain FChain;
    bool FSearching = false;
    bool FUserAborted = false;
    bool FClosing = false;
    bool FRightClickHint = false;
    QElapsedTimer FStartTime;
    int FRefreshCnt = 0;

    TStringList FHashValues = TStringList::SortedList(true);
    TDate FEstStartTime = 1.0;
    std::uint32_t FEstPosition = 0;
    QString FSimpleText;
    QString FSearchDesc;
    // The description shown, and the one before "Searching ..." replaced it.
    QString FShownDescription;
    QString FDescriptionBefore;
    QString FSearchDescBefore;
    bool FDescribedForRun = false;
    bool FStartRefused = false;
    // The summary is its head, the row count and its tail; none before the
    // first run ends.
    bool FHaveSummary = false;
    QString FSummaryHead;
    QString FSummaryTail;
    QStringList FPathProblems;
    QStringList FUnreadableFolders;
};

} // namespace trawlex
