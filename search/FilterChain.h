#pragma once
// The one chain of tests every entry of a walk passes before it becomes a
// result row: kind, name masks, path masks, base path or path expression,
// size, dates, extensions, attributes and the script's Include. The folder
// walk's callback and the snapshot walk both hand their entries to FilterEntry.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <QStringView>

#include "core/TreeData.h"
#include "platform/Drives.h"

namespace trawlex {

struct TSearchSettings;
class TGrepFilename;
class TResultRows;
class TScriptRunners;
class TProgressSink;

class TFilterChain {
public:
    // Reads the live search description at every entry.
    TFilterChain(const TSearchSettings& aSettings, TGrepFilename& aGrepFilename, TResultRows& aList,
                 TProgressSink& aSink, TScriptRunners& aScript);

    void SetScriptRunners(TScriptRunners& aScript) { FScript = &aScript; }
    // How queued events are let run now and then (the search run's pump, which
    // records an abort the user asks for); the sink's own pump until set.
    void SetMessagePump(std::function<void()> aPump) { FPump = std::move(aPump); }

    // Reads the details of an entry whose walk deferred them (DetailsPending):
    // the chain asks only once an entry has passed the tests of its kind, name
    // and path. Without a source, the details are read through the entry's
    // path. An entry for which the source answers False (gone) is dropped.
    void SetDetailsSource(std::function<bool(TTreeData&)> aSource) { FDetailsSource = std::move(aSource); }

    // Told of every entry that becomes a row, once it is one.
    void SetRowHook(std::function<void(const TTreeData&)> aHook) { FRowHook = std::move(aHook); }

    // A run starts: the counters restart and the drive table is read anew.
    void BeginRun();
    // Entries seen in the current run, rejected ones included.
    std::int64_t TotalFiles() const { return FTotalFiles; }
    std::int64_t TotalFolders() const { return FTotalFolders; }

    // The chain for one entry found below aBase (the search path being
    // searched). The entry becomes a row, or is freed. aSkipFiles, given only
    // by the folder walk, is set when a file fails the path masks, as the
    // other files of its folder share its folder path. True when it became a row.
    bool FilterEntry(std::unique_ptr<TTreeData> aData, const QString& aBase, bool* aSkipFiles = nullptr);
    // For a walk that knows an entry's kind and name before it makes the row:
    // the chain's kind and name tests alone. An entry that fails them is
    // counted as seen, as FilterEntry counts it, and needs no row; one that
    // passes goes on to FilterEntry (which counts it then). aFolder is only
    // read for the status line now and then.
    bool PassesKindAndName(QStringView aFolder, QStringView aName, bool aIsFolder);
    // Whether a file of that name passes the kind and name tests as the
    // search stands now: a copy of them, to be asked from any thread (a walk
    // reads the details of such files while it lists them). Rows are still
    // decided by FilterEntry.
    std::function<bool(QStringView aName)> FileNameTest() const;
    // The same for the bounds on an entry's size, dates and attributes, read
    // from aDetails (its kind, size, attributes and times only), for a walk
    // that knows them before it makes the row.
    bool PassesDetails(QStringView aFolder, QStringView aName, const TTreeData& aDetails);

    // The folder part of a name (up to and including its last path delimiter;
    // a folder's own name ends with one) without the drive's mount path in
    // front: a file in Data/Sub/ of a drive gives /Data/Sub/. Unchanged for a
    // relative name.
    QString PathWithoutDrive(const QString& aFilename);
    // Uses this drive table in place of the system's (tests).
    void SetDrives(const QList<TDrive>& aDrives) { FDriveOverride = aDrives; }

private:
    // The same for a folder part (up to and including the last delimiter).
    QStringView FolderWithoutDrive(const QString& aFolder);
    bool Passes(TTreeData& aData, const QString& aBase, bool* aSkipFiles);
    bool KindAndNamePass(QStringView aName, bool aIsFolder) const;
    // Size, dates and attributes; details not read fail every bound on them.
    bool DetailsPass(const TTreeData& aData) const;
    // Counts an entry as seen; now and then shows it and lets events run.
    void CountEntry(bool aIsFolder, QStringView aFolder, QStringView aName, bool aOwnFolderName);

    const TSearchSettings& FSettings;
    TGrepFilename& FGrepFilename;
    TResultRows& FList;
    TProgressSink& FSink;
    std::function<void()> FPump;
    TScriptRunners* FScript;
    std::function<bool(TTreeData&)> FDetailsSource;
    std::function<void(const TTreeData&)> FRowHook;

    std::int64_t FTotalFiles = 0;
    std::int64_t FTotalFolders = 0;

    QString FBase;                   // the base path FBaseMask was made for
    QString FBaseMask;               // base + "*"
    QString FBaseFolder;             // the folder part last tested against FBaseMask
    bool FBaseFolderMatches = false; // and whether it matched

    std::optional<QList<TDrive>> FDriveOverride;
    std::optional<QList<TDrive>> FDrives; // read when first needed in a run
    QString FLastFolder;                  // folder part of the previous name asked about
    qsizetype FLastDrivePartLength = 0;   // length of its drive's mount path
};

} // namespace trawlex
