// The Script page on its own: boxes, selections, files and the commands'
// conditions, driven as a user drives them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "common/FileSizeLimit.h"
#include "core/SearchSettings.h"
#include "criteria/FindControl.h"
#include "scripting/ScriptDetails.h"
#include "scripting/editor/ScrMemoEditor.h"
#include "scripting/ScriptSession.h"
#include "scripting/editor/ScriptPage.h"
#include "scripting/engine/ScriptEngine.h"
#include "search/MessageSink.h"

using namespace trawlex;
using trawlex::test::Control;

namespace {

// Message sink that records every box shown, with its type and buttons, and answers questions from
// a queue.
class TBoxes : public TMessageSink {
public:
    QList<int> Answers; // taken in order; mrNo when none is left
    QStringList Shown;
    QList<TMsgDlgType> Types;
    QList<TMsgDlgButtons> Buttons;

    int AskUser(const QString& aMessage, TMsgDlgButtons aButtons, int, TMsgDlgType aType, int) override {
        Shown << aMessage;
        Types << aType;
        Buttons << aButtons;
        // With no queued answer the question is answered No, so a test that sets no answers takes
        // the No path.
        return Answers.isEmpty() ? int(mrNo) : Answers.takeFirst();
    }
    void ShowError(const QString& aText, const std::exception*) override { Shown << aText; }
    void ShowLibraryError(const QString& aText) override { Shown << aText; }
    void ShowWarning(const QString& aText) override { Shown << aText; }
    void ShowPrefixedWarning(const QString&, const QString& aText) override { Shown << aText; }
};

// Fixture holding the Script page built on a script session and the recording sink; Active decides
// what IsActivePage answers, and Chosen queues the paths the file dialogs return, an empty path
// meaning the dialog was cancelled.
struct TPageFixture : testing::Test {
    TBoxes Boxes;
    TSearchSettings Settings;
    TScriptSession Scripts{&Settings};
    TScriptPage Page{Scripts, Boxes};
    // The page's controls, reached by their names as a user names them.
    QCheckBox* const Box = Control<QCheckBox>(&Page, "cbScript");
    TScrMemoEditor* const Memo = Control<TScrMemoEditor>(&Page, "sMemo");
    TScrMemoFindDialog* const FindDialog = Control<TScrMemoFindDialog>(&Page, "FindDialog");
    TScrMemoFindDialog* const ReplaceDialog = Control<TScrMemoFindDialog>(&Page, "ReplaceDialog");
    bool Active = true;
    QStringList Chosen; // answers of the file dialogs, in order
    // Counts ChooseFile calls, so a test can prove no file dialog was opened.
    int Dialogs = 0;
    QTemporaryDir Dir;

    TPageFixture() {
        ResetSearchSettings(Settings);
        Page.IsActivePage = [this] { return Active; };
        Page.ChooseFile = [this](bool) {
            ++Dialogs;
            return Chosen.isEmpty() ? QString() : Chosen.takeFirst();
        };
        Page.resize(600, 400);
        Page.show();
        Page.PageShown();
    }
    // Clicks only when the box differs from the wanted state, so the change goes through the same
    // signal a user's click fires; asking for the current state does nothing.
    void Tick(bool aTicked = true) {
        if (Box->isChecked() != aTicked)
            Box->click();
    }
    void SetScript(const QString& aText) { Memo->setText(aText); }
    QString Path(const char* aName) const { return Dir.path() + u'/' + QString::fromUtf8(aName); }
    // The tests give the panels their meaning: 0 follows the caret, 1 shows Insert or Overwrite, 2
    // shows Modified and 6 the script's file name.
    QString Panel(int aIndex) const {
        return Control<QLabel>(&Page, QStringLiteral("Panel%1").arg(aIndex).toLatin1().constData())->text();
    }
    QAction* Action(const char* aName) const { return Control<QAction>(&Page, aName); }
};

// The editor holds the default script, unmodified and disabled until the box is ticked.
TEST_F(TPageFixture, ShownWithTheDefaultScriptAndTheStatusLine) {
    EXPECT_FALSE(Memo->isEnabled());
    EXPECT_TRUE(Memo->text().contains(QStringLiteral("function Include")));
    EXPECT_FALSE(Memo->isModified());
    EXPECT_EQ(Panel(0), QLatin1String("1"));
    EXPECT_EQ(Panel(1), QLatin1String("Insert"));
    EXPECT_EQ(Panel(2), QString());
    Tick();
    EXPECT_TRUE(Memo->isEnabled());
    Memo->setFocus();
    // Typing two characters at index 2 leaves the caret at index 4, which panel 0 shows as 5; at
    // index 0 it showed 1.
    Memo->setCursorPosition(0, 2); // after the comment's "//"
    QTest::keyClicks(Memo, QStringLiteral("ab"));
    // The editor reports the caret when it updates its view.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Panel(0) == QLatin1String("5"); }));
    EXPECT_EQ(Panel(2), QLatin1String("Modified"));
    EXPECT_TRUE(Memo->markersAtLine(0) & (1u << Memo->ModifiedMarker()));
    QTest::keyClick(Memo, Qt::Key_Insert);
    EXPECT_EQ(Panel(1), QLatin1String("Overwrite"));
    QTest::keyClick(Memo, Qt::Key_Insert);
    EXPECT_EQ(Panel(1), QLatin1String("Insert"));
    // Unticking clears the compiled script and the modified panel.
    ASSERT_TRUE(Page.CompileAndTest(true));
    Tick(false);
    EXPECT_FALSE(Page.ScriptDetails().Compiled());
    EXPECT_EQ(Panel(2), QString());
}

TEST_F(TPageFixture, ACompileErrorSelectsItsLine) {
    Tick();
    SetScript(QStringLiteral("procedure __Test__;\nbegin\n  WriteLn(\nend;"));
    EXPECT_FALSE(Page.CompileAndTest(false));
    ASSERT_EQ(Boxes.Shown.size(), 1);
    EXPECT_TRUE(Boxes.Shown[0].startsWith(QStringLiteral("Script Compile Error\r\n\r\nRow 4, Column ")))
        << Boxes.Shown[0].toStdString();
    int fromLine = -1, fromIndex = -1, toLine = -1, toIndex = -1;
    Memo->getSelection(&fromLine, &fromIndex, &toLine, &toIndex);
    EXPECT_EQ(fromLine, 3);
    EXPECT_EQ(fromIndex, 0);
    EXPECT_EQ(toLine, 3);
    EXPECT_EQ(toIndex, 4);
    // Row 0, and a row beyond the text, select nothing.
    for (int row : {0, 99}) {
        Memo->setCursorPosition(0, 0);
        // Rows outside the text, 0 and 99, move no selection; the caret is reset first so a
        // leftover selection cannot pass the check.
        Page.ScriptEngine().OnRuntimeError(TScriptErrorInfo{QStringLiteral("x"), QString(), row, 1});
        EXPECT_FALSE(Memo->hasSelectedText()) << row;
    }
    // Silent: no box.
    Boxes.Shown.clear();
    // Silent compiling still fails but shows no box.
    EXPECT_FALSE(Page.CompileAndTest(true));
    EXPECT_TRUE(Boxes.Shown.isEmpty());
}

// a starts at zero, so the test procedure raises division by zero: one box for the runtime error
// with its position, one with the exception, and the compiled script is cleared.
TEST_F(TPageFixture, AFailingTestGivesBothBoxesAndClearsTheScript) {
    Tick();
    SetScript(QStringLiteral("procedure __Test__;\nvar a: Integer;\nbegin\n  a := 1 div a;\nend;"));
    EXPECT_FALSE(Page.CompileAndTest(false));
    ASSERT_EQ(Boxes.Shown.size(), 2);
    EXPECT_TRUE(Boxes.Shown[0].startsWith(QStringLiteral("Script Runtime Error\r\n\r\nRow 4, Column ")));
    EXPECT_EQ(Boxes.Shown[1], QLatin1String("__Test__: Division by zero (EDivByZero)"));
    EXPECT_FALSE(Page.ScriptDetails().Compiled());
}

// The warning appears only when the script offers nothing usable: a variable alone, or Include
// written as a procedure rather than a function, is warned about; a PostIncludeEx function or a
// __Test__ procedure is not.
TEST_F(TPageFixture, TheWarningForAScriptThatOffersNothing) {
    Tick();
    const std::pair<const char*, bool> cases[] = {
        {"var x: Integer;", true},
        {"procedure Include(a, b, c, d, e, f, g, h, i, j); begin end;", true},
        {"function PostIncludeEx(var L): Boolean; begin end;", false},
        {"procedure __Test__; begin end;", false},
    };
    for (const auto& [source, warned] : cases) {
        Boxes.Shown.clear();
        SetScript(QString::fromLatin1(source));
        EXPECT_TRUE(Page.CompileAndTest(true)) << source;
        EXPECT_EQ(Boxes.Shown.contains(SScriptNoEntryPoints), warned) << source;
    }
    // Compile (F9) says whether the script is valid: an information box, or
    // one error box with the reason and an OK button.
    Boxes.Shown.clear();
    Boxes.Types.clear();
    SetScript(QStringLiteral("procedure __Test__; begin end;"));
    // The Compile command reports a valid script with one information box and a broken one with
    // one error box and only OK.
    Action("mCompile")->trigger();
    EXPECT_EQ(Boxes.Shown, QStringList{SScriptValid});
    EXPECT_EQ(Boxes.Types, QList<TMsgDlgType>{TMsgDlgType::Information});
    Boxes.Shown.clear();
    Boxes.Types.clear();
    Boxes.Buttons.clear();
    SetScript(QStringLiteral("procedure"));
    Action("mCompile")->trigger();
    ASSERT_EQ(Boxes.Shown.size(), 1);
    EXPECT_TRUE(Boxes.Shown[0].startsWith(QStringLiteral("Script Compile Error"))) << Boxes.Shown[0].toStdString();
    EXPECT_EQ(Boxes.Types, QList<TMsgDlgType>{TMsgDlgType::Error});
    EXPECT_EQ(Boxes.Buttons, QList<TMsgDlgButtons>{mbOK});
}

// The Search button's check: only a ticked script must compile and pass
// its test, and a failure has shown its boxes.
TEST_F(TPageFixture, OnlyATickedScriptMustBeValidBeforeASearch) {
    // Three scripts: one that does not compile, one whose test raises division by zero, and one
    // valid.
    const QString broken =
        QStringLiteral("function Include(a, b, c, d, e, f, g, h, i, j);\nbegin\n  Result := ;\nend;");
    const QString failingTest =
        QStringLiteral("procedure __Test__;\nvar a: Integer;\nbegin\n  a := 1 div a;\nend;");
    const QString valid =
        QStringLiteral("function Include(a, b, c, d, e, f, g, h, i, j);\nbegin\n  Result := True;\nend;");
    // Unticked, any script is ready with no box; ticked, a compile error shows one box and a
    // failing test two; the script stays compiled only when ticked and ready.
    const struct {
        bool Ticked;
        const QString& Script;
        bool Ready;
        int Boxes;
    } cases[] = {
        {false, broken, true, 0},      {false, failingTest, true, 0}, {true, broken, false, 1},
        {true, failingTest, false, 2}, {true, valid, true, 0},
    };
    for (const auto& c : cases) {
        Tick(c.Ticked);
        SetScript(c.Script);
        Boxes.Shown.clear();
        EXPECT_EQ(Page.ReadyToSearch(), c.Ready) << c.Ticked << c.Script.toStdString();
        EXPECT_EQ(Boxes.Shown.size(), c.Boxes) << c.Ticked << c.Script.toStdString();
        EXPECT_EQ(Page.ScriptDetails().Compiled(), c.Ticked && c.Ready) << c.Script.toStdString();
    }
}

// PageUp and PageDown stay with the editor, wherever inside it the focus is.
TEST_F(TPageFixture, TheEditorKeepsThePageKeys) {
    // The editor and its viewport keep PageUp and PageDown; the tick box, the page itself and no
    // focus at all do not.
    const struct {
        const QWidget* Focus;
        bool Kept;
    } cases[] = {{Memo, true}, {Memo->viewport(), true}, {Box, false}, {&Page, false}, {nullptr, false}};
    for (const auto& c : cases)
        EXPECT_EQ(Page.KeepsPageKeys(c.Focus), c.Kept)
            << (c.Focus ? c.Focus->metaObject()->className() : "none");
}

// The first pass is unticked on the active page, the second ticked on another page; in both, none
// of these commands shows a box, opens a dialog or shows the find windows.
TEST_F(TPageFixture, CommandsDoNothingWhileUntickedOrOnAnotherPageExceptNew) {
    Memo->setText(QStringLiteral("my script"));
    for (bool ticked : {false, true}) {
        Tick(ticked);
        Active = !ticked; // ticked but another page is active
        for (QAction* a : {Action("mCompile"), Action("mFind"), Action("mReplace"), Action("mLoadScript"),
                           Action("mSaveScript"), Action("mSaveAsScript")})
            a->trigger();
        EXPECT_TRUE(Boxes.Shown.isEmpty());
        EXPECT_EQ(Dialogs, 0);
        EXPECT_FALSE(FindDialog->isVisible());
        EXPECT_FALSE(ReplaceDialog->isVisible());
    }
    // New asks first when modified, and acts on Yes only.
    Tick(false);
    // No answer is queued, so the question is answered No and the text stays.
    Action("mNewScript")->trigger();
    EXPECT_EQ(Boxes.Shown, QStringList{SScriptNewQuestion});
    EXPECT_EQ(Memo->text(), QLatin1String("my script"));
    Boxes.Answers = {mrYes};
    // Yes replaces the text with the default script and clears the modified state, even while
    // unticked.
    Action("mNewScript")->trigger();
    EXPECT_TRUE(Memo->text().contains(QStringLiteral("function Include")));
    EXPECT_FALSE(Memo->isModified());
}

// ScriptModified answers whether the window may close; it asks only while the box is ticked and
// the script is modified.
TEST_F(TPageFixture, TheCloseQuestion) {
    // Unticked: nothing is asked, whatever the editor holds.
    Memo->setText(QStringLiteral("changed"));
    EXPECT_TRUE(Page.ScriptModified());
    EXPECT_TRUE(Boxes.Shown.isEmpty());
    Tick();
    bool activated = false;
    Page.ActivatePage = [&] { activated = true; };
    struct TCase {
        int Answer;
        QString Chosen;
        bool Closes;
    };
    const TCase cases[] = {
        {mrCancel, QString(), false},
        {mrNo, QString(), true},
        // Yes, then Cancel in the save dialog: the window stays with the script.
        {mrYes, QString(), false},
        {mrYes, Path("saved.pas"), true},
    };
    for (const TCase& c : cases) {
        Boxes.Answers = {c.Answer};
        // One path per case: an empty path is a cancelled save dialog, so Yes then Cancel keeps
        // the window open.
        Chosen = QStringList{c.Chosen};
        EXPECT_EQ(Page.ScriptModified(), c.Closes) << c.Answer;
        EXPECT_EQ(Boxes.Shown.last(), SScriptSaveQuestion);
        // The question never changes the editor's text, whatever the answer.
        EXPECT_EQ(Memo->text(), QLatin1String("changed"));
    }
    // At least one of the questions brought the page forward through ActivatePage.
    EXPECT_TRUE(activated);
    QFile saved(Path("saved.pas"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("changed"));
    // Saved: nothing more to ask.
    Boxes.Shown.clear();
    // The last case saved the script, so it is no longer modified and closing asks nothing.
    EXPECT_TRUE(Page.ScriptModified());
    EXPECT_TRUE(Boxes.Shown.isEmpty());
}

// Saving writes UTF-8 with no byte order mark; loading accepts UTF-8 with or without a mark, CRLF
// line ends and UTF-16LE with its mark, and each load gives the same text, sets the file name and
// clears the modified state.
TEST_F(TPageFixture, ScriptsAreSavedAsUtf8AndReadByTheirMark) {
    Tick();
    const QString text = QStringLiteral("// Grüße, 日本\nprocedure __Test__; begin WriteLn('é'); end;");
    SetScript(text);
    Chosen = {Path("a.pas")};
    ASSERT_TRUE(Page.mSaveAsScriptClick());
    EXPECT_EQ(Page.ScriptFilename(), Path("a.pas"));
    EXPECT_EQ(Panel(6), Path("a.pas"));
    QFile a(Path("a.pas"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), text.toUtf8());
    a.close();

    const std::pair<const char*, QByteArray> files[] = {
        {"u8.pas", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"plain.pas", text.toUtf8()},
        {"crlf.pas", QString(text).replace(u'\n', QStringLiteral("\r\n")).toUtf8()},
        {"le.pas",
         QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2)},
    };
    for (const auto& [name, bytes] : files) {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        Chosen = {Path(name)};
        Page.mLoadScriptClick();
        EXPECT_EQ(Memo->text(), text) << name;
        EXPECT_EQ(Page.ScriptFilename(), Path(name));
        EXPECT_FALSE(Memo->isModified());
    }
    // Ctrl+S writes back to the loaded file.
    Memo->setText(QStringLiteral("x"));
    // Save writes to the last loaded file, le.pas, and writes UTF-8 even though that file was
    // loaded as UTF-16.
    ASSERT_TRUE(Page.mSaveScriptClick());
    QFile le(Path("le.pas"));
    ASSERT_TRUE(le.open(QIODevice::ReadOnly));
    EXPECT_EQ(le.readAll(), QByteArray("x"));
}

// A failed save leaves the old file's bytes, the editor's modified state and the file name as they
// were, with one box naming the file and no other file left in the folder.
TEST_F(TPageFixture, AFailedSaveKeepsTheOldFileAndSaysWhy) {
    Tick();
    {
        QFile f(Path("old.pas"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    Chosen = {Path("old.pas")};
    Page.mLoadScriptClick();
    // The 100 characters are more than the 16-byte limit set below, so the write fails.
    Memo->setText(QString(100, u'x'));
    {
        // Writes beyond a few bytes fail, as on a full disk.
        test::TFileSizeLimit limit(16);
        EXPECT_FALSE(Page.mSaveScriptClick());
    }
    ASSERT_EQ(Boxes.Shown.size(), 1);
    EXPECT_TRUE(
        Boxes.Shown[0].startsWith(QStringLiteral("Cannot save the script \"%1\": ").arg(Path("old.pas"))))
        << Boxes.Shown[0].toStdString();
    QFile f(Path("old.pas"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    EXPECT_TRUE(Memo->isModified());
    EXPECT_EQ(Page.ScriptFilename(), Path("old.pas"));
    // Hidden files are listed too, so no partly written file may remain next to old.pas.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.pas")});
}

// A dropped file goes through the same question as New: the first drop is answered No and keeps
// the unsaved text, the second, answered Yes, loads the file and its name.
TEST_F(TPageFixture, ADroppedFileLoadsAsLoadDoes) {
    Tick();
    {
        QFile f(Path("dropped.pas"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("dropped");
    }
    Memo->setText(QStringLiteral("unsaved"));
    const auto drop = [&] { Q_EMIT Memo->FileDropped(Path("dropped.pas")); };
    drop(); // asked, answered No
    EXPECT_EQ(Boxes.Shown, QStringList{SScriptNewQuestion});
    EXPECT_EQ(Memo->text(), QLatin1String("unsaved"));
    Boxes.Answers = {mrYes};
    drop();
    EXPECT_EQ(Memo->text(), QLatin1String("dropped"));
    EXPECT_EQ(Page.ScriptFilename(), Path("dropped.pas"));
}

// The loop never ends; every 50 ms the timer cancels any visible progress box, and the test must
// then fail with the stop error and leave the page no longer testing.
TEST_F(TPageFixture, ARunawayTestCanBeStopped) {
    Tick();
    SetScript(QStringLiteral("procedure __Test__; begin while True do ; end;"));
    // The stop box appears after a moment; its Cancel stops the test.
    QTimer timer;
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QProgressDialog* box : Page.window()->findChildren<QProgressDialog*>())
            if (box->isVisible())
                box->cancel();
    });
    timer.start();
    EXPECT_FALSE(Page.CompileAndTest(false));
    EXPECT_EQ(Boxes.Shown, QStringList{QStringLiteral("__Test__: The script was stopped (EScriptAbort)")});
    EXPECT_FALSE(Page.Testing());
}

// The completion words include library routines with their parameters, session routines and
// constants; compiling and showing the page again three times must not add to either list.
TEST_F(TPageFixture, CompletionHasTheLibrariesAndDoesNotGrow) {
    Tick();
    SetScript(QStringLiteral("procedure __Test__; begin end;"));
    ASSERT_TRUE(Page.CompileAndTest(true));
    const QStringList words = Memo->CompletionWords();
    const qsizetype constants = Memo->AutoCompletion().size();
    EXPECT_TRUE(words.contains(
        QStringLiteral("RegExContents(RegExPattern; Filename; DeepSearch = false; CaseSensitive = false)")));
    EXPECT_TRUE(words.contains(QStringLiteral("SS_SearchPath(Index)")));
    EXPECT_TRUE(words.contains(QStringLiteral("EFE_UTF8")));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Page.CompileAndTest(true));
        Page.PageShown();
    }
    EXPECT_EQ(Memo->CompletionWords(), words);
    EXPECT_EQ(Memo->AutoCompletion().size(), constants);
}

TEST_F(TPageFixture, FindAndReplace) {
    Tick();
    SetScript(QStringLiteral("alpha beta\nAlpha gamma"));
    QStringList notFound;
    FindDialog->OnNotFound = [&](const QString& t) { notFound << t; };
    ReplaceDialog->OnNotFound = [&](const QString& t) { notFound << t; };
    Memo->setCursorPosition(0, 0);
    FindDialog->eFind->setText(QStringLiteral("alpha"));
    EXPECT_TRUE(FindDialog->FindNext());
    EXPECT_TRUE(FindDialog->FindNext());
    int line = -1, index = -1;
    Memo->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 1);
    EXPECT_FALSE(FindDialog->FindNext());
    EXPECT_EQ(notFound, QStringList{TScrMemoFindDialog::SNotFound});
    ReplaceDialog->eFind->setText(QStringLiteral("alpha"));
    ReplaceDialog->eReplace->setText(QStringLiteral("omega"));
    ReplaceDialog->cbCase->setChecked(true);
    // With case matching on, only the lowercase "alpha" is replaced; a replace with no match
    // returns 0 and reports STextNotFound.
    EXPECT_EQ(ReplaceDialog->ReplaceAll(), 1);
    EXPECT_EQ(Memo->text(), QLatin1String("omega beta\nAlpha gamma"));
    ReplaceDialog->eFind->setText(QStringLiteral("zeta"));
    EXPECT_EQ(ReplaceDialog->ReplaceAll(), 0);
    EXPECT_EQ(notFound.last(), TScrMemoFindDialog::STextNotFound);
}

// The editor's menu begins with its editing commands; Find and Replace go
// when the page does (the search window closes).
TEST_F(TPageFixture, TheEditorsMenuEditsAndFindGoesWithThePage) {
    // The menu starts with Undo, Cut, Copy, Paste and a separator with no text; the text after a
    // tab is cut off before comparing.
    Tick();
    SetScript(QStringLiteral("alpha beta"));
    QMenu* menu = Control<QMenu>(&Page, "pmScript");
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text().section(u'\t', 0, 0);
    EXPECT_EQ(texts.mid(0, 5), (QStringList{"&Undo", "Cu&t", "&Copy", "&Paste", QString()}));
    // Cutting "alpha " leaves "beta", and Undo brings back the whole line.
    Memo->setSelection(0, 0, 0, 6);
    menu->actions()[1]->trigger();
    EXPECT_EQ(Memo->text(), QLatin1String("beta"));
    menu->actions()[0]->trigger();
    EXPECT_EQ(Memo->text(), QLatin1String("alpha beta"));

    FindDialog->show();
    ReplaceDialog->show();
    // Hiding the page hides both find windows with it.
    Page.hide();
    EXPECT_FALSE(FindDialog->isVisible());
    EXPECT_FALSE(ReplaceDialog->isVisible());
}

} // namespace
