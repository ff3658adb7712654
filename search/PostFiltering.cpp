/*
 * Works on the result rows after the walks. First come hashes and the duplicates-only pruning,
 * then one pass per row for content search, MP3 tags and version data, then the script's
 * PostIncludeEx list and its PostInclude test for each row. Rows to drop collect in a
 * TRemovalBatch and leave inside a bulk update of the list. A content search may begin while the
 * walks run: WalksStart creates it, RowFound feeds it, RowPass reuses it only if the content
 * settings are unchanged, and RunEnds drops it. Pump and ContentTick limit message processing to
 * once per PumpIntervalMs.
 */
#include "search/PostFiltering.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>

#include <QElapsedTimer>

#include "core/ID3v1Tags.h"
#include "core/Messages.h"
#include "core/SearchSettings.h"
#include "core/StringList.h"
#include "core/VersionUtils.h"
#include "platform/PathCodec.h"
#include "platform/ScopeExit.h"
#include "platform/WinTypes.h"
#include "scanning/Grep.h"
#include "search/ContentSearchPass.h"
#include "search/MessageSink.h"
#include "search/ProgressSink.h"
#include "search/ResultRows.h"
#include "search/SearchRun.h"

namespace trawlex {

namespace {

// During script passes the status line and message pump run at most once a second.
constexpr std::int64_t ScriptStatusMs = 1000;

bool IsFolderRow(const TTreeData& aData) {
    return (aData.Attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The last component of a row's name; a folder's is the one before its
// trailing delimiter.
QString LastNameComponent(const QString& aFilename) {
    QStringView name(aFilename);
    if (name.endsWith(PathDelim))
        name.chop(1);
    return name.mid(name.lastIndexOf(PathDelim) + 1).toString();
}

// Begins a bulk update of the list; it ends with the scope of the returned guard.
auto BulkUpdate(TResultRows& aList) {
    aList.BeginBulkUpdate();
    return TScopeExit([&aList] { aList.EndBulkUpdate(); });
}

} // namespace

// Rows to remove, taken out of the list whenever the batch is full and at
// the end of a pass.
class TPostFiltering::TRemovalBatch {
public:
    TRemovalBatch(TResultRows& aList, TProgressSink& aSink) : FList(aList), FSink(aSink) {
        // The loops that fill a batch go over a copy from AllRows, so deleting rows mid-loop does
        // not shift the rows still to visit.
        FRows.reserve(RemovalBatchSize);
    }
    ~TRemovalBatch() = default;
    TRemovalBatch(const TRemovalBatch&) = delete;
    TRemovalBatch& operator=(const TRemovalBatch&) = delete;

    void Add(TTreeData* aData) {
        FRows.push_back(aData);
        // Deletes once RemovalBatchSize rows are held, so a batch never holds more than that.
        if (int(FRows.size()) >= RemovalBatchSize)
            Flush();
    }
    void Flush() {
        // Calling Flush at the end of a pass is harmless when the last Add has just flushed.
        if (FRows.empty())
            return;
        FSink.SetStatusText(QStringLiteral("Removing %1 items...").arg(FRows.size()));
        FList.DeleteRows(FRows);
        FRows.clear();
    }

private:
    TResultRows& FList;
    TProgressSink& FSink;
    std::vector<TTreeData*> FRows;
};

TPostFiltering::TPostFiltering(const TSearchSettings& aSettings, TResultRows& aList, TSearchRun& aRun,
                               THashPass& aHashes, TGrep& aGrepFile)
    : FSettings(aSettings), FList(aList), FRun(aRun), FHashes(aHashes), FGrepFile(aGrepFile),
      FClock(MonotonicMilliseconds) {}

TPostFiltering::~TPostFiltering() = default;

void TPostFiltering::SetScriptRunners(TScriptRunners* aScript) {
    // A null aScript falls back to FNoScript, so later calls go through FScript without a null
    // test.
    FScript = aScript ? aScript : &FNoScript;
}

std::vector<TTreeData*> TPostFiltering::AllRows() const {
    std::vector<TTreeData*> rows(std::size_t(FList.RowCount()));
    for (int i = 0; i < FList.RowCount(); ++i)
        rows[std::size_t(i)] = FList.RowData(i);
    return rows;
}

void TPostFiltering::PostFilter() {
    TProgressSink& sink = FRun.Sink();
    // An aborted run skips hashing, and the content pass below tests the flag again.
    if (FSettings.HashType != EHT_None && !FRun.IsAborted()) {
        const auto bulk = BulkUpdate(FList);
        FHashes.CalcHashes(false, FSettings.HashType, FSettings.OnlyDupes, FSettings.OnlyDupes);
        if (FSettings.OnlyDupes)
            DuplicatesOnly();
    }

    if (!FRun.IsAborted() &&
        (!FSettings.SearchString.isEmpty() || FSettings.GetMp3 || FSettings.GetVersion)) {
        int failed = 0;
        {
            const auto bulk = BulkUpdate(FList);
            failed =
                RowPass(!FSettings.SearchString.isEmpty(), FSettings.GetMp3, FSettings.GetVersion, false);
        }
        // Only files that failed with an error are counted; links, special files and rows without
        // contents are not.
        if (failed > 0 && FMessages)
            FMessages->ShowWarning(QStringLiteral("%1 file(s) could not be searched").arg(failed));
    }

    // The script passes run only when neither stage above was stopped.
    if (FRun.IsAborted())
        return;

    sink.SetStatusText(QStringLiteral("PostIncludeEx..."));
    PostIncludeExPass();

    sink.SetStatusText(QStringLiteral("DoPostFiltering..."));
    // The script's DoPostFiltering answer decides whether PostInclude runs for every row.
    if (!FRun.IsAborted() && FScript->ExecuteDoPostFiltering())
        PostIncludePass();

    sink.SetStatusText(QString());
}

void TPostFiltering::DuplicatesOnly() {
    const TStringList& table = FRun.HashValues();
    TRemovalBatch batch(FList, FRun.Sink());
    for (TTreeData* data : AllRows()) {
        if (FRun.IsAborted())
            break;
        // A verdict already cached on the row is kept. Otherwise a row is a duplicate when its
        // hash is known and the table counts it at least twice: a hash held by 3 rows has Objects
        // 3 and keeps its rows.
        if (data->CachedIsDupe == EDupe_DontKnow) {
            int at = -1;
            const bool dupe = !data->Hash.isEmpty() && data->Hash != SNotAvailable &&
                              table.Find(data->Hash, at) && table.Objects(at) >= 2;
            data->CachedIsDupe = dupe ? EDupe_Yes : EDupe_No;
        }
        if (data->CachedIsDupe != EDupe_Yes)
            batch.Add(data);
    }
    // Rows batched before an abort are still deleted.
    batch.Flush();
    FList.HashValuesChanged();
}

void TPostFiltering::ScriptStatus(const QString& aPrefix, const TTreeData& aData, std::int64_t& aLast) {
    const std::int64_t now = FClock();
    // With aLast at 0, a call at 999 does nothing and a call at 1000 updates the status and pumps.
    if (now - aLast < ScriptStatusMs)
        return;
    aLast = now;
    FRun.Sink().SetStatusText(aPrefix + aData.Filename + QStringLiteral("..."));
    FRun.ProcessMessages();
}

void TPostFiltering::PostIncludeExPass() {
    std::shared_ptr<TScriptFileList> list;
    // Nothing is removed when the script fails, gives no list or an empty one, or gives no list
    // type.
    if (!FScript->ExecutePostIncludeEx(list) || !list || list->Count() < 1 || list->ListType() == EFLT_None)
        return;
    const TFileListType type = list->ListType();
    const auto bulk = BulkUpdate(FList);
    TRemovalBatch batch(FList, FRun.Sink());
    std::int64_t last = FClock();
    for (TTreeData* data : AllRows()) {
        if (FRun.IsAborted())
            break;
        ScriptStatus(QStringLiteral("PostIncludeEx: "), *data, last);
        // A row whose name is not in the list (Exists below 0) is removed. Any list type other
        // than these two keeps every row.
        if (type == EFLT_FullPath) {
            if (list->Exists(data->Filename) < 0)
                batch.Add(data);
        } else if (type == EFLT_JustFilenames) {
            if (list->Exists(LastNameComponent(data->Filename)) < 0)
                batch.Add(data);
        }
    }
    batch.Flush();
    FRun.Sink().SetStatusText(QString());
}

void TPostFiltering::PostIncludePass() {
    const auto bulk = BulkUpdate(FList);
    TRemovalBatch batch(FList, FRun.Sink());
    std::int64_t last = FClock();
    for (TTreeData* data : AllRows()) {
        if (FRun.IsAborted())
            break;
        ScriptStatus(QStringLiteral("PostInclude: "), *data, last);
        // The script's False removes the row.
        if (!FScript->ExecutePostIncludeScript(data))
            batch.Add(data);
    }
    batch.Flush();
    FRun.Sink().SetStatusText(QString());
}

int TPostFiltering::RowPass(bool aGrep, bool aMp3, bool aVersion, bool aSelectedOnly) {
    TProgressSink& sink = FRun.Sink();
    // Indexes of the rows to visit, all rows or just the selected ones. The pass returns how many
    // files could not be searched.
    const std::vector<int> rows = PassRows(FList, FSelected, aSelectedOnly);

    FRun.ResetStatus();
    FPumped = false;
    sink.SetProgressRange(0, int(rows.size()));
    sink.SetProgressPosition(0);

    // The files to search, in row order, for the workers to search ahead;
    // those searched since the walks found them are not searched again.
    std::unique_ptr<TContentSearchPass> content;
    std::vector<int> jobOf;
    if (aGrep) {
        const TContentSettings settings = ContentSettings();
        SetUpGrep(settings);
        // Taken out of the member, so an early pass serves a single RowPass.
        std::unique_ptr<TContentSearchPass> early = std::move(FEarlyContent);
        if (early && FEarlySettings != settings)
            early.reset();
        const int earlyJobs = early ? early->Jobs() : 0;
        std::unordered_map<const void*, int> earlyJobOf;
        int nextEarly = 0;
        // The early job of a row: mostly the next one, as rows stay in walk order.
        const auto findEarly = [&](const TTreeData& aData) {
            int job = -1;
            if (nextEarly < earlyJobs && early->File(nextEarly).Key == &aData) {
                job = nextEarly++;
            } else if (earlyJobs > 0) {
                if (earlyJobOf.empty())
                    for (int j = 0; j < earlyJobs; ++j)
                        earlyJobOf.emplace(early->File(j).Key, j);
                if (const auto it = earlyJobOf.find(&aData); it != earlyJobOf.end())
                    job = it->second;
            }
            // A row is only known by its address: the name must be the one searched.
            return job >= 0 && aData.Filename == early->File(job).Name ? job : -1;
        };
        std::vector<TContentFile> files;
        jobOf.assign(rows.size(), -1);
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const TTreeData& data = *FList.RowData(rows[k]);
            // Rows without contents keep job -1 and so fail the search below without being
            // counted.
            if (HasNoContents(data))
                continue;
            if (early) {
                const int job = findEarly(data);
                // A row the early pass never got is added to it now, and that job is used.
                jobOf[k] = job >= 0 ? job : early->Add({data.Filename, SeenAsRegularFile(data), &data});
            } else {
                jobOf[k] = int(files.size());
                files.push_back({data.Filename, SeenAsRegularFile(data), &data});
            }
        }
        if (early) {
            early->Close();
            content = std::move(early);
        } else {
            content = std::make_unique<TContentSearchPass>(FGrepFile, std::move(files), FContentThreads,
                                                           FContentHook);
        }
    }

    const auto bulk = BulkUpdate(FList);
    // Rows that fail the content search; they leave in one deletion at the
    // end, which keeps the indexes of the rows still to visit as they are.
    std::vector<TTreeData*> failed;
    int unsearchable = 0;
    std::size_t i = 0;
    // i outlives the loop, so the rows left after an abort can be dropped.
    for (; i < rows.size() && !FRun.IsAborted(); ++i) {
        const int row = rows[i];
        TTreeData* data = FList.RowData(row);
        if (!IsFolderRow(*data)) {
            if (aGrep) {
                sink.SetStatusText(QStringLiteral("Searching %1...").arg(data->Filename));
                Pump();
                // Links and special files are never opened; with no contents
                // they never match, and they are no failure to report.
                const int job = jobOf[i];
                TContentAnswer answer;
                const bool answered =
                    job >= 0 && content->Answer(job, [&] { return ContentTick(*content, job, *data); }, answer);
                if (!answered || !answer.Found) {
                    failed.push_back(data);
                    // A file counts as unsearchable only when it was answered, is no special file,
                    // and carries an error text.
                    if (answered && !answer.Special && !answer.Error.isEmpty())
                        ++unsearchable;
                }
            } else {
                bool repaint = false;
                if (aMp3 && !FRun.IsAborted() &&
                    TResultRows::GetText(data, RC_Extension)
                            .compare(QStringLiteral(".mp3"), Qt::CaseInsensitive) == 0) {
                    sink.SetStatusText(QStringLiteral("Getting MP3 data for %1...").arg(data->Filename));
                    data->MP3.reset();
                    int error = 0;
                    data->MP3 = ReadID3v1Tag(data->Filename, &error);
                    // The window shows no tag, as for a file without one; when
                    // no one watches, a file that could not be read leaves its line.
                    if (error != 0 && FMessages && !HasNoContents(*data) && !IsSpecialFile(data->Filename))
                        FMessages->ShowNotice(SFileUnreadable.arg(data->Filename, FileReadReason(error)),
                                              false);
                    // Rows change in place here, so only a selected-rows pass repaints, and only
                    // for a tag that was read.
                    repaint = aSelectedOnly && data->MP3;
                }
                if (aVersion && !FRun.IsAborted()) {
                    sink.SetStatusText(QStringLiteral("Getting version data for %1...").arg(data->Filename));
                    int major = 0, minor = 0, release = 0, build = 0;
                    // A file without version numbers shows SNotAvailable.
                    if (GetFileVersionNumbers(data->Filename, major, minor, release, build))
                        data->Version =
                            QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build);
                    else
                        data->Version = SNotAvailable;
                    repaint = repaint || aSelectedOnly;
                }
                if (repaint)
                    FList.RowChanged(row);
                Pump();
            }
        } else if (aGrep) {
            // A folder never holds the search text.
            sink.SetStatusText(QStringLiteral("Searching %1...").arg(data->Filename));
            Pump();
            failed.push_back(data);
        }
        sink.StepProgress();
        sink.SetStatusText(QString());
    }
    // A stopped content search keeps only the rows found to match.
    if (aGrep && FRun.IsAborted())
        for (; i < rows.size(); ++i)
            failed.push_back(FList.RowData(rows[i]));
    // One deletion after the loop, so the indexes in rows stayed valid throughout.
    FList.DeleteRows(failed);
    return unsearchable;
}

TPostFiltering::TContentSettings TPostFiltering::ContentSettings() const {
    // Compared with FEarlySettings to tell whether the early search still matches.
    return {FSettings.SearchString, FSettings.IsRegEx, FSettings.CaseSensitive, FSettings.IsDeepSearch};
}

void TPostFiltering::SetUpGrep(const TContentSettings& aSettings) {
    FGrepFile.SetCaseSensitive(aSettings.CaseSensitive);
    if (aSettings.IsRegEx)
        FGrepFile.SetRegExPattern(aSettings.Pattern);
    else
        FGrepFile.SetNotRegExPattern(aSettings.Pattern);
    FGrepFile.SetDeepSearch(aSettings.DeepSearch);
}

void TPostFiltering::WalksStart() {
    // An early search left from an earlier run is dropped first.
    FEarlyContent.reset();
    // One thread gains nothing by searching early: the walk would wait for it.
    if (FSettings.SearchString.isEmpty() || FContentThreads <= 1)
        return;
    FEarlySettings = ContentSettings();
    SetUpGrep(FEarlySettings);
    FEarlyContent = std::make_unique<TContentSearchPass>(FGrepFile, FContentThreads, FContentHook);
}

void TPostFiltering::RowFound(const TTreeData& aData) {
    // Uses the same test as RowPass, so every row the pass looks up was either fed here or is
    // added there.
    if (FEarlyContent && !HasNoContents(aData))
        FEarlyContent->Add({aData.Filename, SeenAsRegularFile(aData), &aData});
}

void TPostFiltering::RunEnds() {
    FEarlyContent.reset();
}

bool TPostFiltering::Pump() {
    const std::int64_t now = FClock();
    // RowPass clears FPumped, so its first call always pumps. Until PumpIntervalMs has passed
    // since the last pump, a call only reads the abort flag.
    if (FPumped && now - FLastPump < PumpIntervalMs)
        return FRun.IsAborted();
    FPumped = true;
    FLastPump = now;
    return FRun.ProcessMessages();
}

bool TPostFiltering::ContentTick(const TContentSearchPass& aContent, int aJob, const TTreeData& aData) {
    const std::int64_t now = FClock();
    if (FPumped && now - FLastPump < PumpIntervalMs)
        return FRun.IsAborted();
    // The byte count is shown only when a pump is due and the file's size is known and above 0.
    if (const qint64 size = aContent.FileSize(aJob); size > 0)
        FRun.Sink().SetStatusText(QStringLiteral("Searching %1, %2 of %3 bytes...")
                                      .arg(aData.Filename, QString::number(aContent.BytesRead(aJob)),
                                           QString::number(size)));
    return Pump();
}

} // namespace trawlex
