#pragma once
// The commands on the rows of the result list: the enabling rule of the
// list's menu and the busy test, deleting files and empty folders, the files
// handed to the clipboard or a drag, opening files, their folders, the text
// editor and Open With, copying names, the statistics, the MP3 and version
// passes on the selected rows, the quick refresh and the removal of rows
// whose files vanished. The window owns one and keeps only widgets and
// wiring; tests drive it without a window.

#include <cstdint>
#include <functional>
#include <vector>

#include <QLocale>
#include <QString>
#include <QStringList>

#include "platform/WinTypes.h"
#include "search/HashPass.h"

namespace trawlex {

struct TSearchSettings;
struct TTreeData;
class TMessageSink;
class TPostFiltering;
class TResultRows;
class TSearchRun;

inline const QString SDeleteQuestion =
    QStringLiteral("Are you sure you want to delete the selected items from the disk?");
inline const QString SDeleteFailed = QStringLiteral("%1 items(s) could not be deleted");
inline const QString SOpenFoldersQuestion = QStringLiteral("Are you sure you want to open over %1 folders?");
inline const QString SOpenFilesQuestion = QStringLiteral("Are you sure you want to open %1 files?");
inline const QString SWaitForOperation = QStringLiteral("Please wait for aplication to complete operation ...");
inline const QString SStatFiles = QStringLiteral("files");
inline const QString SStatFolders = QStringLiteral("folders");
inline const QString SStatBytes = QStringLiteral("bytes");
inline const QString SStatKiB = QStringLiteral("KiB");
inline const QString SStatMiB = QStringLiteral("MiB");
inline const QString SStatGiB = QStringLiteral("GiB");

inline constexpr int StatsHelpContext = 340;
// Above these many selected rows (folders for Open Folder) the user is asked first.
inline constexpr int OpenFoldersAskAbove = 10;
inline constexpr int OpenFilesAskAbove = 20;

// The statistics text: files and folders, then the total size in bytes,
// KiB, MiB and GiB (just "0 bytes" for a total of 0 or less).
QString StatisticsText(std::int64_t aFiles, std::int64_t aFolders, std::int64_t aTotal);
QString StatisticsText(std::int64_t aFiles, std::int64_t aFolders, std::int64_t aTotal, const QLocale& aLocale);

// A folder row: attribute 0x10 set.
bool IsFolderRowData(const TTreeData& aData);

// How a pass of the quick refresh treats one row, from what the disk says now.
enum class TRefreshStep {
    Remove,  // the file or folder is gone
    Keep,    // unchanged, no hash, or a folder: the hash stays
    Rehash,  // the file's time or size changed: it is hashed again
};

// What the disk says of a row's file now; Exists False for a file or folder
// that has gone. A time that cannot be read leaves HasTime False.
struct TRefreshProbe {
    bool Exists = false;
    bool HasTime = false;
    FILETIME LastWrite = 0;
    std::int64_t Size = -1;
};
TRefreshProbe ProbeRow(const TTreeData& aData);
// The quick refresh's decision for a row (the probe of its file).
TRefreshStep QuickRefreshStep(const TTreeData& aData, const TRefreshProbe& aProbe);

class TRowCommands {
public:
    // Opens a file or folder (no parameters) or runs a program with
    // parameters; the opener reports its own failures.
    using TOpener = std::function<bool(const QString& aFileName, const QString& aParameters)>;
    // Asks for one file's Open With dialog.
    using TOpenWith = std::function<void(const QString& aFileName)>;

    TRowCommands(TSearchSettings& aSettings, TResultRows& aList, TSearchRun& aRun, THashPass& aHashes,
                 TPostFiltering& aPostFilter, TMessageSink& aMessages);
    TRowCommands(const TRowCommands&) = delete;
    TRowCommands& operator=(const TRowCommands&) = delete;

    // Where the selected rows come from (none until set).
    void SetSelectedRows(TSelectedRows aSelected) { FSelected = std::move(aSelected); }
    // The shell's opener and Open With dialog unless replaced (tests).
    void SetOpener(TOpener aOpener);
    void SetOpenWith(TOpenWith aOpenWith);

    // The busy test: a search runs or another pass shows the Abort button.
    bool IsBusy() const;
    // The menu's enabling rule: not busy and at least one row selected.
    bool CommandsEnabled() const;
    // The selected rows in list order.
    std::vector<int> SelectedRows() const;

    // Deletes the selected files and empty folders after asking (No in
    // unattended mode). Rows whose deletion worked (or whose file was gone)
    // leave the list; a warning gives the number that failed. The number of
    // failures; -1 when refused or not confirmed.
    int DeleteSelected();

    // The selected rows' names that exist as files, in list order (folders
    // and vanished files left out): what a copy, cut or drag hands over.
    QStringList ClipboardFiles() const;

    // The folder of each selected row once, after asking above 10 folders.
    bool OpenFolders();
    // Every selected file row in the text editor, after asking above 20 rows.
    bool OpenInEditor();
    // The Open With dialog of every selected row, after asking above 20 rows.
    bool OpenWith();
    // Every selected row's name and CR LF; False when busy.
    bool FilenamesText(QString& aText) const;

    // The statistics over all rows, shown in a box; False when busy.
    bool ShowStats();
    // The statistics text over all rows.
    QString StatsText() const;

    // The MP3 or version pass over the selected rows; False when busy.
    bool GetMP3();
    bool GetVersion();

    // Removes rows whose files are gone, hashes changed files again and counts
    // the duplicates anew; False when busy.
    bool QuickRefresh();

    // The application was activated: selected rows whose files are gone leave
    // the list. While a job runs it is put off until the job ends (JobEnded).
    void RemoveVanishedRows();
    bool VanishedRowsPending() const { return FVanishedPending; }
    // To be called whenever a job has ended; runs what was put off.
    void JobEnded();
    // While held (a menu of a row is up), the removal is put off too.
    void SetHolding(bool aHolding);

    // The one selected row a long right press opens the file menu of;
    // nullptr when none or more than one row is selected.
    TTreeData* LongPressRow() const;
    // Removes the row when neither a file nor a folder of its name exists any
    // more; True when it was removed.
    bool RemoveRowIfGone(const TTreeData* aData);
    // After a command of ours that moved or removed files (a paste, a move to
    // the trash, a deletion from a file's menu): every row whose file is gone
    // leaves the list, wherever it lies (inside a deleted folder, a file cut
    // elsewhere). The number of rows removed.
    int RemoveGoneRows();

    // The search path a row was found below (the longest one that holds it);
    // empty for path expressions and rows outside every path.
    QString SearchBaseOf(const QString& aFilename) const;

private:
    class TWorking;
    bool AskOpenMany(const QString& aQuestion, int aCount);
    // Each selected row, after asking above 20 rows; False when busy or declined.
    bool OpenEachSelected(const std::function<void(const TTreeData&)>& aOpen);
    void RemoveRows(const std::vector<TTreeData*>& aRows);

    TSearchSettings& FSettings;
    TResultRows& FList;
    TSearchRun& FRun;
    THashPass& FHashes;
    TPostFiltering& FPostFilter;
    TMessageSink& FMessages;
    TSelectedRows FSelected;
    TOpener FOpener;
    TOpenWith FOpenWith;
    bool FVanishedPending = false;
    bool FInCommand = false; // one of our own commands runs (it may ask the user)
    bool FHolding = false;
};

} // namespace trawlex
