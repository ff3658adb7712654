/*
 * Tests the row commands of a search result list against a real temporary tree: the enabling rule,
 * statistics text, quick refresh, delete, clipboard, opening folders and files, copying names, and
 * removal of rows whose entries have vanished. The fixture wires one TRowCommands to the pass
 * fixture's settings, list, run, hashes and filtering, and to a message fake whose answer each
 * test sets. Selection, opener and open-with are replaced by lambdas that read the test's Selected
 * vector and record into Opened. Tests change the disk with POSIX calls between setup and the
 * command, then check both the list and the disk, with busy states and status lines read back
 * through Sink.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>

#include "PassFixture.h"
#include "common/Printers.h"
#include "core/Messages.h"
#include "platform/DirectoryListing.h"
#include "search/RowCommands.h"

using namespace trawlex;
using namespace trawlex::test;

namespace {

// Answers every question as the test says and records what was asked.
class TAnsweringMessages : public TFakeMessages {
public:
    // Defaults to mrYes, so every confirmation goes ahead unless a test changes it.
    int Answer = mrYes;
    // Asked and HelpContexts grow in step, one entry per question.
    QStringList Asked;
    std::vector<int> HelpContexts;
    // Gives the same Answer to any question whatever the buttons or dialog type; only the text and
    // help context are kept.
    int AskUser(const QString& aMessage, TMsgDlgButtons, int, TMsgDlgType, int aHelpContext) override {
        Asked << aMessage;
        HelpContexts.push_back(aHelpContext);
        return Answer;
    }
};

// Uses lstat, so a symlink counts as present by itself whether or not its target exists, which
// lets the delete tests tell a removed link apart from its surviving target.
bool Exists(const QString& aName) {
    QByteArray path = EncodeFileName(aName);
    // Folder rows end in '/', and lstat on a path like "link/" would resolve the link to its
    // target directory, so the slash is dropped first.
    if (path.endsWith('/'))
        path.chop(1);
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

class RowCommandsTest : public TPassTest {
protected:
    // Asking is declared before Commands and members are built in declaration order, so the
    // reference Commands takes is to a constructed object.
    RowCommandsTest() : Commands(Settings, List, Run, Hashes, Filtering, Asking) {
        // The lambda copies Selected when it is called, so a test can change the selection between
        // commands.
        Commands.SetSelectedRows([this] { return Selected; });
        Commands.SetOpener([this](const QString& aFile, const QString& aParameters) {
            // The file and its parameters are recorded joined by one space; the editor test relies
            // on this to see "notepad.exe " followed by the path. Returning true makes every open
            // succeed.
            Opened << (aParameters.isEmpty() ? aFile : aFile + u' ' + aParameters);
            return true;
        });
        // The "with " prefix keeps open-with calls apart from plain opens in the same list.
        Commands.SetOpenWith([this](const QString& aFile) { Opened << QStringLiteral("with ") + aFile; });
    }
    // Selects each row index from 0 to RowCount - 1, in list order.
    void SelectAll() {
        Selected.clear();
        for (int i = 0; i < List.RowCount(); ++i)
            Selected.push_back(i);
    }
    // A row of a tree file with the time and size the walk would have found.
    TTreeData* AddWalkedFile(const QString& aRelative, const QByteArray& aContent) {
        // QueryEntry must return 0; copying its write time into the row makes quick refresh find
        // the file unchanged until the test rewrites it.
        TTreeData* data = AddFile(aRelative, aContent);
        TFileEntryInfo entry;
        EXPECT_EQ(QueryEntry(data->Filename, entry), 0u);
        data->TimeLastWrite = entry.LastWriteTime;
        return data;
    }

    TAnsweringMessages Asking;
    TRowCommands Commands;
    QStringList Opened;
};

// Only Idle and Working with a selection enable the commands; Abortable and Searching refuse even
// with one, and no selection always refuses.
TEST_F(RowCommandsTest, EnablingRuleFollowsTheBusyTestAndTheSelection) {
    AddRow(Tree.Path(QStringLiteral("a")), 1);
    const struct {
        TBusyState State;
        bool Selection;
        bool Enabled;
    } cases[] = {
        {TBusyState::Idle, false, false},     {TBusyState::Idle, true, true},
        {TBusyState::Working, true, true},    {TBusyState::Abortable, true, false},
        {TBusyState::Searching, true, false}, {TBusyState::Abortable, false, false},
    };
    for (const auto& c : cases) {
        Sink.SetBusyState(c.State);
        Selected = c.Selection ? std::vector<int>{0} : std::vector<int>{};
        // The streamed state and selection name the failing case.
        EXPECT_EQ(Commands.CommandsEnabled(), c.Enabled) << int(c.State) << c.Selection;
        // For each refused case with a selection, every command returns its failure value, and the
        // checks after the loop prove nothing was asked or opened.
        if (!c.Enabled && c.Selection) {
            // Refused commands touch nothing.
            EXPECT_EQ(Commands.DeleteSelected(), -1);
            EXPECT_FALSE(Commands.OpenFolders());
            EXPECT_FALSE(Commands.QuickRefresh());
            EXPECT_FALSE(Commands.ShowStats());
        }
    }
    EXPECT_TRUE(Asking.Asked.isEmpty());
    EXPECT_TRUE(Opened.isEmpty());
}

// Lines are joined by CRLF and counts take no singular ("1 files"). A total of 0 prints just "0
// bytes", and so does -7. For 1536 the units are 1536/1024 = 1.50 KiB and 0.00 MiB; for 5 << 30 =
// 5,368,709,120 they are 5,242,880 KiB, 5,120 MiB and 5 GiB. de_DE swaps the separators: "1.536"
// and "1,50".
TEST(Statistics, TextInTwoLocales) {
    const QLocale us(QStringLiteral("en_US"));
    const QLocale de(QStringLiteral("de_DE"));
    const struct {
        std::int64_t Files, Folders, Total;
        const QLocale& Locale;
        const char* Text;
    } cases[] = {
        {0, 3, 0, us, "0 files\r\n3 folders\r\n0 bytes"},
        {1, 0, 0, us, "1 files\r\n0 folders\r\n0 bytes"},
        {2, 1, 1536, us, "2 files\r\n1 folders\r\n1,536 bytes (1.50 KiB) (0.00 MiB) (0.00 GiB)"},
        {2, 1, 1536, de, "2 files\r\n1 folders\r\n1.536 bytes (1,50 KiB) (0,00 MiB) (0,00 GiB)"},
        {12345, 1000, std::int64_t(5) << 30, us,
         "12,345 files\r\n1,000 folders\r\n5,368,709,120 bytes (5,242,880.00 KiB) (5,120.00 MiB) (5.00 GiB)"},
        {2, 0, -7, de, "2 files\r\n0 folders\r\n0 bytes"},
    };
    // The expected text is streamed so a failure names its case.
    for (const auto& c : cases)
        EXPECT_EQ(StatisticsText(c.Files, c.Folders, c.Total, c.Locale), QString::fromUtf8(c.Text)) << c.Text;
}

TEST_F(RowCommandsTest, StatisticsCountAllRowsAndShowInABox) {
    // The folder row adds a folder but no bytes: 1024 + 512 = 1536 over two files.
    AddRow(Tree.Path(QStringLiteral("a")), 1024);
    AddRow(Tree.Path(QStringLiteral("b")), 512);
    AddRow(Tree.Path(QStringLiteral("sub/")), 0, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(Commands.StatsText(), StatisticsText(2, 1, 1536));
    // ShowStats sends the same text through AskUser with StatsHelpContext and leaves the busy
    // state at Idle.
    ASSERT_TRUE(Commands.ShowStats());
    EXPECT_EQ(Asking.Asked, QStringList{StatisticsText(2, 1, 1536)});
    EXPECT_EQ(Asking.HelpContexts, std::vector<int>{StatsHelpContext});
    EXPECT_EQ(Sink.BusyState(), TBusyState::Idle);
}

// A probe that finds no entry removes the row, file or folder. A hashed row, "n/a" included, is
// rehashed when the probe's size or time differs; the later time here is 20,000,000 ticks on. A
// row with no hash is kept even when the size differs, as is one whose probe could not read a
// time, although its size of 5 differs from 100.
TEST(QuickRefreshStep, DecidesFromTheDisk) {
    TTreeData file;
    file.CachedSize = 100;
    file.TimeLastWrite = 133'000'000'000'000'000;
    TTreeData folder;
    folder.Attr = FILE_ATTRIBUTE_DIRECTORY;
    const TRefreshProbe same{true, true, file.TimeLastWrite, 100};
    const TRefreshProbe bigger{true, true, file.TimeLastWrite, 101};
    const TRefreshProbe later{true, true, file.TimeLastWrite + 20'000'000, 100};
    const TRefreshProbe noTime{true, false, 0, 5};
    const TRefreshProbe gone{};
    const struct {
        const char* Name;
        const TTreeData& Row;
        QString Hash;
        TRefreshProbe Probe;
        TRefreshStep Step;
    } cases[] = {
        {"unchanged", file, QStringLiteral("AB"), same, TRefreshStep::Keep},
        {"size changed", file, QStringLiteral("AB"), bigger, TRefreshStep::Rehash},
        {"time changed", file, QStringLiteral("AB"), later, TRefreshStep::Rehash},
        {"n/a unchanged", file, SNotAvailable, same, TRefreshStep::Keep},
        {"n/a grown", file, SNotAvailable, bigger, TRefreshStep::Rehash},
        {"no hash", file, QString(), bigger, TRefreshStep::Keep},
        {"time unreadable", file, QStringLiteral("AB"), noTime, TRefreshStep::Keep},
        {"vanished file", file, QStringLiteral("AB"), gone, TRefreshStep::Remove},
        {"vanished folder", folder, QString(), gone, TRefreshStep::Remove},
        {"folder there", folder, QString(), TRefreshProbe{true, false, 0, -1}, TRefreshStep::Keep},
    };
    // Each case gets a fresh row built from its template, so setting Hash never leaks into the
    // next case.
    for (const auto& c : cases) {
        TTreeData row;
        row.Attr = c.Row.Attr;
        row.CachedSize = c.Row.CachedSize;
        row.TimeLastWrite = c.Row.TimeLastWrite;
        row.Hash = c.Hash;
        EXPECT_EQ(QuickRefreshStep(row, c.Probe), c.Step) << c.Name;
    }
}

// Row 5 is "moved", whose file is renamed away, so its row must go, as must "gonefolder" after the
// rmdir; "grown" is rewritten with longer content so it must be rehashed.
TEST_F(RowCommandsTest, QuickRefreshRemovesHashesAgainAndCounts) {
    Settings.HashType = EHT_SHA2;
    TTreeData* a = AddWalkedFile(QStringLiteral("a"), "same");
    TTreeData* b = AddWalkedFile(QStringLiteral("b"), "same");
    TTreeData* grown = AddWalkedFile(QStringLiteral("grown"), "old");
    TTreeData* na1 = AddWalkedFile(QStringLiteral("na1"), "x");
    TTreeData* na2 = AddWalkedFile(QStringLiteral("na2"), "x");
    AddWalkedFile(QStringLiteral("moved"), "m");
    AddFolder(QStringLiteral("gonefolder"));
    AddFolder(QStringLiteral("folder"));
    for (TTreeData* data : {a, b})
        data->Hash = Digest("same", EHT_SHA2);
    grown->Hash = Digest("old", EHT_SHA2);
    na1->Hash = na2->Hash = SNotAvailable;
    List.RowData(5)->Hash = Digest("m", EHT_SHA2);
    Tree.CreateFile(QStringLiteral("grown"), "grown and longer");
    ASSERT_EQ(::rename(EncodeFileName(Tree.Path(QStringLiteral("moved"))).constData(),
                       EncodeFileName(Tree.Path(QStringLiteral("elsewhere"))).constData()),
              0);
    ASSERT_EQ(::rmdir(EncodeFileName(Tree.Path(QStringLiteral("gonefolder"))).constData()), 0);
    // A count for a hash no row carries; its disappearance shows the counts are rebuilt from the
    // rows that remain.
    Run.HashValues().AddObject(QStringLiteral("stale"), 9);

    ASSERT_TRUE(Commands.QuickRefresh());
    // Surviving rows keep their order, and the folder row keeps its trailing slash.
    EXPECT_EQ(Names(), (QStringList{"a", "b", "grown", "na1", "na2", "folder/"}));
    EXPECT_EQ(grown->Hash, Digest("grown and longer", EHT_SHA2));
    // Only the hash is refreshed: CachedSize stays 3, the length of "old".
    EXPECT_EQ(grown->CachedSize, 3); // sizes are not updated
    EXPECT_EQ(Count(Digest("same", EHT_SHA2)), 2);
    EXPECT_EQ(Count(QStringLiteral("stale")), 0);
    // The first of a pair is settled by the counts once the pass ends.
    EXPECT_EQ(a->CachedIsDupe, EDupe_Yes);
    EXPECT_EQ(b->CachedIsDupe, EDupe_Yes);
    EXPECT_EQ(grown->CachedIsDupe, EDupe_No);
    // The "n/a" rows keep their marker and are not dupes even though two of them share it.
    EXPECT_EQ(na1->Hash, SNotAvailable);
    EXPECT_EQ(na1->CachedIsDupe, EDupe_No);
    EXPECT_EQ(na2->CachedIsDupe, EDupe_No);
    EXPECT_EQ(Sink.BusyState(), TBusyState::Idle);
    // The pass runs under Abortable and ends at Idle.
    EXPECT_EQ(Sink.States.front(), TBusyState::Abortable);
}

TEST_F(RowCommandsTest, QuickRefreshAbortLeavesTheRestUnvisited) {
    TTreeData* first = AddWalkedFile(QStringLiteral("first"), "1");
    TTreeData* changed = AddWalkedFile(QStringLiteral("changed"), "2");
    TTreeData* after = AddWalkedFile(QStringLiteral("after"), "3");
    first->Hash = Digest("1", EHT_MD5);
    changed->Hash = QStringLiteral("OLD");
    after->Hash = QStringLiteral("LATER");
    after->CachedIsDupe = EDupe_Yes;
    Tree.CreateFile(QStringLiteral("changed"), "22");
    // Every pump reports an abort, so the pass stops early.
    Sink.AbortAtPump = [] { return true; };

    // An aborted refresh still returns true.
    ASSERT_TRUE(Commands.QuickRefresh());
    // The changed row's old hash is cleared but no new one is computed.
    EXPECT_EQ(changed->Hash, QString());
    // The row after it is not visited: its hash and dupe flag stay, yet its hash is not counted.
    EXPECT_EQ(after->Hash, QStringLiteral("LATER"));
    EXPECT_EQ(after->CachedIsDupe, EDupe_Yes);
    EXPECT_EQ(Count(first->Hash), 1);
    EXPECT_EQ(Count(QStringLiteral("LATER")), 0);
    EXPECT_FALSE(Run.IsAborted()); // the user's flag is cleared afterwards
}

// Delete removes a plain file, a read-only file (mode 0444), an empty folder, a row whose file
// never existed and a folder symlink without touching its target; only the non-empty folder fails,
// so the result is 1, the count of rows that stayed.
TEST_F(RowCommandsTest, DeleteRemovesWhatWentAndCountsTheRest) {
    test::TTempTree outside;
    const QString target = outside.CreateFile(QStringLiteral("keep/inside.txt"), "x");
    AddFile(QStringLiteral("one.txt"), "1");
    TTreeData* full = AddFolder(QStringLiteral("full"));
    Tree.CreateFile(QStringLiteral("full/content"), "c");
    AddFolder(QStringLiteral("empty"));
    const QString readOnly = Tree.CreateFile(QStringLiteral("readonly.txt"), "r");
    ::chmod(EncodeFileName(readOnly).constData(), 0444);
    AddFile(QStringLiteral("readonly.txt"));
    AddRow(Tree.Path(QStringLiteral("vanished.txt")), 5);
    Tree.CreateSymlink(QStringLiteral("link"), outside.Path(QStringLiteral("keep")));
    AddRow(Tree.Path(QStringLiteral("link/")), 0, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
    SelectAll();

    EXPECT_EQ(Commands.DeleteSelected(), 1);
    // One question is asked up front, and failures are reported afterwards as a warning, not a
    // question.
    EXPECT_EQ(Asking.Asked.first(), SDeleteQuestion);
    // The warning names what stayed, and why.
    ASSERT_EQ(Asking.Warnings.size(), 1);
    // The warning starts with the failure count, then CRLF, the quoted name and ": ", followed by
    // a reason, which is why it must be longer than this prefix.
    const QString named = SDeleteFailed.arg(1) + QStringLiteral("\r\n\"") + full->Filename + QStringLiteral("\": ");
    EXPECT_TRUE(Asking.Warnings[0].startsWith(named)) << Asking.Warnings[0].toStdString();
    EXPECT_GT(Asking.Warnings[0].size(), named.size());
    EXPECT_EQ(Asking.Asked.size(), 1);
    ASSERT_EQ(List.RowCount(), 1);
    EXPECT_EQ(List.RowData(0), full);
    EXPECT_FALSE(Exists(Tree.Path(QStringLiteral("one.txt"))));
    EXPECT_FALSE(Exists(readOnly));
    EXPECT_FALSE(Exists(Tree.Path(QStringLiteral("empty"))));
    EXPECT_FALSE(Exists(Tree.Path(QStringLiteral("link"))));
    EXPECT_TRUE(Exists(target)); // the link's target survives
    EXPECT_TRUE(Exists(Tree.Path(QStringLiteral("full/content"))));
}

// Both No and Cancel refuse: the result is -1 and the file and row stay.
TEST_F(RowCommandsTest, DeleteAnsweredNoOrUnattendedDeletesNothing) {
    const QString file = Tree.CreateFile(QStringLiteral("file"), "f");
    AddFile(QStringLiteral("file"));
    SelectAll();
    for (const int answer : {int(mrNo), int(mrCancel)}) {
        Asking.Answer = answer;
        EXPECT_EQ(Commands.DeleteSelected(), -1);
        EXPECT_TRUE(Exists(file));
        EXPECT_EQ(List.RowCount(), 1);
    }
    // The plain fake answers as an unattended run does: No.
    TRowCommands unattended(Settings, List, Run, Hashes, Filtering, Messages);
    unattended.SetSelectedRows([this] { return Selected; });
    EXPECT_EQ(unattended.DeleteSelected(), -1);
    EXPECT_TRUE(Exists(file));
}

// Below the typed search path nothing is followed; the path itself is.
TEST_F(RowCommandsTest, DeleteFollowsTheSearchPathButNoLinkBelowIt) {
    test::TTempTree outside;
    const QString chosen = outside.CreateFile(QStringLiteral("chosen/file"), "f");
    const QString victim = outside.CreateFile(QStringLiteral("other/victim"), "v");
    // The search path is itself a symlink to "chosen", and "chosen/inner" links on to "other".
    const QString base = Tree.CreateSymlink(QStringLiteral("base"), outside.Path(QStringLiteral("chosen")));
    outside.CreateSymlink(QStringLiteral("chosen/inner"), outside.Path(QStringLiteral("other")));
    Settings.SearchPath = QStringList{base};
    AddRow(base + QStringLiteral("/file"), 1);
    AddRow(base + QStringLiteral("/inner/victim"), 1);
    SelectAll();
    // The base of a row below the search path is that path with a trailing slash.
    EXPECT_EQ(Commands.SearchBaseOf(base + QStringLiteral("/inner/victim")), base + u'/');

    // base/file is deleted through the base link, but inner is not followed, so victim survives
    // and its row is the one counted as left.
    EXPECT_EQ(Commands.DeleteSelected(), 1);
    EXPECT_FALSE(Exists(chosen));
    EXPECT_TRUE(Exists(victim));
    EXPECT_EQ(Names(), QStringList{QStringLiteral("base/inner/victim")});
}

// Folder rows and files missing from disk are skipped; the rest keep their list order, and the
// unselected row is left out.
TEST_F(RowCommandsTest, ClipboardTakesExistingFilesOnly) {
    AddFolder(QStringLiteral("folder"));
    AddFile(QStringLiteral("one"), "1");
    AddRow(Tree.Path(QStringLiteral("gone")), 1);
    AddFile(QStringLiteral("two"), "2");
    AddFile(QStringLiteral("unselected"), "3");
    Selected = {0, 1, 2, 3};
    EXPECT_EQ(Commands.ClipboardFiles(), (QStringList{Tree.Path(QStringLiteral("one")), Tree.Path(QStringLiteral("two"))}));
    // No busy test: a copy during a pass still works.
    Sink.SetBusyState(TBusyState::Abortable);
    // Still two files under Abortable, because copying has no busy test.
    EXPECT_EQ(Commands.ClipboardFiles().size(), 2);
}

// Odd i goes under "odd", even i under "even"; the files give two folders, named once each in
// order of first appearance. The folder row opens itself, and "Even" differs in case, so it counts
// apart. Four folders need no question.
TEST_F(RowCommandsTest, OpenFoldersOnceEachAndAsksAboveTen) {
    for (int i = 0; i < 15; ++i)
        AddRow(Tree.Path(QStringLiteral("%1/f%2").arg(i % 2 ? "odd" : "even").arg(i)), 1);
    AddRow(Tree.Path(QStringLiteral("even/sub/")), 0, FILE_ATTRIBUTE_DIRECTORY);
    AddRow(Tree.Path(QStringLiteral("Even/f")), 1);
    SelectAll();
    ASSERT_TRUE(Commands.OpenFolders());
    EXPECT_TRUE(Asking.Asked.isEmpty());
    EXPECT_EQ(Opened, (QStringList{Tree.Path(QStringLiteral("even/")), Tree.Path(QStringLiteral("odd/")),
                                   Tree.Path(QStringLiteral("even/sub/")), Tree.Path(QStringLiteral("Even/"))}));

    List.Clear();
    Opened.clear();
    // Twelve distinct folders exceed the limit of 10, so the question comes first; No returns
    // false and opens nothing.
    for (int i = 0; i < 12; ++i)
        AddRow(Tree.Path(QStringLiteral("d%1/f").arg(i)), 1);
    SelectAll();
    Asking.Answer = mrNo;
    EXPECT_FALSE(Commands.OpenFolders());
    EXPECT_EQ(Asking.Asked, QStringList{SOpenFoldersQuestion.arg(10)});
    EXPECT_TRUE(Opened.isEmpty());
    Asking.Answer = mrYes;
    EXPECT_TRUE(Commands.OpenFolders());
    EXPECT_EQ(Opened.size(), 12);
}

// 21 selected rows are above twenty, so each command asks, quoting the row count.
TEST_F(RowCommandsTest, EditorAndOpenWithAskAboveTwentyRows) {
    for (int i = 0; i < 20; ++i)
        AddRow(Tree.Path(QStringLiteral("f%1").arg(i)), 1);
    AddRow(Tree.Path(QStringLiteral("folder/")), 0, FILE_ATTRIBUTE_DIRECTORY);
    SelectAll();
    Asking.Answer = mrNo;
    EXPECT_FALSE(Commands.OpenInEditor());
    EXPECT_FALSE(Commands.OpenWith());
    EXPECT_EQ(Asking.Asked, QStringList(2, SOpenFilesQuestion.arg(21)));
    EXPECT_TRUE(Opened.isEmpty());

    Asking.Answer = mrYes;
    EXPECT_TRUE(Commands.OpenInEditor());
    // The editor skips folder rows: each file goes to the opener as a parameter of notepad.exe.
    EXPECT_EQ(Opened.size(), 20); // the folder row is skipped
    EXPECT_EQ(Opened.first(), QStringLiteral("notepad.exe ") + Tree.Path(QStringLiteral("f0")));
    Opened.clear();
    EXPECT_TRUE(Commands.OpenWith());
    EXPECT_EQ(Opened.size(), 21); // folders too
    EXPECT_EQ(Opened.last(), QStringLiteral("with ") + Tree.Path(QStringLiteral("folder/")));

    // With 20 rows selected no question is asked.
    Selected.resize(20);
    Opened.clear();
    Asking.Asked.clear();
    EXPECT_TRUE(Commands.OpenInEditor());
    EXPECT_TRUE(Asking.Asked.isEmpty());
}

TEST_F(RowCommandsTest, CopyFilenamesOnePerLine) {
    AddRow(Tree.Path(QStringLiteral("a b")), 1);
    AddRow(Tree.Path(QStringLiteral("dir/")), 0, FILE_ATTRIBUTE_DIRECTORY);
    QString text = QStringLiteral("old");
    // With no selection it still returns true, and the old text is replaced by an empty one.
    EXPECT_TRUE(Commands.FilenamesText(text));
    EXPECT_EQ(text, QString());
    SelectAll();
    EXPECT_TRUE(Commands.FilenamesText(text));
    // Every name, the last included, is followed by CRLF, and the folder keeps its slash.
    EXPECT_EQ(text, Tree.Path(QStringLiteral("a b\r\n")) + Tree.Path(QStringLiteral("dir/\r\n")));
}

// An activation while a pass runs must not take rows from under it: the
// removal waits for the job's end.
TEST_F(RowCommandsTest, VanishedRowsWaitForTheRunningPass) {
    AddFile(QStringLiteral("kept"), "k");
    AddFile(QStringLiteral("goes"), "g");
    AddFile(QStringLiteral("goes too, unselected"), "g");
    AddFolder(QStringLiteral("folder gone"));
    // Rows 0, 1 and 3 are selected: "kept", "goes" and "folder gone"; the unselected row's file
    // also vanishes.
    Selected = {0, 1, 3};
    ::unlink(EncodeFileName(Tree.Path(QStringLiteral("goes"))).constData());
    ::unlink(EncodeFileName(Tree.Path(QStringLiteral("goes too, unselected"))).constData());
    ::rmdir(EncodeFileName(Tree.Path(QStringLiteral("folder gone"))).constData());

    int rowsDuringPass = -1;
    // RemoveVanishedRows is called during the pass's pumping, while the job is running.
    Sink.OnPump = [&] {
        Commands.RemoveVanishedRows();
        rowsDuringPass = List.RowCount();
    };
    // rowsDuringPass being 4 proves the pump ran and that nothing was removed then; the removal is
    // only marked pending.
    ASSERT_TRUE(Commands.GetVersion());
    EXPECT_EQ(rowsDuringPass, 4);
    EXPECT_TRUE(Commands.VanishedRowsPending());
    EXPECT_EQ(List.RowCount(), 4);
    Sink.OnPump = nullptr;

    // The pending removal runs now and takes only selected rows whose entries are gone, so "goes
    // too, unselected" stays.
    Commands.JobEnded(); // what the window does when the pass has ended
    EXPECT_FALSE(Commands.VanishedRowsPending());
    EXPECT_EQ(Names(), (QStringList{"kept", "goes too, unselected"}));
    EXPECT_EQ(Sink.BusyState(), TBusyState::Idle);
    EXPECT_TRUE(Sink.Statuses.contains(SWaitForOperation));
}

// The summary line counts the rows there are: after each command that
// removed rows it shows the new count, also where the status line had kept it.
TEST_F(RowCommandsTest, TheSummaryFollowsTheRowsCommandsRemove) {
    for (const char* name : {"a", "b", "c", "d", "e", "f"})
        Tree.CreateFile(QString::fromLatin1(name), "x");
    // The search fills the list with the six files, and the status line's first word is the row
    // count.
    ASSERT_TRUE(Run.RunSearch(true));
    ASSERT_EQ(List.RowCount(), 6);
    const auto count = [this] { return Sink.LastStatus().section(u' ', 0, 0); };
    ASSERT_EQ(count(), QStringLiteral("6"));
    const auto gone = [this](int aRow) { ::unlink(EncodeFileName(List.RowData(aRow)->Filename).constData()); };

    Selected = {0};
    // Nothing stayed, so the result is 0 and the count drops to 5.
    EXPECT_EQ(Commands.DeleteSelected(), 0);
    EXPECT_EQ(count(), QStringLiteral("5"));
    gone(0);
    ASSERT_TRUE(Commands.QuickRefresh());
    EXPECT_EQ(count(), QStringLiteral("4"));
    gone(0);
    // No job is running here, so the vanished selected row 0 is removed at once.
    Commands.RemoveVanishedRows();
    EXPECT_EQ(count(), QStringLiteral("3"));
    TTreeData* last = List.RowData(2);
    ::unlink(EncodeFileName(last->Filename).constData());
    EXPECT_TRUE(Commands.RemoveRowIfGone(last));
    EXPECT_EQ(count(), QStringLiteral("2"));
    // The status line ends with the run's summary less its first character, so both report the
    // same count of 2.
    EXPECT_TRUE(Sink.LastStatus().endsWith(Run.Summary().mid(1))) << Sink.LastStatus().toStdString();
    EXPECT_TRUE(Run.Summary().startsWith(QStringLiteral("2 items found")));
}

TEST_F(RowCommandsTest, LongPressRowAndRemovalOfItsVanishedFile) {
    AddFile(QStringLiteral("a"), "a");
    TTreeData* b = AddFile(QStringLiteral("b"), "b");
    Selected = {0, 1};
    // Only a single selected row is returned; two rows or none give null.
    EXPECT_EQ(Commands.LongPressRow(), nullptr);
    Selected = {};
    EXPECT_EQ(Commands.LongPressRow(), nullptr);
    Selected = {1};
    ASSERT_EQ(Commands.LongPressRow(), b);
    // The row stays while its file exists and is removed once the file is gone.
    EXPECT_FALSE(Commands.RemoveRowIfGone(b));
    ::unlink(EncodeFileName(b->Filename).constData());
    EXPECT_TRUE(Commands.RemoveRowIfGone(b));
    EXPECT_EQ(Names(), QStringList{QStringLiteral("a")});
}

} // namespace
