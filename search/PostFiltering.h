#pragma once
// The work on the rows after the walks: hashes with the duplicates-only
// removal, the content search, MP3 tags and version numbers, and the
// script's three post-filtering calls. Rows that fail leave the list in
// batches. The row pass also serves the row commands on the selected rows.

#include <cstdint>
#include <memory>
#include <vector>

#include <QString>

#include "search/ContentSearchPass.h"
#include "search/HashPass.h"
#include "search/PostFilter.h"
#include "search/ScriptRunners.h"

namespace trawlex {

struct TSearchSettings;
class TGrep;
class TMessageSink;
class TResultRows;
class TSearchRun;

// The most rows removed from the list in one call.
inline constexpr int RemovalBatchSize = 10000;

class TPostFiltering : public TPostFilter {
public:
    TPostFiltering(const TSearchSettings& aSettings, TResultRows& aList, TSearchRun& aRun, THashPass& aHashes,
                   TGrep& aGrepFile);
    ~TPostFiltering() override;
    TPostFiltering(const TPostFiltering&) = delete;
    TPostFiltering& operator=(const TPostFiltering&) = delete;

    // The parts that higher layers provide; until set, the script's calls
    // answer that they did not run, no warning is shown and no row is selected.
    void SetScriptRunners(TScriptRunners* aScript);
    void SetMessageSink(TMessageSink* aMessages) { FMessages = aMessages; }
    void SetSelectedRows(TSelectedRows aSelected) { FSelected = std::move(aSelected); }
    void SetClock(TMilliClock aClock) { FClock = std::move(aClock); }

    // With a search text and more than one content thread, the files of the
    // rows are searched as the walks find them; the row pass takes the
    // answers of the rows still there, in row order.
    void WalksStart() override;
    void RowFound(const TTreeData& aData) override;
    void RunEnds() override;
    void PostFilter() override;

    // Contents, MP3 tags and versions of all rows or the selected ones: rows
    // whose contents do not match leave the list. The number of files that
    // could not be searched.
    int RowPass(bool aGrep, bool aMp3, bool aVersion, bool aSelectedOnly);

    // The threads of the content search (DefaultContentThreads unless set);
    // the answers are the same for any number.
    void SetContentThreads(int aThreads) { FContentThreads = aThreads; }
    // Runs on the thread that searches a file (tests hold workers back with it).
    void SetContentHook(TContentSearchPass::TJobHook aHook) { FContentHook = std::move(aHook); }

    // How often the passes let queued events run, at most.
    static constexpr std::int64_t PumpIntervalMs = 50;

private:
    class TRemovalBatch;
    // What decides a content search's answers.
    struct TContentSettings {
        QString Pattern;
        bool IsRegEx = false;
        bool CaseSensitive = false;
        bool DeepSearch = false;
        bool operator==(const TContentSettings&) const = default;
    };

    TContentSettings ContentSettings() const;
    // Sets up the content matcher for aSettings.
    void SetUpGrep(const TContentSettings& aSettings);

    // Lets queued events run when PumpIntervalMs have passed since they last
    // did; True when an abort is requested.
    bool Pump();
    // Pump while a file's search is awaited, its progress shown first.
    bool ContentTick(const TContentSearchPass& aContent, int aJob, const TTreeData& aData);
    void DuplicatesOnly();
    void PostIncludeExPass();
    void PostIncludePass();
    std::vector<TTreeData*> AllRows() const;
    // The status of a script pass, at most once a second.
    void ScriptStatus(const QString& aPrefix, const TTreeData& aData, std::int64_t& aLast);

    const TSearchSettings& FSettings;
    TResultRows& FList;
    TSearchRun& FRun;
    THashPass& FHashes;
    TGrep& FGrepFile;
    TScriptRunners FNoScript;
    TScriptRunners* FScript = &FNoScript;
    TMessageSink* FMessages = nullptr;
    TSelectedRows FSelected;
    TMilliClock FClock;
    int FContentThreads = DefaultContentThreads();
    TContentSearchPass::TJobHook FContentHook;
    // The content search begun during the walks, and what it searches for.
    std::unique_ptr<TContentSearchPass> FEarlyContent;
    TContentSettings FEarlySettings;
    bool FPumped = false;
    std::int64_t FLastPump = 0;
};

} // namespace trawlex
