#pragma once
// One start of the program from the settings to the end, whoever drives it:
// the settings file chosen, read and written back at once, the command line
// read (the options or a saved search) and run with its export, and the
// close that saves the settings again. It holds the search session and needs
// and the user's script, and needs only Qt Core; the main window and the run
// without a window each drive one and supply through TProgramRunHost only
// what needs a widget.

#include <memory>

#include <QString>
#include <QStringList>

#include "core/CommandLine.h"
#include "core/FileKinds.h"
#include "core/ProgramSettings.h"
#include "core/SearchSettings.h"
#include "core/StringList.h"
#include "search/ConsoleMessages.h"
#include "search/SearchDescriber.h"
#include "scripting/ScriptSession.h"
#include "search/SearchSession.h"

namespace trawlex {

class TProgressSink;

inline const QString SShortcutLoadFailed = QStringLiteral("Unable to load data for shortcut %1!");
inline const QString SShortcutScriptNeedsWindow =
    QStringLiteral("The saved search %1 filters with a script, which runs only in the search window: start it "
                   "with a display, or save the search without the script");
inline const QString SStopped = QStringLiteral("The program was asked to end (%1)%2");
inline const QString SNothingSearched = QStringLiteral(" before the search: nothing was searched or exported");

// What a start needs of its driver beyond the engine. The defaults are those
// of a run without a window: nothing is shown and what was loaded is kept.
class TProgramRunHost {
public:
    virtual ~TProgramRunHost() = default;

    // A window can be shown to someone now.
    virtual bool CanShowWindow() const { return false; }
    // The search window's mode, which the derived lists of the record follow.
    virtual bool SearchWindowEasyMode() const { return false; }
    // The user's script takes part in the search.
    virtual bool ScriptFiltering() const { return false; }
    // The settings file of this start is chosen.
    virtual void SettingsFileChosen(const QString& aFileName) { (void)aFileName; }
    // The loaded settings reach what shows them (placement, column widths
    // and places, menu ticks, the search window's bounds and histories).
    virtual void ApplySettings(const TProgramSettings& aValues, const TStringList (&aHistories)[5]) {
        (void)aValues;
        (void)aHistories;
    }
    // What the window shows now, written over the held values before a save.
    virtual void GatherSettings(TProgramSettings& aValues, TStringList (&aHistories)[5]) {
        (void)aValues;
        (void)aHistories;
    }
    // The command line is read; aOptions: in its options form.
    virtual void CommandLineRead(bool aOptions) { (void)aOptions; }
    // The command line's search is about to run: the search window leaves its easy mode.
    virtual void CommandLineRuns() {}
    // A search shortcut kept the filter script that was ticked for its search;
    // False when this start cannot run it (no search window holds the script).
    virtual bool UseShortcutScript(const QString& aScript) {
        (void)aScript;
        return false;
    }
    // Before the command line's search: a ticked script compiles and passes
    // its test (its errors were said); False starts no search.
    virtual bool ReadyToSearch() { return true; }
    // The main window is shown (minimised when asked); the search window opens.
    virtual void ShowWindow(bool aMinimized) { (void)aMinimized; }
    virtual void OpenSearchWindow() {}
    // The export the command line asks for; True when written.
    virtual bool ExportResult(TSearchSession& aSession, const TCommandLineValues& aValues);
    // The close begins (the hint goes) and ends (the list is disabled).
    virtual void Closing() {}
    virtual void ClosingDone() {}
    // "Clear search criteria history on exit": the history boxes are emptied.
    virtual void ClearSearchHistory() {}
};

class TProgramRun : private TSearchDescriber {
public:
    // How the start ended: nothing was read or written (the close saves
    // nothing); the run is over (the close follows); the window waits for
    // the user with the search window open; the window stays open after the
    // command line's search or with its search window.
    enum class TStart { Abandoned, Done, Interactive, Attended };

    // aParams: the command-line parameters after the program's name. The
    // record, the kinds, the messages and the host outlive the run; the run
    // owns aSink.
    TProgramRun(const QStringList& aParams, TSearchSettings& aSettings, TFileKindList& aKinds,
                std::unique_ptr<TProgressSink> aSink, TConsoleMessages& aMessages, TProgramRunHost& aHost);
    ~TProgramRun() override;
    TProgramRun(const TProgramRun&) = delete;
    TProgramRun& operator=(const TProgramRun&) = delete;

    TSearchSession& Session() { return FSession; }
    const TSearchSession& Session() const { return FSession; }
    // The user's script, which the search window's Script page edits.
    TScriptSession& Scripts() { return FScripts; }

    // The deferred start-up: self-tests, settings, the command line and its run.
    TStart StartUp();
    // The close: the settings saved again, the last search remembered when
    // asked, the rows cleared.
    void Close();
    // Writes the settings file and its companions; True on success.
    bool SaveSettings();

    // A close asked for (a termination request, the window's close during a
    // job): a running search stops and nothing more is exported.
    void RequestClose();
    bool CloseRequested() const { return FCloseRequested; }
    void ClearCloseRequest() { FCloseRequested = false; }

    const QString& SettingsFileName() const { return FSettingsFilename; }
    // The default folder of search shortcuts.
    const QString& DefSearchSaveFld() const { return FValues.ShortcutFolder; }
    void SetDefSearchSaveFld(const QString& aFolder) { FValues.ShortcutFolder = aFolder; }
    // The parameter count of the start; 0 once the user opened the search window.
    int ParamCount() const { return FParamCount; }
    void ForgetParams() { FParamCount = 0; }

    // Whether the parameters ask for a search that ends by itself and shows
    // nothing: "-exit" without "-showsearch", in either form.
    static bool Unattended(const QStringList& aParams);

private:
    // TSearchDescriber: the sentence computed from the record.
    QString DescribeSearch() override;

    void LoadSettings();
    TStart RunCommandLine();
    // The window is needed: without a display the run ends with aReason.
    TStart NeedsWindow(const QString& aReason);
    void PostProcess();
    // One error line for a termination request that nothing else reported,
    // where no one sees the window.
    void SayStopped(const QString& aWhat);

    QStringList FParams;
    TSearchSettings& FSettings;
    TFileKindList& FKinds;
    TConsoleMessages& FMessages;
    TProgramRunHost& FHost;
    // The session calls the script's runners: it goes first.
    TScriptSession FScripts;
    TSearchSession FSession;

    QString FSettingsFilename;
    // As loaded (a run after "-exit" writes its columns, sort and mode
    // back), but for the shortcut folder the user may change.
    TProgramSettings FValues;
    TStringList FHistories[5];
    int FParamCount = 0;
    bool FCloseRequested = false;
    bool FStopSaid = false;
    // The save right after loading failed (and was said).
    bool FSettingsNotSaved = false;
    // The command line ends the run by itself: every save keeps the stored
    // columns, sort and mode.
    bool FKeepStoredLayout = false;
};

} // namespace trawlex
