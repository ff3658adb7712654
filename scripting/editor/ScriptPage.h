#pragma once
// The Script page of the search window: the box that turns script filtering
// on, the code editor with its menu, status line, find and replace, loading
// and saving script files, and the check the Search button needs
// (CompileAndTest). The page edits the script and shows what the engine
// reports; the search session's script session compiles and runs it. The
// search window embeds the page and tells it whether it is the active page.

#include <functional>
#include <memory>

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QProgressDialog;

namespace trawlex {

class TDriveScriptRunners;
class TMessageSink;
class TScrMemoEditor;
class TScrMemoFindDialog;
class TScriptDetails;
class TScriptEngine;
struct TScriptErrorInfo;
class TScriptSession;

inline const QString SScriptBox = QStringLiteral("Filter using a script");
inline const QString SScriptValid = QStringLiteral("The script appears to be valid.");
inline const QString SScriptNoEntryPoints =
    QStringLiteral("The script does not appear to have any functions or procedures that Trawlex will use.");
inline const QString SScriptNewQuestion =
    QStringLiteral("Are you sure? The current script has not been saved.");
inline const QString SScriptSaveQuestion =
    QStringLiteral("The script has not been saved. Do you want to save it?");
inline const QString SScriptCompileError = QStringLiteral("Script Compile Error");
inline const QString SScriptRuntimeError = QStringLiteral("Script Runtime Error");

class TScriptPage : public QWidget {
    Q_OBJECT

public:
    // aScripts: the session's script, which outlives the page.
    TScriptPage(TScriptSession& aScripts, TMessageSink& aMessages, QWidget* aParent = nullptr);
    ~TScriptPage() override;

    // What the page needs of the window that holds it.
    std::function<bool()> IsActivePage;
    std::function<void()> ActivatePage;
    // The box changed: the window refreshes its description and its warning.
    std::function<void()> ScriptBoxChanged;
    // The file dialogs; tests put their own choice here. Empty: cancelled.
    std::function<QString(bool aSave)> ChooseFile;

    // The folder the file dialogs start in ("Scripts" beside the settings file).
    void SetScriptFolder(const QString& aFolder) { FScriptFolder = aFolder; }
    QString ScriptFolder() const { return FScriptFolder; }
    QString ScriptFilename() const { return FScriptFilename; }

    TScriptEngine& ScriptEngine();
    TScriptDetails& ScriptDetails();

    // The box is enabled and ticked.
    bool ScriptFiltering() const;
    // The editor's text, lines joined by line feeds.
    QString ScriptText() const;
    // A script a search shortcut kept: ticks the box and puts the text in the
    // editor, not modified and with no file name (it is compiled before the
    // search, as the Search button does).
    void UseScript(const QString& aText);
    // The editor keeps PageUp and PageDown for itself.
    bool KeepsPageKeys(const QWidget* aFocus) const;
    // Before a search starts: a ticked script must compile and pass its test
    // (its errors were shown); False keeps the search window open.
    bool ReadyToSearch();
    // Compiles, runs __Test__ and warns when the script offers nothing; False
    // when the script is not valid (its boxes were shown unless silent).
    bool CompileAndTest(bool aSilent);
    // Before the program closes: asks about an unsaved script; False keeps
    // the program open.
    bool ScriptModified();
    // Every show of the window: colours, the default script for an empty
    // editor, registrations, status line.
    void PageShown();
    // A test of the script is running (it can be stopped).
    bool Testing() const { return FTesting; }
    void StopTest() { FStopRequested = true; }

    // Handlers.
    void cbScriptClick();
    void sMemoChange();
    void sMemoColumnChange(int aColumn);
    void sMemoOverwriteToggle(bool aOverwriteBefore);
    void mCompileClick();
    void mFindClick();
    void mReplaceClick();
    void mNewScriptClick();
    void mLoadScriptClick();
    // True when the script was written.
    bool mSaveScriptClick();
    bool mSaveAsScriptClick();
    // Loading a dropped file: as Load, after the question when modified.
    void LoadDroppedFile(const QString& aFileName);

protected:
    void hideEvent(QHideEvent* aEvent) override;

private:
    // The page's controls, each named as its object (the status panels
    // "Panel0" to "Panel6").
    QCheckBox* cbScript = nullptr;
    QWidget* pScript = nullptr;
    TScrMemoEditor* sMemo = nullptr;
    QWidget* aStatusBar = nullptr;
    QLabel* Panels[7] = {};
    QMenu* pmScript = nullptr;
    QAction* mCompile = nullptr;
    QAction* mFind = nullptr;
    QAction* mReplace = nullptr;
    QAction* mNewScript = nullptr;
    QAction* mLoadScript = nullptr;
    QAction* mSaveScript = nullptr;
    QAction* mSaveAsScript = nullptr;
    TScrMemoFindDialog* FindDialog = nullptr;
    TScrMemoFindDialog* ReplaceDialog = nullptr;

    bool CommandsEnabled() const;
    void ScriptError(const TScriptErrorInfo& aError, const QString& aTitle);
    bool Poll();
    bool LoadScriptFile(const QString& aFileName);
    bool SaveScriptFile(const QString& aFileName);
    void AfterFileChange(const QString& aFileName);
    QString RunFileDialog(bool aSave);

    TScriptSession& FScripts;
    TMessageSink& FMessages;
    QString FScriptFilename;
    QString FScriptFolder;
    bool FScriptSilent = false;
    bool FTesting = false;
    bool FStopRequested = false;
    QElapsedTimer FTestTime;
    QProgressDialog* FTestProgress = nullptr;
};

// A script file's text: a byte-order mark chooses the encoding, else UTF-8.
QString DecodeScriptText(const QByteArray& aBytes);

} // namespace trawlex
