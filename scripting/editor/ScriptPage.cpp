/*
 * Builds the Script page of the search window: a check box that switches the script on, the script
 * editor with a seven-panel status bar, a context menu, shortcut actions, and the find and replace
 * dialogs. The page attaches the editor to the script session and installs the engine's
 * compile-error, runtime-error and poll callbacks, which the destructor removes again. Before a
 * search, ReadyToSearch compiles the script and runs its test routine, reporting errors through
 * the message sink unless silenced. Loading, saving and starting a new script all end in
 * AfterFileChange, which keeps the file name, the modified flag and the status panels in step.
 */
#include "scripting/editor/ScriptPage.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QStringDecoder>
#include <QVBoxLayout>

#include "platform/FileReplacement.h"
#include "platform/ScopeExit.h"
#include "scripting/ScriptDefaults.h"
#include "scripting/ScriptDetails.h"
#include "scripting/ScriptSession.h"
#include "scripting/editor/ScrMemoEditor.h"
#include "scripting/engine/ScriptEngine.h"
#include "search/MessageSink.h"

namespace trawlex {

namespace {

// Panels 0 to 5 get these fixed widths, and panel 6, the file name, stretches over the rest. Panel
// 0 shows the column, panel 1 insert or overwrite, and panel 2 the modified mark.
constexpr int PanelWidths[7] = {75, 100, 100, 75, 75, 75, 500};
// A test that runs longer than this shows a box with which it can be stopped.
constexpr int TestBoxDelayMs = 500;

const QString SInsert = QStringLiteral("Insert");
const QString SOverwrite = QStringLiteral("Overwrite");
const QString SModified = QStringLiteral("Modified");

} // namespace

// A byte order mark selects the decoder's encoding; bytes with no recognised mark are read as
// UTF-8.
QString DecodeScriptText(const QByteArray& aBytes) {
    if (const auto encoding = QStringConverter::encodingForData(aBytes)) {
        QStringDecoder decoder(*encoding, QStringConverter::Flag::Default);
        return decoder.decode(aBytes);
    }
    return QString::fromUtf8(aBytes);
}

TScriptPage::TScriptPage(TScriptSession& aScripts, TMessageSink& aMessages, QWidget* aParent)
    : QWidget(aParent), FScripts(aScripts), FMessages(aMessages) {
    cbScript = new QCheckBox(SScriptBox, this);
    cbScript->setObjectName(QStringLiteral("cbScript"));
    pScript = new QWidget(this);
    pScript->setObjectName(QStringLiteral("pScript"));
    // The editor starts disabled; ticking the box, or calling UseScript, enables it.
    sMemo = new TScrMemoEditor(pScript);
    sMemo->setEnabled(false);
    sMemo->setObjectName(QStringLiteral("sMemo"));
    aStatusBar = new QWidget(pScript);
    aStatusBar->setObjectName(QStringLiteral("aStatusBar"));
    auto* bar = new QHBoxLayout(aStatusBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(2);
    for (int i = 0; i < 7; ++i) {
        Panels[i] = new QLabel(aStatusBar);
        Panels[i]->setObjectName(QStringLiteral("Panel%1").arg(i));
        Panels[i]->setFrameShape(QFrame::Panel);
        Panels[i]->setFrameShadow(QFrame::Sunken);
        Panels[i]->setAlignment(i == 6 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
        if (i < 6)
            Panels[i]->setFixedWidth(PanelWidths[i]);
        else
            Panels[i]->setMinimumWidth(0);
        bar->addWidget(Panels[i], i == 6 ? 1 : 0);
    }
    // Panels 3 to 5 would show the lock keys; Qt cannot tell their state, so they stay empty.

    auto* inner = new QVBoxLayout(pScript);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(2);
    inner->addWidget(sMemo, 1);
    inner->addWidget(aStatusBar);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cbScript);
    layout->addWidget(pScript, 1);

    // The session compiles this editor's text; the script takes part in a
    // search while the box is ticked; its reports come here to be shown.
    FScripts.AttachEditor(sMemo, [this] { return cbScript->isChecked(); });
    TScriptEngine& engine = FScripts.Engine();
    // Compile and runtime errors become message boxes with a title for each kind; OnPoll lets a
    // running script ask whether it should stop.
    engine.OnCompileError = [this](const TScriptErrorInfo& e) { ScriptError(e, SScriptCompileError); };
    engine.OnRuntimeError = [this](const TScriptErrorInfo& e) { ScriptError(e, SScriptRuntimeError); };
    engine.OnPoll = [this] { return Poll(); };

    FindDialog = new TScrMemoFindDialog(*sMemo, false, this);
    FindDialog->setObjectName(QStringLiteral("FindDialog"));
    ReplaceDialog = new TScrMemoFindDialog(*sMemo, true, this);
    ReplaceDialog->setObjectName(QStringLiteral("ReplaceDialog"));

    // Each action is added to the page with WidgetWithChildrenShortcut, so F9, Ctrl+F and the
    // others fire only while the focus is on the page or one of its children.
    const auto action = [this](const char* aName, const QString& aText, const QKeySequence& aKey,
                               auto aHandler) {
        auto* a = new QAction(aText, this);
        a->setObjectName(QLatin1String(aName));
        a->setShortcut(aKey);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(a, &QAction::triggered, this, aHandler);
        addAction(a);
        return a;
    };
    mCompile =
        action("mCompile", QStringLiteral("Compile"), QKeySequence(Qt::Key_F9), [this] { mCompileClick(); });
    mFind =
        action("mFind", QStringLiteral("Find"), QKeySequence(Qt::CTRL | Qt::Key_F), [this] { mFindClick(); });
    mReplace = action("mReplace", QStringLiteral("Replace"), QKeySequence(Qt::CTRL | Qt::Key_R),
                      [this] { mReplaceClick(); });
    mNewScript = action("mNewScript", QStringLiteral("New"), QKeySequence(Qt::CTRL | Qt::Key_N),
                        [this] { mNewScriptClick(); });
    mLoadScript =
        action("mLoadScript", QStringLiteral("Load..."), QKeySequence(), [this] { mLoadScriptClick(); });
    mSaveScript = action("mSaveScript", QStringLiteral("Save"), QKeySequence(Qt::CTRL | Qt::Key_S),
                         [this] { mSaveScriptClick(); });
    mSaveAsScript = action("mSaveAsScript", QStringLiteral("Save As..."), QKeySequence(),
                           [this] { mSaveAsScriptClick(); });
    pmScript = new QMenu(this);
    pmScript->setObjectName(QStringLiteral("pmScript"));
    // The editor's own editing commands first; the editor hears their keys
    // itself, so the menu only shows them.
    const auto edit = [this](const QString& aText, QKeySequence::StandardKey aKey, auto aHandler) {
        QAction* a = pmScript->addAction(aText + u'\t' + QKeySequence(aKey).toString(QKeySequence::NativeText));
        connect(a, &QAction::triggered, sMemo, aHandler);
        return a;
    };
    QAction* undo = edit(QStringLiteral("&Undo"), QKeySequence::Undo, [this] { sMemo->undo(); });
    QAction* cut = edit(QStringLiteral("Cu&t"), QKeySequence::Cut, [this] { sMemo->cut(); });
    QAction* copy = edit(QStringLiteral("&Copy"), QKeySequence::Copy, [this] { sMemo->copy(); });
    edit(QStringLiteral("&Paste"), QKeySequence::Paste, [this] { sMemo->paste(); });
    // Undo, Cut and Copy are enabled or disabled each time the menu opens, from the editor's state
    // at that moment; Paste is always enabled.
    connect(pmScript, &QMenu::aboutToShow, this, [this, undo, cut, copy] {
        undo->setEnabled(sMemo->isUndoAvailable());
        cut->setEnabled(sMemo->hasSelectedText());
        copy->setEnabled(sMemo->hasSelectedText());
    });
    pmScript->addSeparator();
    pmScript->addAction(mCompile);
    pmScript->addSeparator();
    pmScript->addAction(mFind);
    pmScript->addAction(mReplace);
    pmScript->addSeparator();
    pmScript->addAction(mNewScript);
    pmScript->addAction(mLoadScript);
    pmScript->addAction(mSaveScript);
    pmScript->addAction(mSaveAsScript);
    // A custom context menu replaces Scintilla's own and pops up at the click point mapped to
    // screen coordinates.
    sMemo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sMemo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& aAt) { pmScript->popup(sMemo->mapToGlobal(aAt)); });

    connect(cbScript, &QCheckBox::clicked, this, [this] { cbScriptClick(); });
    // Both text changes and modified-flag changes refresh the Modified and file-name panels, so
    // undoing back to the saved state also clears the mark.
    connect(sMemo, &QsciScintilla::textChanged, this, [this] { sMemoChange(); });
    connect(sMemo, &QsciScintilla::modificationChanged, this, [this] { sMemoChange(); });
    connect(sMemo, &QsciScintilla::cursorPositionChanged, this,
            [this](int, int aIndex) { sMemoColumnChange(aIndex); });
    connect(sMemo, &TScrMemoEditor::OverwriteToggle, this,
            [this](bool aBefore) { sMemoOverwriteToggle(aBefore); });
    // Ctrl+F in the editor opens Find directly, without the CommandsEnabled check that the menu
    // action makes.
    connect(sMemo, &TScrMemoEditor::FindRequested, this, [this] { FindDialog->show(); });
    connect(sMemo, &TScrMemoEditor::FileDropped, this,
            [this](const QString& aName) { LoadDroppedFile(aName); });
    setTabOrder(cbScript, sMemo);
}

TScriptPage::~TScriptPage() {
    // The session outlives the page: nothing of it may call back here.
    TScriptEngine& engine = FScripts.Engine();
    engine.OnCompileError = nullptr;
    engine.OnRuntimeError = nullptr;
    engine.OnPoll = nullptr;
    // Passing null for both replaces the editor and the check-box callback given in the
    // constructor, which refers to this page.
    FScripts.AttachEditor(nullptr, nullptr);
}

TScriptEngine& TScriptPage::ScriptEngine() {
    return FScripts.Engine();
}

TScriptDetails& TScriptPage::ScriptDetails() {
    return FScripts.Details();
}

bool TScriptPage::ScriptFiltering() const {
    // A ticked box counts only while the box itself is enabled.
    return cbScript->isEnabled() && cbScript->isChecked();
}

QString TScriptPage::ScriptText() const {
    // Returns the trimmed lines joined by LF, not the raw editor text, so trailing blanks and CRs
    // never reach the caller.
    return sMemo->Lines().join(u'\n');
}

void TScriptPage::UseScript(const QString& aText) {
    sMemo->setText(aText);
    // The loaded text has no file name and counts as unmodified.
    AfterFileChange(QString());
    // Not the click handler: the window would take its controls, which do
    // not show the loaded search yet, back into the record.
    cbScript->setChecked(true);
    // The editor follows the box's enabled state, because the box is now ticked.
    sMemo->setEnabled(cbScript->isEnabled());
}

bool TScriptPage::KeepsPageKeys(const QWidget* aFocus) const {
    // True for the editor and any widget inside it; a null focus gives false.
    return aFocus && (aFocus == sMemo || sMemo->isAncestorOf(aFocus));
}

bool TScriptPage::ReadyToSearch() {
    // An unticked script needs no check; otherwise the script must compile and pass its test, with
    // messages shown.
    return !cbScript->isChecked() || CompileAndTest(false);
}

bool TScriptPage::CommandsEnabled() const {
    // Without an IsActivePage hook, the page counts as active.
    return sMemo->isEnabled() && (!IsActivePage || IsActivePage());
}

void TScriptPage::cbScriptClick() {
    // The editor is usable only while the box is both enabled and ticked. Unticking clears the
    // compiled engine and the Modified panel, and the ScriptBoxChanged hook hears of every click.
    sMemo->setEnabled(cbScript->isEnabled() && cbScript->isChecked());
    if (!cbScript->isChecked()) {
        FScripts.Engine().Clear();
        Panels[2]->clear();
    }
    if (ScriptBoxChanged)
        ScriptBoxChanged();
}

void TScriptPage::sMemoChange() {
    Panels[2]->setText(sMemo->isModified() ? SModified : QString());
    Panels[6]->setText(FScriptFilename);
}

void TScriptPage::sMemoColumnChange(int aColumn) {
    // Scintilla's index is 0-based and the panel shows it 1-based, so index 0 reads as 1.
    Panels[0]->setText(QString::number(aColumn + 1));
}

void TScriptPage::sMemoOverwriteToggle(bool aOverwriteBefore) {
    // The argument is the mode before the switch, so the panel shows the mode after it: overwrite
    // before the switch means Insert now.
    Panels[1]->setText(aOverwriteBefore ? SInsert : SOverwrite);
}

// Runs each time the page appears. An empty editor gets the default script, which is then marked
// unmodified so it never asks to be saved. Completion is rebuilt from the current engine, and the
// caret state is reset to insert mode at column 1.
void TScriptPage::PageShown() {
    sMemo->ApplyColours();
    if (sMemo->text().isEmpty()) {
        QStringList lines;
        TScriptDefaults::DefaultScript(lines);
        sMemo->SetLines(lines);
    }
    sMemo->ClearModified();
    sMemoChange();
    FScripts.Details().SetupEditor();
    sMemo->RefreshCompletion(FScripts.Engine());
    sMemo->setOverwriteMode(false);
    Panels[1]->setText(SInsert);
    sMemoColumnChange(0);
}

void TScriptPage::ScriptError(const TScriptErrorInfo& aError, const QString& aTitle) {
    if (FScriptSilent)
        return;
    FMessages.AskUser(aTitle + QStringLiteral("\r\n\r\n") +
                          QStringLiteral("Row %1, Column %2").arg(aError.Row).arg(aError.Column) +
                          QStringLiteral("\r\n\r\n") + aError.Message,
                      mbOK, mrOk, TMsgDlgType::Error, 0);
    // Row 0 names no line; a row beyond the text selects nothing either.
    if (aError.Row > 0 && aError.Row <= sMemo->lines())
        sMemo->SelectLine(aError.Row - 1);
}

// Called by the engine while a script runs; returning true asks it to stop. During the test
// routine, the page's own stop flag decides; at other times, the session's search abort request
// decides.
bool TScriptPage::Poll() {
    if (FTesting) {
        // A long test shows a box whose Cancel (or Esc) stops it.
        if (!FTestProgress && FTestTime.elapsed() >= TestBoxDelayMs) {
            // A range of 0 to 0 gives a busy indicator, and window modality blocks the rest of the
            // window. A minimum duration of 0 shows the box at once, since the delay has already
            // passed.
            FTestProgress = new QProgressDialog(QStringLiteral("Running the script's __Test__ routine..."),
                                                QStringLiteral("Cancel"), 0, 0, window());
            FTestProgress->setWindowModality(Qt::WindowModal);
            FTestProgress->setMinimumDuration(0);
            connect(FTestProgress, &QProgressDialog::canceled, this, [this] { FStopRequested = true; });
            FTestProgress->show();
        }
        if (FTestProgress) {
            // Processing events here lets the box paint, and lets its Cancel button or Esc take
            // effect while the test runs.
            QCoreApplication::processEvents();
            if (FTestProgress->wasCanceled())
                FStopRequested = true;
        }
        return FStopRequested;
    }
    return FScripts.SearchAbortRequested();
}

// Compiles the attached script and refreshes completion with whatever the engine now knows. If the
// script has a test procedure, it runs that with polling through Poll. False means a compile error
// or a failed test; error boxes appear only when aSilent is false.
bool TScriptPage::CompileAndTest(bool aSilent) {
    FScriptSilent = aSilent;
    // The guard restores FScriptSilent when the function returns, on every path, including the
    // early returns.
    const TScopeExit reset([this] { FScriptSilent = false; });
    const bool compiled = FScripts.Compile();
    // Completion is refreshed even when compiling failed.
    sMemo->RefreshCompletion(FScripts.Engine());
    if (!compiled)
        return false;
    if (FScripts.Details().HasTestProcedure()) {
        FTesting = true;
        FStopRequested = false;
        FTestTime.start();
        const TScriptRunResult r = FScripts.RunTest();
        FTesting = false;
        // The progress box, if one was shown, is removed once the test returns; FTesting is
        // already false, so Poll goes back to the search abort request.
        delete FTestProgress;
        FTestProgress = nullptr;
        if (!r.Ok) {
            if (!aSilent)
                FMessages.AskUser(QStringLiteral("__Test__: ") + r.Error.Message +
                                      QStringLiteral(" (%1)").arg(r.Error.ClassName),
                                  mbOK, mrOk, TMsgDlgType::Error, 0);
            // A script whose test failed is cleared from the engine, so no search can use it.
            FScripts.Engine().Clear();
            return false;
        }
    }
    // Missing entry points give a warning, but the script still counts as ready.
    if (!FScripts.OffersEntryPoints())
        FMessages.AskUser(SScriptNoEntryPoints, mbOK, mrOk, TMsgDlgType::Warning, 0);
    return true;
}

void TScriptPage::mCompileClick() {
    if (!CommandsEnabled())
        return;
    // A script that is not valid has had its box, with the reason.
    if (CompileAndTest(false))
        FMessages.AskUser(SScriptValid, mbOK, mrOk, TMsgDlgType::Information, 0);
}

void TScriptPage::mFindClick() {
    if (CommandsEnabled())
        FindDialog->show();
}

void TScriptPage::mReplaceClick() {
    if (CommandsEnabled())
        ReplaceDialog->show();
}

void TScriptPage::mNewScriptClick() {
    // A modified script is replaced only after a Yes; No is the default answer.
    if (sMemo->isModified() &&
        FMessages.AskUser(SScriptNewQuestion, mbYes | mbNo, mrNo, TMsgDlgType::Confirmation, 0) != mrYes)
        return;
    QStringList lines;
    TScriptDefaults::DefaultScript(lines);
    sMemo->SetLines(lines);
    // The new script has no file name and counts as unmodified.
    AfterFileChange(QString());
}

void TScriptPage::AfterFileChange(const QString& aFileName) {
    FScriptFilename = aFileName;
    sMemo->ClearModified();
    sMemoChange();
}

QString TScriptPage::RunFileDialog(bool aSave) {
    // A ChooseFile hook, when set, replaces the dialog; an empty string means no file was chosen.
    if (ChooseFile)
        return ChooseFile(aSave);
    QFileDialog dialog(window(),
                       aSave ? QStringLiteral("Save Trawlex Script") : QStringLiteral("Load Trawlex Script"),
                       FScriptFolder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters({QStringLiteral("Pascal files (*.pas)"), QStringLiteral("All files (*)")});
    // When saving, a name without an extension gets .pas; hidden files are listed too.
    dialog.setDefaultSuffix(QStringLiteral("pas"));
    dialog.setFilter(dialog.filter() | QDir::Hidden);
    dialog.setAcceptMode(aSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Loading accepts only an existing file; saving accepts any name.
    dialog.setFileMode(aSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setLabelText(QFileDialog::Accept,
                        aSave ? QStringLiteral("Save Script") : QStringLiteral("Load Script"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

// The file is decoded by DecodeScriptText, a leading U+FEFF left after decoding is dropped, and
// CRLF becomes LF while a lone CR stays. Open and read errors are reported and leave the editor as
// it was.
bool TScriptPage::LoadScriptFile(const QString& aFileName) {
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        FMessages.ShowError(
            QStringLiteral("Cannot open the script \"%1\": %2").arg(aFileName, file.errorString()));
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        FMessages.ShowError(
            QStringLiteral("Cannot read the script \"%1\": %2").arg(aFileName, file.errorString()));
        return false;
    }
    QString text = DecodeScriptText(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    sMemo->setText(text);
    AfterFileChange(aFileName);
    return true;
}

// The whole file or nothing: a failed save keeps the old file.
bool TScriptPage::SaveScriptFile(const QString& aFileName) {
    TFileReplacement file;
    // The saved bytes are the trimmed lines joined by LF, in UTF-8. The first step that fails
    // stops the chain, and ErrorText gives its reason.
    if (file.Open(aFileName) && file.Write(sMemo->Lines().join(u'\n').toUtf8()) && file.Commit()) {
        AfterFileChange(aFileName);
        return true;
    }
    FMessages.ShowError(QStringLiteral("Cannot save the script \"%1\": %2").arg(aFileName, file.ErrorText()));
    return false;
}

void TScriptPage::mLoadScriptClick() {
    if (!CommandsEnabled())
        return;
    // An empty name from the dialog means cancel, and nothing is loaded.
    const QString name = RunFileDialog(false);
    if (!name.isEmpty())
        LoadScriptFile(name);
}

void TScriptPage::LoadDroppedFile(const QString& aFileName) {
    // Drops are ignored while the editor is disabled, and a modified script is replaced only after
    // a Yes.
    if (!sMemo->isEnabled())
        return;
    if (sMemo->isModified() &&
        FMessages.AskUser(SScriptNewQuestion, mbYes | mbNo, mrNo, TMsgDlgType::Confirmation, 0) != mrYes)
        return;
    LoadScriptFile(aFileName);
}

bool TScriptPage::mSaveScriptClick() {
    if (!CommandsEnabled())
        return false;
    // Without a file name, Save As asks for one; the result tells ScriptModified whether the save
    // happened.
    if (FScriptFilename.isEmpty())
        return mSaveAsScriptClick();
    return SaveScriptFile(FScriptFilename);
}

bool TScriptPage::mSaveAsScriptClick() {
    if (!CommandsEnabled())
        return false;
    const QString name = RunFileDialog(true);
    // Cancelling the dialog returns false, the same as a failed save.
    return !name.isEmpty() && SaveScriptFile(name);
}

void TScriptPage::hideEvent(QHideEvent* aEvent) {
    // Find and Replace work on this page's editor: they go with it.
    FindDialog->hide();
    ReplaceDialog->hide();
    QWidget::hideEvent(aEvent);
}

bool TScriptPage::ScriptModified() {
    // Returns whether the program may go on: true when there is nothing unsaved to lose or the
    // answer is No, false for Cancel or a closed box. Yes brings the page forward through
    // ActivatePage and then saves.
    if (!cbScript->isChecked() || !sMemo->isEnabled() || !sMemo->isModified())
        return true;
    const int answer =
        FMessages.AskUser(SScriptSaveQuestion, mbYes | mbNo | mbCancel, mrNo, TMsgDlgType::Warning, 0);
    if (answer == mrNo)
        return true;
    if (answer != mrYes)
        return false;
    if (ActivatePage)
        ActivatePage();
    // A cancelled or failed save keeps the program open with the script.
    return mSaveScriptClick();
}

} // namespace trawlex
