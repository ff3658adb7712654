#pragma once
// One search from start to end: the guards, the walk of every search path
// (or of every drive root under every path expression), the post-filtering,
// the script's end, the final sort, the summary line and the end hint; the
// run's abort flag, the abort test and the status reset that every long job
// shares. The main window owns one and forwards to it.

#include <cstdint>
#include <functional>
#include <memory>

#include <QElapsedTimer>
#include <QString>

#include "core/StringList.h"
#include "core/TreeData.h"
#include "search/FilterChain.h"
#include "search/ScriptRunners.h"
#include "search/VolumeSnapshotSearch.h"

namespace trawlex {

struct TSearchSettings;
class TGrepFilename;
class TPostFilter;
class TResultRows;
class TSearchDescriber;
class TSearchUi;

inline const QString SScanAbortHint = QStringLiteral("You can click the Abort button to abort the scan");
inline const QString SRightClickHint = QStringLiteral("Right-click for options");
inline const QString SNothingFoundHint = QStringLiteral("No files were found matching the search criteria");
inline const QString SScriptAborted = QStringLiteral("Script Aborted");
inline const QString SUpdatingDisplay = QStringLiteral("Updating display");

class TSearchRun {
public:
    TSearchRun(TSearchSettings& aSettings, TResultRows& aList, TGrepFilename& aGrepFilename, TSearchUi& aUi);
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
    // The drive letters and their roots the path expressions run over
    // (GetDriveLetters and DriveRootOfLetter unless replaced, for tests).
    void SetDriveSource(std::function<QString(bool)> aGetDriveLetters,
                        std::function<QString(QChar)> aRootOfLetter);

    // Searches with the live search description; aSlowSearch True walks every
    // path folder by folder. True when at least one path was searched; False
    // at once when there is no search path or a run is in progress.
    bool RunSearch(bool aSlowSearch);
    bool SearchOnePath(const QString& aPath, bool aSlowSearch);

    // The folder walk of one search path and its callback.
    void SlowScan(const QString& aPathCallback);
    bool ScanCallback(std::unique_ptr<TTreeData> aData, const QString& aPath, bool& aSkipFiles);

    // The description panel: "Searching ..." (the sentence made anew) or "Searched ...".
    void DescribeSearchPanel(bool aSearching);
    void ResetStatus();
    bool IsAborted() const;
    bool IsScriptAborted() const;
    // The Abort button (and Esc).
    void bAbortClick() { FUserAborted = true; }

    bool Searching() const { return FSearching; }
    TFilterChain& FilterChain() { return FChain; }

    // Hash texts with the number of rows carrying each, emptied when a run starts.
    TStringList FHashValues = TStringList::SortedList(true);
    // The time estimate of the volume library's progress and its last message.
    TDate FEstStartTime = 1.0;
    std::uint32_t FEstPosition = 0;
    QString FSimpleText;
    QString FSearchDesc;

private:
    bool SearchAllPaths(bool aSlowSearch);
    void EndRun();
    void ShowEndHint();

    TSearchSettings& FSettings;
    TResultRows& FList;
    TGrepFilename& FGrepFilename;
    TSearchUi& FUi;

    TScriptRunners FNoScript;
    TVolumeSnapshotSearch FNoSnapshot;
    TScriptRunners* FScript = &FNoScript;
    TVolumeSnapshotSearch* FSnapshot = &FNoSnapshot;
    TPostFilter* FPostFilter = nullptr;
    TSearchDescriber* FDescriber = nullptr;
    std::function<QString(bool)> FGetDriveLetters;
    std::function<QString(QChar)> FDriveRootOfLetter;

    TFilterChain FChain;
    bool FSearching = false;
    bool FUserAborted = false;
    bool FRightClickHint = false;
    QElapsedTimer FStartTime;
    int FRefreshCnt = 0;
};

} // namespace trawlex
