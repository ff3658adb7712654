#include <stdexcept>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "SearchFakes.h"
#include "common/ChildProcess.h"
#include "common/Printers.h"
#include "core/LocaleFormats.h"
#include "core/Messages.h"
#include "search/SearchDescriber.h"

using namespace trawlex;
using namespace trawlex::test;

namespace {

// Adds two helpers to the fixture: bulk file creation with names that sort in creation order, and
// extraction of the per-entry walk statuses.
class SearchRunFixture : public TSearchRunTest {
protected:
    // Names are zero-padded to four digits, so f0009.txt sorts before f0010.txt; at 10000 files
    // and over the padding no longer keeps that order. A folder, if given, must end in a slash, as
    // in "z/".
    void MakeFiles(int count, const QString& folder = QString()) {
        for (int i = 0; i < count; ++i)
            Tree.CreateFile(folder + QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0')));
    }

    // The walked entries' names the status showed, after the count of rows found so far.
    QStringList NameStatuses() const {
        QStringList names;
        // Matches "<count> items found - <root><rest>" and captures the rest, e.g. "zz/f0100.txt".
        // The root is escaped because a temporary path may hold expression metacharacters, and the
        // count allows the separators of a formatted number.
        const QRegularExpression walked(QStringLiteral("^[0-9.,]+ items found - ") +
                                        QRegularExpression::escape(Tree.Root()) + QStringLiteral("(.*)$"));
        // Sorting lines and the summary lack this shape and are skipped.
        for (const QString& s : Sink.Statuses)
            if (const QRegularExpressionMatch m = walked.match(s); m.hasMatch())
                names << m.captured(1);
        return names;
    }
};

// Two refusals: an empty search path, and a sink already Abortable, as another pass would leave
// it. Both must leave the earlier row, the script, the statuses, the hints and the post filter
// untouched.
TEST_F(SearchRunFixture, NoSearchPathOrABusyWindowDoesNothing) {
    // The row stands for an earlier search's result, which a refused run must keep.
    List.AddRow(std::make_unique<TTreeData>());
    Settings.SearchPath.clear();
    EXPECT_FALSE(Run.RunSearch(true));
    Settings.SearchPath = QStringList{Tree.Root()};
    // Another pass shows the Abort button.
    Sink.SetBusyState(TBusyState::Abortable);
    // Refused this time by the busy test rather than the path.
    EXPECT_FALSE(Run.RunSearch(true));
    EXPECT_EQ(List.RowCount(), 1);
    EXPECT_TRUE(Script.Calls.isEmpty());
    EXPECT_TRUE(Sink.Statuses.isEmpty());
    EXPECT_TRUE(Sink.Hints.empty());
    // The only state recorded is the one the test set itself, so the run entered no busy state.
    EXPECT_EQ(Sink.States, std::vector<TBusyState>{TBusyState::Abortable});
    EXPECT_EQ(Post.Calls, 0);
}

// One full run: *.txt keeps b.txt and sub/a.txt, while c.log is seen but filtered out. The summary
// therefore counts three files and the folder sub against two rows.
TEST_F(SearchRunFixture, ARunFromStartToEnd) {
    Tree.CreateFile(QStringLiteral("b.txt"), "bb");
    Tree.CreateFile(QStringLiteral("sub/a.txt"), "a");
    Tree.CreateFile(QStringLiteral("c.log"), "c");
    Settings.FilenameFilters.Add(QStringLiteral("*.txt"));
    List.AddRow(std::make_unique<TTreeData>()); // a row of the search before
    // The run must clear hash values left by the last search; Count is 0 afterwards.
    Run.HashValues().Add(QStringLiteral("old"));
    bool sawRunningState = false;
    // Include is called only while the walk is on, so it is where the running state can be
    // sampled; the last entry's sample is the one that stays.
    Script.Include = [&](const TTreeData&) {
        sawRunningState =
            Run.Searching() && Run.IsBusy() && Sink.BusyState() == TBusyState::Searching && Sink.AbortShown();
        return true;
    };

    // True means the run started and ended, not that rows were found.
    EXPECT_TRUE(Run.RunSearch(true));

    EXPECT_TRUE(sawRunningState);
    // "walk" is what the fake writes when the run reports a folder walk, which the true argument
    // asks for.
    EXPECT_EQ(Script.Calls, (QStringList{"Prepare", "Begin " + Tree.Root() + " walk", "End"}));
    EXPECT_EQ(Post.Calls, 1);
    // b.txt comes before sub/a.txt because 'b' < 's' after the shared root.
    EXPECT_EQ(RowNames(), (QStringList{"b.txt", "sub/a.txt"})); // sorted by full name
    EXPECT_EQ(Run.HashValues().Count(), 0);
    EXPECT_FALSE(Run.Searching());
    EXPECT_FALSE(Run.IsBusy());
    // Searching, then busy without the Abort button while sorting, then idle.
    EXPECT_EQ(Sink.States,
              (std::vector<TBusyState>{TBusyState::Searching, TBusyState::Working, TBusyState::Idle}));
    // The start hint has no timer (HideAfterMs 0 below), so the run must hide hints itself at
    // least once.
    EXPECT_GE(Sink.HideHintCalls, 1);

    // The start hint belongs by the shown Abort button and stays; the end
    // hint over the list, after the run, for 1500 ms.
    ASSERT_EQ(Sink.Hints.size(), 2u);
    EXPECT_EQ(Sink.Hints[0].Text, SScanAbortHint);
    EXPECT_EQ(Sink.Hints[0].Place, THintPlace::AbortButton);
    EXPECT_EQ(Sink.Hints[0].HideAfterMs, 0);
    EXPECT_EQ(Sink.Hints[0].State, TBusyState::Searching);
    EXPECT_EQ(Sink.Hints[1].Text, QStringLiteral("Right-click for options"));
    EXPECT_EQ(Sink.Hints[1].Place, THintPlace::ResultList);
    EXPECT_EQ(Sink.Hints[1].State, TBusyState::Idle);
    EXPECT_EQ(Sink.HintTimers(), std::vector<int>{1500});

    // Sorting while still busy, then the summary with every entry the chain
    // saw, files and folders apart.
    ASSERT_GE(Sink.Statuses.size(), 2);
    // The second-last status is the sort line, set while still Working, before the summary
    // replaces it.
    EXPECT_EQ(Sink.Statuses[Sink.Statuses.size() - 2], QStringLiteral("Sorting 2 items..."));
    EXPECT_EQ(Sink.StatusStates[Sink.Statuses.size() - 2], TBusyState::Working);
    // "items" counts rows, while files and folders count every entry the chain saw, filtered or
    // not.
    const QRegularExpression summary(QStringLiteral(
        R"(^2 items found \(out of 3 files and 1 folders\) in ([0-9.,]+) seconds \(([0-9.,]+) items per second\)$)"));
    EXPECT_TRUE(summary.match(Sink.LastStatus()).hasMatch()) << Sink.LastStatus().toStdString();
    // The sink's current text equals the last recorded one: nothing reset it after the summary.
    EXPECT_EQ(Sink.StatusText(), Sink.LastStatus());
}

// IgnoreFiles keeps all 1234 files out of the rows, yet they are still counted. The count is built
// with FormatNumber0, so the test holds for whatever grouping the locale uses.
TEST_F(SearchRunFixture, SummaryUsesTheUsersNumberFormat) {
    MakeFiles(1234);
    Settings.IgnoreFiles = true;
    Run.RunSearch(true);
    EXPECT_TRUE(Sink.LastStatus().startsWith(
        QStringLiteral("0 items found (out of %1 files and 0 folders) in ").arg(FormatNumber0(1234))))
        << Sink.LastStatus().toStdString();
    // Zero rows still get a sort line.
    EXPECT_EQ(Sink.Statuses[Sink.Statuses.size() - 2], QStringLiteral("Sorting 0 items..."));
}

// Four runs: two with a.txt as a row, then two with files ignored and so no rows.
TEST_F(SearchRunFixture, EndHints) {
    Tree.CreateFile(QStringLiteral("a.txt"));
    Run.RunSearch(true);
    Run.RunSearch(true);
    Settings.IgnoreFiles = true;
    Run.RunSearch(true);
    Run.RunSearch(true);
    // Every run also shows the start hint, which is filtered out here.
    QStringList shown;
    for (const auto& hint : Sink.Hints)
        if (hint.Text != SScanAbortHint)
            shown << hint.Text;
    // The first search with rows, no hint for the second, and every search without rows.
    EXPECT_EQ(shown,
              (QStringList{"Right-click for options", "No files were found matching the search criteria",
                           "No files were found matching the search criteria"}));
    // The rows hint hides after 1500 ms and each no-rows hint after 2500 ms.
    EXPECT_EQ(Sink.HintTimers(), (std::vector<int>{1500, 2500, 2500}));
}

// Abort at the fifth Include with two search paths: the walk stops, the kept rows are still
// sorted, and neither the post filter nor the second path runs.
TEST_F(SearchRunFixture, UserAbortKeepsTheRowsFoundSortedAndSkipsThePostFilter) {
    MakeFiles(10, QStringLiteral("z/"));
    MakeFiles(10, QStringLiteral("a/"));
    // An empty folder as the second path, so any Begin for it would show in Script.Calls.
    const QString second = Tree.CreateDir(QStringLiteral("second"));
    Settings.SearchPath << second;
    Settings.IgnoreFolders = true;
    Script.Include = [&](const TTreeData&) {
        // Includes already counts this call, so the abort lands during the fifth entry, which is
        // still kept as a row.
        if (Script.Includes == 5)
            Run.Abort();
        return true;
    };

    Run.RunSearch(true);

    // Five rows: the four before the abort and the entry it was raised in.
    EXPECT_EQ(List.RowCount(), 5);
    QStringList names = RowNames();
    // The walk's order need not be sorted; comparing with a sorted copy checks that the run sorted
    // even when aborted.
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(names, sorted);
    EXPECT_EQ(Post.Calls, 0);
    // The second path is not begun; the end script still runs.
    EXPECT_EQ(Script.Calls, (QStringList{"Prepare", "Begin " + Tree.Root() + " walk", "End"}));
    EXPECT_EQ(Sink.Hints.back().Text, SUserAborted);
    // The abort hint carries the 1500 ms timer; the start hint has none.
    EXPECT_EQ(Sink.HintTimers(), std::vector<int>{1500});
    // The flag outlives the run until the next one starts.
    EXPECT_TRUE(Run.IsAborted());

    // The next run starts without the abort.
    Script.Include = [](const TTreeData&) { return true; };
    // All 20 files of z/ and a/ this time.
    Run.RunSearch(true);
    EXPECT_FALSE(Run.IsAborted());
    EXPECT_EQ(List.RowCount(), 20);
    EXPECT_EQ(Post.Calls, 1);
}

// Abort from the pump once a walk status is up. The first walk status comes at the 101st entry, so
// earlier pumps see none and the rows stop at 101.
TEST_F(SearchRunFixture, AbortButtonServedByTheMessagePumpDuringTheWalk) {
    MakeFiles(300);
    Settings.IgnoreFolders = true;
    // Statuses only grow, so once a name status is recorded every later pump aborts too.
    Sink.OnPump = [&] {
        if (!NameStatuses().isEmpty())
            Run.Abort();
    };
    Run.RunSearch(true);
    // The walk stops at the entry after the pump that saw the click.
    EXPECT_EQ(List.RowCount(), 101);
    EXPECT_EQ(Sink.Hints.back().Text, SUserAborted);
}

// The script's note is appended to the summary after "; ".
TEST_F(SearchRunFixture, UnshownScriptFailuresAreCountedInTheSummary) {
    MakeFiles(2);
    Script.FailureNote = QStringLiteral("script errors not shown: 4 in Include");
    Run.RunSearch(true);
    EXPECT_TRUE(Sink.LastStatus().endsWith(QStringLiteral(" items per second); script errors not shown: 4 in Include")))
        << Sink.LastStatus().toStdString();
}

// The script flags an abort in its first Include. That entry is kept, giving one row, and the run
// names the script, not the user, as the cause.
TEST_F(SearchRunFixture, ScriptAbortIsReportedAsSuch) {
    MakeFiles(4);
    Script.Include = [&](const TTreeData&) {
        Script.Aborted = true;
        return true;
    };
    Run.RunSearch(true);
    EXPECT_EQ(List.RowCount(), 1);
    EXPECT_TRUE(Run.IsScriptAborted());
    EXPECT_EQ(Sink.Hints.back().Text, QStringLiteral("Script Aborted"));
    EXPECT_EQ(Post.Calls, 0);
    EXPECT_EQ(Script.Calls.last(), QStringLiteral("End"));
}

TEST_F(SearchRunFixture, AnErrorStillEndsTheRunAndReachesTheCaller) {
    MakeFiles(3);
    Settings.IgnoreFolders = true;
    Script.Include = [&](const TTreeData&) {
        // Throws on the second of three files.
        if (Script.Includes == 2)
            throw std::runtime_error("broken");
        return true;
    };
    // The exception leaves RunSearch only after the run's own ending: End script, no searching
    // flag, Idle, bulk update closed.
    EXPECT_THROW(Run.RunSearch(true), std::runtime_error);
    EXPECT_EQ(Script.Calls.last(), QStringLiteral("End"));
    EXPECT_FALSE(Run.Searching());
    EXPECT_EQ(Sink.BusyState(), TBusyState::Idle);
    EXPECT_FALSE(List.InBulkUpdate());
    // The first file's row stays.
    EXPECT_EQ(List.RowCount(), 1);
    // The file whose Include threw still counts as seen: two files against one row.
    EXPECT_TRUE(Sink.LastStatus().startsWith(QStringLiteral("1 items found (out of 2 files")));
    // A later run is not refused.
    Script.Include = [](const TTreeData&) { return true; };
    // The failed run left no busy state behind that would refuse this one.
    EXPECT_TRUE(Run.RunSearch(true));
    EXPECT_EQ(List.RowCount(), 3);
}

// The first Include deletes sub/ and every other root file while the walk is under way; the run
// must still finish and return true.
TEST_F(SearchRunFixture, EntriesVanishingDuringTheWalk) {
    MakeFiles(40);
    MakeFiles(40, QStringLiteral("sub/"));
    Settings.IgnoreFolders = true;
    Script.Include = [&](const TTreeData& d) {
        if (Script.Includes == 1) {
            QDir(Tree.Path(QStringLiteral("sub"))).removeRecursively();
            // Keeps only d, the file being included now, so it can still become a row.
            for (const QString& name : QDir(Tree.Root()).entryList(QDir::Files))
                if (Tree.Root() + name != d.Filename)
                    QFile::remove(Tree.Root() + name);
        }
        return true;
    };
    EXPECT_TRUE(Run.RunSearch(true));
    // Whatever the listing still held is either reported or passed over.
    EXPECT_GE(List.RowCount(), 1);
    EXPECT_LE(List.RowCount(), 80);
    EXPECT_FALSE(Run.Searching());
}

// The counter restarts with each path, so zz/ yields one status from its own walk before the root
// walk passes through it again. IgnoreFolders keeps folders out of the rows but not out of this
// count.
TEST_F(SearchRunFixture, WalkStatusShowsEveryHundredAndFirstEntryOfEachPath) {
    MakeFiles(205);
    MakeFiles(101, QStringLiteral("zz/"));
    Settings.SearchPath = QStringList{Tree.Root() + QStringLiteral("zz/"), Tree.Root()};
    Settings.IgnoreFolders = true;
    Run.RunSearch(true);
    // zz/ alone: its 101st entry. Then the root: 205 + 1 folder + 101 = 307 entries.
    const QStringList shown = NameStatuses();
    // 307 root entries give statuses at 101, 202 and 303, so three for the root.
    ASSERT_EQ(shown.size(), 1 + 3);
    // Paths are searched in the given order, zz/ first.
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("zz/f")));
}

// Two path expressions on drives C and D, through the fake snapshot. Drives form the outer loop
// and expressions the inner one, and each pair gets its own open, Begin and close.
TEST_F(SearchRunFixture, PathExpressionsRunEveryExpressionOnEveryDriveInOrder) {
    TFakeSnapshot snapshot;
    Run.SetVolumeSnapshotSearch(&snapshot);
    Settings.SearchPathIsRegEx = true;
    Settings.SearchPath = QStringList{QStringLiteral("alpha"), QStringLiteral("beta")};
    Settings.RegExDrives = QStringLiteral("CD");
    // The letter source throws if it is called, showing that RegExDrives replaces it; the second
    // function maps a letter to its root, e.g. C to /root-C/.
    Run.SetDriveSource([](bool) -> QString { throw std::logic_error("letters asked"); },
                       [](QChar letter) { return QStringLiteral("/root-%1/").arg(letter); });
    QStringList walks;
    // At each open the test asks which expression the name matcher holds now, so each walk string
    // shows exactly one expression.
    snapshot.OnOpen = [&](const QString& path) {
        walks << path + (Grep.MatchingFilename(QStringLiteral("alpha")) ? "alpha" : "") +
                     (Grep.MatchingFilename(QStringLiteral("beta")) ? "beta" : "");
    };
    // The snapshot hands entries to the chain: the expression decides, not the root.
    snapshot.Scan = [&](const QString& path) {
        // Both names reach the chain every time; only the one matching the current expression
        // becomes a row, so four walks give four rows.
        for (const char* name : {"x-alpha", "x-beta"}) {
            auto data = std::make_unique<TTreeData>();
            data->Filename = path + QLatin1String(name);
            Run.FilterChain().FilterEntry(std::move(data), path);
        }
    };

    // false permits the snapshot route.
    EXPECT_TRUE(Run.RunSearch(false));

    EXPECT_EQ(walks, (QStringList{"/root-C/alpha", "/root-C/beta", "/root-D/alpha", "/root-D/beta"}));
    EXPECT_EQ(Script.Calls, (QStringList{"Prepare", "Begin /root-C/ snapshot", "Begin /root-C/ snapshot",
                                         "Begin /root-D/ snapshot", "Begin /root-D/ snapshot", "End"}));
    EXPECT_EQ(RowNames().size(), 4);
    // One Close for each drive and expression pair.
    EXPECT_EQ(snapshot.Calls.count(QStringLiteral("Close")), 4);
}

// Without RegExDrives the letters come from the source, which is asked with the DrivesAB setting;
// Q maps to an empty root.
TEST_F(SearchRunFixture, PathExpressionsWithoutDrivesTakeTheDriveLetters) {
    TFakeSnapshot snapshot;
    Run.SetVolumeSnapshotSearch(&snapshot);
    Settings.SearchPathIsRegEx = true;
    Settings.SearchPath = QStringList{QStringLiteral("x")};
    Settings.DrivesAB = true;
    bool askedWithAB = false;
    Run.SetDriveSource(
        [&](bool ab) {
            askedWithAB = ab;
            return QStringLiteral("CQE");
        },
        [](QChar letter) { return letter == u'Q' ? QString() : QStringLiteral("/%1/").arg(letter); });
    EXPECT_TRUE(Run.RunSearch(false));
    EXPECT_TRUE(askedWithAB);
    // A letter that names no drive is passed over.
    EXPECT_EQ(snapshot.Calls.filter(QStringLiteral("Open")), (QStringList{"Open /C/", "Open /E/"}));
}

// An abort inside the first scan ends the whole double loop, so C with "a" is the only open.
TEST_F(SearchRunFixture, PathExpressionsStopAtAnAbort) {
    TFakeSnapshot snapshot;
    Run.SetVolumeSnapshotSearch(&snapshot);
    Settings.SearchPathIsRegEx = true;
    Settings.SearchPath = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    Settings.RegExDrives = QStringLiteral("CD");
    // Returns no letters, so every opened drive comes from RegExDrives.
    Run.SetDriveSource([](bool) { return QString(); }, [](QChar l) { return QStringLiteral("/%1/").arg(l); });
    snapshot.Scan = [&](const QString&) { Run.Abort(); };
    Run.RunSearch(false);
    EXPECT_EQ(snapshot.Calls.filter(QStringLiteral("Open")), QStringList{"Open /C/"});
    EXPECT_EQ(Post.Calls, 0);
}

// Calls SearchOnePath directly and covers four outcomes of the snapshot route.
TEST_F(SearchRunFixture, SnapshotRouteAndItsFallBackToTheWalk) {
    Tree.CreateFile(QStringLiteral("a.txt"));
    TFakeSnapshot snapshot;
    Run.SetVolumeSnapshotSearch(&snapshot);

    // Opened and taken: the snapshot is walked, not the folders.
    EXPECT_TRUE(Run.SearchOnePath(Tree.Root(), false));
    EXPECT_EQ(snapshot.Calls, (QStringList{"Open " + Tree.Root(), "Update", "Scan " + Tree.Root(), "Close"}));
    // The fake's Scan is unset, so nothing reaches the list.
    EXPECT_EQ(List.RowCount(), 0);

    // A snapshot that fails to update counts as not searched.
    snapshot.Calls.clear();
    snapshot.UpdateResult = false;
    // When Update fails there is no Scan, but Close still follows.
    EXPECT_FALSE(Run.SearchOnePath(Tree.Root(), false));
    EXPECT_EQ(snapshot.Calls, (QStringList{"Open " + Tree.Root(), "Update", "Close"}));

    // A volume that does not open is walked folder by folder, quietly.
    snapshot.Calls.clear();
    snapshot.OpenResult = false;
    Script.Calls.clear();
    // When Open fails, the folder walk takes over and its Begin reports "walk".
    EXPECT_TRUE(Run.SearchOnePath(Tree.Root(), false));
    EXPECT_EQ(snapshot.Calls, (QStringList{"Open " + Tree.Root(), "Close"}));
    EXPECT_EQ(Script.Calls, QStringList{"Begin " + Tree.Root() + " walk"});
    EXPECT_EQ(List.RowCount(), 1);

    // The slow search never asks for a snapshot.
    snapshot.Calls.clear();
    EXPECT_TRUE(Run.SearchOnePath(Tree.Root(), true));
    // Close is still called even though nothing was opened.
    EXPECT_EQ(snapshot.Calls, QStringList{"Close"});
}

// Without SetVolumeSnapshotSearch, false still walks.
TEST_F(SearchRunFixture, WithoutVolumeLibraryEveryPathIsWalked) {
    Tree.CreateFile(QStringLiteral("a.txt"));
    EXPECT_TRUE(Run.RunSearch(false));
    EXPECT_EQ(RowNames(), QStringList{"a.txt"});
    // Index 1 because Prepare comes first.
    EXPECT_EQ(Script.Calls[1], "Begin " + Tree.Root() + " walk");
}

// OnOpen changes the filename filter mid-search; SearchOnePath must put back the value it started
// with and clear its "Updating display..." status.
TEST_F(SearchRunFixture, SearchOnePathRestoresTheNameFilterAndStatus) {
    Settings.FilenameFilter = QStringLiteral("*.txt");
    TFakeSnapshot snapshot;
    snapshot.OnOpen = [&](const QString&) { Settings.FilenameFilter = QStringLiteral("changed"); };
    Run.SetVolumeSnapshotSearch(&snapshot);
    Run.SearchOnePath(Tree.Root(), false);
    EXPECT_EQ(Settings.FilenameFilter, QStringLiteral("*.txt"));
    EXPECT_TRUE(Sink.Statuses.contains(QStringLiteral("Updating display...")));
    EXPECT_EQ(Sink.LastStatus(), QString());
    EXPECT_FALSE(List.InBulkUpdate());
}

// A duplicate search re-sorts by hash, ascending, only when the hash column is visible; otherwise
// the user's descending size sort stays.
TEST_F(SearchRunFixture, DuplicatesSearchSortsByHashWhenTheColumnIsShown) {
    Settings.OnlyDupes = true;
    List.SetResultSort(RC_Size, Qt::DescendingOrder);
    List.SetColumnVisible(RC_Hash, false);
    Run.RunSearch(true);
    EXPECT_EQ(List.SortColumn(), RC_Size);
    List.SetColumnVisible(RC_Hash, true);
    Run.RunSearch(true);
    EXPECT_EQ(List.SortColumn(), RC_Hash);
    EXPECT_EQ(List.SortDirection(), Qt::AscendingOrder);
}

// ResetStatus clears the text, the position and the estimates but keeps the progress range; the
// flag checks follow.
TEST_F(SearchRunFixture, ResetStatusAndAbortFlags) {
    Run.SetEstStartTime(45000);
    Run.SetEstPosition(7);
    Run.SetSimpleText(QStringLiteral("x"));
    Sink.SetStatusText(QStringLiteral("status"));
    Sink.SetProgressRange(0, 1000);
    Sink.SetProgressPosition(5);
    Run.ResetStatus();
    EXPECT_EQ(Sink.LastStatus(), QString());
    EXPECT_EQ(Sink.ProgressPosition(), 0);
    EXPECT_EQ(Sink.ProgressMax(), 1000); // the range stays
    // The estimate start resets to 1.0, not to zero.
    EXPECT_EQ(Run.EstStartTime(), 1.0);
    EXPECT_EQ(Run.EstPosition(), 0u);
    EXPECT_TRUE(Run.SimpleText().isEmpty());

    EXPECT_FALSE(Run.IsAborted());
    // IsAborted also reports the script's flag, while IsScriptAborted reports only that one.
    Script.Aborted = true;
    EXPECT_TRUE(Run.IsAborted());
    EXPECT_TRUE(Run.IsScriptAborted());
    Script.Aborted = false;
    Run.Abort();
    EXPECT_TRUE(Run.IsAborted());
    EXPECT_FALSE(Run.IsScriptAborted());
}

TEST_F(SearchRunFixture, AnAbortAnsweredByThePumpIsTheUsers) {
    // The walk pumps every 101st entry, the chain every 5000th: either way
    // the answer stops the walk at the next entry.
    const struct {
        const char* Name;
        int Files;
        int AnswerAtPump; // the pump that answers yes (counted from the run's own first)
        int Rows;
    } cases[] = {
        {"the run's first pump", 3, 1, 0},
        {"the walk's pump", 300, 3, 101},
        {"the chain's pump", 5100, 52, 5000}, // after 49 of the walk's
    };
    // Traced: case two answers at pump 3 and keeps 101 rows, so the walk's first pump, at entry
    // 101, is the third. Case three: 49 walk pumps fall at entries 101 to 4949, so 2 + 49 + 1 = 52
    // is the chain's pump at entry 5000.
    for (const auto& c : cases) {
        // A fresh tree per case; names are padded to five digits because 5100 files need more than
        // four.
        TTempTree tree;
        for (int i = 0; i < c.Files; ++i)
            tree.CreateFile(QStringLiteral("f%1").arg(i, 5, 10, QLatin1Char('0')));
        Settings.SearchPath = QStringList{tree.Root()};
        Settings.IgnoreFolders = true;
        // Restart the pump count so AnswerAtPump counts from this run.
        Sink.Pumps = 0;
        Sink.AbortAtPump = [&] { return Sink.Pumps == c.AnswerAtPump; };
        Run.RunSearch(true);
        EXPECT_EQ(List.RowCount(), c.Rows) << c.Name;
        EXPECT_TRUE(Run.IsAborted()) << c.Name;
        EXPECT_FALSE(Run.IsScriptAborted()) << c.Name;
        // Sink records build up over the cases; back() is this run's end hint.
        EXPECT_EQ(Sink.Hints.back().Text, SUserAborted) << c.Name;
        EXPECT_EQ(Post.Calls, 0) << c.Name;
    }
}

// RunAbortablePass clears both flags at its start, shows the Abort button and refuses nested work.
// On return or throw it resets the status and the user's flag.
TEST_F(SearchRunFixture, AbortablePassesShareTheBusyTestAndTheAbortFlags) {
    // Both flags are set beforehand to show that the pass clears them.
    Run.Abort();
    Script.Aborted = true;
    bool ranClear = false;
    TBusyState stateInside = TBusyState::Idle;
    EXPECT_TRUE(Run.RunAbortablePass([&] {
        // In the fake the script's flag is cleared by Prepare, the only script call the pass
        // makes.
        ranClear = !Run.IsAborted();
        stateInside = Sink.BusyState();
        EXPECT_TRUE(Run.IsBusy());
        // Neither a search nor another pass starts meanwhile.
        EXPECT_FALSE(Run.RunSearch(true));
        // The nested pass's body must never run.
        EXPECT_FALSE(Run.RunAbortablePass([] { ADD_FAILURE() << "nested pass ran"; }));
        Sink.SetStatusText(QStringLiteral("Calculating hash values..."));
        Sink.SetProgressRange(0, 10);
        Sink.SetProgressPosition(4);
        // An abort inside the pass, which the pass clears again on its way out.
        Run.Abort();
    }));
    EXPECT_TRUE(ranClear);
    EXPECT_EQ(stateInside, TBusyState::Abortable);
    // Afterwards: status reset, the user's flag cleared, the Abort button gone.
    EXPECT_EQ(Sink.BusyState(), TBusyState::Idle);
    EXPECT_EQ(Sink.StatusText(), QString());
    EXPECT_EQ(Sink.ProgressPosition(), 0);
    EXPECT_FALSE(Run.IsAborted());
    EXPECT_FALSE(Run.IsBusy());
    EXPECT_EQ(Script.Calls, QStringList{"Prepare"});

    // A failing pass ends the same way and its error reaches the caller.
    EXPECT_THROW(Run.RunAbortablePass([&] {
        Run.Abort();
        Sink.SetStatusText(QStringLiteral("x"));
        throw std::runtime_error("broken");
    }),
                 std::runtime_error);
    EXPECT_EQ(Sink.BusyState(), TBusyState::Idle);
    EXPECT_EQ(Sink.StatusText(), QString());
    EXPECT_FALSE(Run.IsAborted());

    // The pump records an abort for the pass too.
    Sink.AbortAtPump = [] { return true; };
    // Run.ProcessMessages passes on the sink's answer; the flag it sets is cleared when the pass
    // ends.
    EXPECT_TRUE(Run.RunAbortablePass([&] { EXPECT_TRUE(Run.ProcessMessages()); }));
    EXPECT_FALSE(Run.IsAborted());
}

// A describer whose sentence the test sets and whose calls it counts.
class TFakeDescriber : public TSearchDescriber {
public:
    QString Sentence;
    int Calls = 0;
    QString DescribeSearch() override {
        ++Calls;
        return Sentence;
    }
};

// The panel: the caption is "Searching " plus the sentence, and the hint is the same text wrapped
// into CRLF lines of at most 90 characters.
TEST_F(SearchRunFixture, DescriptionPanel) {
    TFakeDescriber describer;
    describer.Sentence =
        QStringLiteral("for files named \"*.txt\", in /home/user/Documents/Projects/Alpha/, "
                       "/home/user/Documents/Projects/Beta/, larger than 10 KB, modified after 01/02/2024");
    Run.SetSearchDescriber(&describer);
    Run.DescribeSearchPanel(true);
    EXPECT_EQ(Sink.DescriptionCaption, "Searching " + describer.Sentence);
    const QStringList lines = Sink.DescriptionHint.split(QStringLiteral("\r\n"));
    EXPECT_GT(lines.size(), 1);
    for (const QString& line : lines)
        EXPECT_LE(line.size(), 90) << line.toStdString();
    // Spaces are removed on both sides, so the joined lines equal the caption whether the wrap
    // dropped or kept a space.
    EXPECT_EQ(lines.join(QString()).remove(u' '), Sink.DescriptionCaption.remove(u' '));

    describer.Sentence = QStringLiteral("changed");
    Run.DescribeSearchPanel(false);
    // false builds the past-tense caption from the sentence taken before; the describer is not
    // asked again, so "changed" never shows.
    EXPECT_EQ(describer.Calls, 1);
    EXPECT_TRUE(Sink.DescriptionCaption.startsWith(QStringLiteral("Searched for files named")));
}

// Two searches refused at the start must leave the last good run's caption, hint, rows and
// summary.
TEST_F(SearchRunFixture, ASearchThatDoesNotStartLeavesTheLastRunsDescriptionRowsAndSummary) {
    Tree.CreateFile(QStringLiteral("a.txt"), "needle");
    Tree.CreateFile(QStringLiteral("b.txt"), "needle");
    TFakeDescriber describer;
    Run.SetSearchDescriber(&describer);
    describer.Sentence = QStringLiteral("containing \"needle\"");
    Settings.SearchString = QStringLiteral("needle");
    Settings.IgnoreFolders = true;
    // Described with true before the run and false after, as a caller would.
    Run.DescribeSearchPanel(true);
    ASSERT_TRUE(Run.RunSearch(true));
    Run.DescribeSearchPanel(false);
    const QString caption = Sink.DescriptionCaption;
    const QString hint = Sink.DescriptionHint;
    // Kept to check that a refused run writes no new summary.
    const QString summary = Run.Summary();
    ASSERT_EQ(List.RowCount(), 2);
    ASSERT_TRUE(caption.startsWith(QStringLiteral("Searched containing"))) << caption.toStdString();

    const struct {
        const char* Name;
        std::function<void()> Spoil;
    } cases[] = {
        {"an invalid expression",
         [&] {
             // An unbalanced parenthesis makes the expression invalid.
             Settings.IsRegEx = true;
             Settings.SearchString = QStringLiteral("ne(edle");
         }},
        {"no search path", [&] { Settings.SearchPath.clear(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Spoil();
        describer.Sentence = QStringLiteral("the new search");
        // This new sentence would show if the refused run were described.
        Run.DescribeSearchPanel(true);
        EXPECT_FALSE(Run.RunSearch(true));
        Run.DescribeSearchPanel(false);
        EXPECT_EQ(Sink.DescriptionCaption, caption);
        EXPECT_EQ(Sink.DescriptionHint, hint);
        EXPECT_EQ(List.RowCount(), 2);
        EXPECT_EQ(Run.Summary(), summary);
        EXPECT_EQ(Sink.LastStatus(), summary);
        // Restore the settings for the next case and for the final run.
        Settings.SearchPath = QStringList{Tree.Root()};
        Settings.IsRegEx = false;
        Settings.SearchString = QStringLiteral("needle");
    }
    // The next run that starts describes itself again.
    describer.Sentence = QStringLiteral("again");
    Run.DescribeSearchPanel(true);
    ASSERT_TRUE(Run.RunSearch(true));
    Run.DescribeSearchPanel(false);
    // Only a run that starts lets the sentence asked for at its true call reach the caption.
    EXPECT_EQ(Sink.DescriptionCaption, QStringLiteral("Searched again"));
}

// Folders below a search path that cannot be read are counted in the summary
// and the end hint, never with a box each (run as a user whom permissions bind).
TEST(SearchRunUnreadable, FoldersPassedOverAreNamedAndCounted) {
    // Needs a user whom permissions bind; otherwise the test is skipped.
    if (!CanBecomeUnprivileged())
        GTEST_SKIP() << "no user whom permissions bind";
    struct TCase {
        const char* Name;
        QStringList Locked;
    };
    const TCase cases[] = {
        {"one", {QStringLiteral("secret")}},
        {"three", {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempTree tree;
        tree.CreateFile(QStringLiteral("open.txt"));
        for (const QString& locked : c.Locked) {
            tree.CreateFile(locked + QStringLiteral("/hidden.txt"));
            // No permissions at all on each locked folder.
            QFile::setPermissions(tree.Path(locked), QFileDevice::Permissions());
        }
        // The root must stay readable and enterable by others, since the child runs as another
        // user.
        QFile::setPermissions(tree.Root(), QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                               QFileDevice::ExeOther | QFileDevice::WriteOwner);
        // The child drops privileges, runs a bare search with no script or post filter, and
        // returns four lines: rows, summary, last hint and message count.
        const auto lines = RunInChild([&](QStringList& aLines) {
            if (!BecomeUnprivileged())
                return false;
            TSearchSettings settings;
            TResultRows list;
            TGrepFilename grep(false);
            TFakeProgressSink sink;
            TRunMessages messages;
            TSearchRun run(settings, list, grep, sink);
            run.SetMessageSink(&messages);
            settings.SearchPath = QStringList{tree.Root()};
            settings.IgnoreFolders = true;
            run.RunSearch(true);
            aLines << QString::number(list.RowCount()) << run.Summary()
                   << (sink.Hints.empty() ? QString() : sink.Hints.back().Text)
                   << QString::number(messages.Shown.size());
            return true;
        });
        // Owner access comes back before any ASSERT below can end the case early.
        for (const QString& locked : c.Locked)
            QFile::setPermissions(tree.Path(locked), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ExeOwner);
        ASSERT_TRUE(lines.has_value());
        ASSERT_EQ(lines->size(), 4);
        // Only open.txt: the hidden files lie in locked folders.
        EXPECT_EQ(lines->at(0), QStringLiteral("1"));
        // Names the first locked folder: "secret", or "a" of the three.
        const QString first =
            SFolderUnreadable.arg(tree.Path(c.Locked.first() + u'/'), QStringLiteral("Permission denied"));
        // A single folder is named alone; more are counted, with the first one named.
        const QString note = c.Locked.size() == 1
                                 ? first
                                 : QStringLiteral("%1 folders could not be read, the first: %2")
                                       .arg(c.Locked.size())
                                       .arg(first);
        EXPECT_TRUE(lines->at(1).endsWith(QStringLiteral("; ") + note)) << lines->at(1).toStdString();
        EXPECT_EQ(lines->at(2), note);
        // No box: one notice each, which only a run with no one watching writes out.
        EXPECT_EQ(lines->at(3), QString::number(c.Locked.size()));
    }
}

} // namespace

namespace {

// The walk status carries the rows found so far, and the progress bar has a zero range during the
// walk.
TEST_F(SearchRunFixture, WalkStatusCountsTheRowsFoundSoFarBehindABusyBar) {
    MakeFiles(150);
    Settings.IgnoreFolders = true;
    int rangeDuringWalk = -1;
    Script.Include = [&](const TTreeData&) {
        // Sampled at each Include; the last sample must be zero.
        rangeDuringWalk = Sink.ProgressMax() - Sink.ProgressMin();
        return true;
    };
    Run.RunSearch(true);
    // The 101st entry (in listing order): 100 rows in the list before it.
    const QRegularExpression status(QStringLiteral("^100 items found - ") + QRegularExpression::escape(Tree.Root()) +
                                    QStringLiteral("f[0-9]{4}\\.txt$"));
    EXPECT_EQ(Sink.Statuses.filter(status).size(), 1) << Sink.Statuses.join(u'|').toStdString();
    EXPECT_EQ(rangeDuringWalk, 0); // no known end: the busy form of the bar
}

// A missing path and a file given as a folder are each reported, while the readable root is still
// searched.
TEST_F(SearchRunFixture, MissingOrUnreadablePathsAreReportedAndTheOthersSearched) {
    Tree.CreateFile(QStringLiteral("a.txt"));
    const QString missing = Tree.Root() + QStringLiteral("typo/");
    // The trailing slash makes a.txt a folder path, which fails with "Not a directory".
    const QString file = Tree.Root() + QStringLiteral("a.txt/");
    Settings.SearchPath = QStringList{missing, Tree.Root(), file};
    Settings.IgnoreFolders = true;

    EXPECT_TRUE(Run.RunSearch(true));

    EXPECT_EQ(RowNames(), QStringList{"a.txt"});
    const QString missingText = QStringLiteral("The search path \"%1\" does not exist").arg(missing);
    const QString fileText = QStringLiteral("The search path \"%1\" could not be read: Not a directory").arg(file);
    // One notice each, no failure: the run found what the readable path holds.
    EXPECT_EQ(Messages.Shown, (QStringList{"N " + missingText, "N " + fileText}));
    // PathProblems keeps the same texts without the notice prefix, in path order.
    EXPECT_EQ(Run.PathProblems(), (QStringList{missingText, fileText}));
    // Neither is begun by the script; the summary and the end hint name both.
    EXPECT_EQ(Script.Calls, (QStringList{"Prepare", "Begin " + Tree.Root() + " walk", "End"}));
    EXPECT_TRUE(Sink.LastStatus().endsWith("; " + missingText + "; " + fileText)) << Sink.LastStatus().toStdString();
    // The end hint joins the problems with CRLF.
    EXPECT_EQ(Sink.Hints.back().Text, missingText + "\r\n" + fileText);
    EXPECT_EQ(Sink.Hints.back().Place, THintPlace::ResultList);
}

// With its only path missing, the run fails after Prepare: the path notice, then a failure notice,
// and End without any Begin.
TEST_F(SearchRunFixture, NoReadablePathFailsTheRun) {
    const QString missing = Tree.Root() + QStringLiteral("typo/");
    Settings.SearchPath = QStringList{missing};
    EXPECT_FALSE(Run.RunSearch(true));
    EXPECT_EQ(Messages.Shown, (QStringList{"N " + SSearchPathMissing.arg(missing), "F " + SNoSearchPathReadable}));
    EXPECT_EQ(Script.Calls, (QStringList{"Prepare", "End"}));
}

// Each case holds one invalid expression; the error names it and its offset, and nothing starts.
TEST_F(SearchRunFixture, AnInvalidExpressionStopsTheRunBeforeItStarts) {
    struct TCase {
        const char* Name;
        bool PathRegEx;
        QStringList Paths;
        const char* Contents;
        const char* Expression;
        int Offset;
    };
    const TCase cases[] = {
        {"contents", false, {}, "ab(c", "ab(c", 4},
        {"second path expression", true, {"ok", "x{2,1}"}, "", "x{2,1}", 5},
        {"path expression before valid contents", true, {"[a-"}, "fine", "[a-", 3},
        // Names are matched without UTF mode, where no code unit holds U+1F600.
        {"path expression beyond 16 bits", true, {"a\\x{1f600}"}, "", "a\\x{1f600}", 9},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Messages.Shown.clear();
        Script.Calls.clear();
        // Exactly one row from before in each case.
        List.Clear();
        List.AddRow(std::make_unique<TTreeData>()); // the last search's row
        Settings.SearchPathIsRegEx = c.PathRegEx;
        Settings.SearchPath = c.PathRegEx ? c.Paths : QStringList{Tree.Root()};
        Settings.SearchString = QString::fromUtf8(c.Contents);
        // Contents are treated as an expression in every case; an empty one raises no error, so
        // the path cases fail on their paths alone.
        Settings.IsRegEx = true;
        EXPECT_FALSE(Run.RunSearch(true));
        ASSERT_EQ(Messages.Shown.size(), 1);
        const QString shown = Messages.Shown[0];
        EXPECT_TRUE(shown.startsWith(QStringLiteral("E The regular expression \"%1\" is not valid: ")
                                         .arg(QString::fromUtf8(c.Expression))))
            << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral(" (at offset %1)").arg(c.Offset))) << shown.toStdString();
        // Not even Prepare runs: the check comes before the script.
        EXPECT_TRUE(Script.Calls.isEmpty());
        EXPECT_EQ(List.RowCount(), 1);
        EXPECT_EQ(Post.Calls, 0);
    }
    // Plain text is never an expression.
    Settings.SearchPathIsRegEx = false;
    Settings.SearchPath = QStringList{Tree.Root()};
    Settings.IsRegEx = false;
    Settings.SearchString = QStringLiteral("ab(c");
    Messages.Shown.clear();
    // The same text as a plain search runs without any message.
    EXPECT_TRUE(Run.RunSearch(true));
    EXPECT_TRUE(Messages.Shown.isEmpty());
    // The contents are searched in UTF mode, where code points beyond 16 bits are valid.
    Settings.IsRegEx = true;
    // Contents expressions with code points beyond 16 bits, or with a case-insensitive flag, must
    // compile.
    for (const char* expression : {"[^a.c\\x{1f600}A-Z]", "(?i)stra\xC3\x9F" "e|\\x{1f600}"}) {
        Settings.SearchString = QString::fromUtf8(expression);
        Messages.Shown.clear();
        EXPECT_TRUE(Run.RunSearch(true)) << expression;
        EXPECT_TRUE(Messages.Shown.isEmpty()) << expression;
    }
}

// The user aborts at the third file: the summary and the caption gain "User Aborted: ", and the
// summary is shown once as a notice.
TEST_F(SearchRunFixture, AnAbortedRunSaysSoForAsLongAsItsRowsStay) {
    MakeFiles(10);
    Settings.IgnoreFolders = true;
    Script.Include = [&](const TTreeData&) {
        if (Script.Includes == 3)
            Run.Abort();
        return true;
    };
    Run.DescribeSearchPanel(true);
    Run.RunSearch(true);
    Run.DescribeSearchPanel(false);
    EXPECT_TRUE(Sink.LastStatus().startsWith(QStringLiteral("User Aborted: 3 items found (out of 3 files")))
        << Sink.LastStatus().toStdString();
    EXPECT_TRUE(Sink.DescriptionCaption.startsWith(QStringLiteral("User Aborted: Searched ")))
        << Sink.DescriptionCaption.toStdString();
    // "N" marks a notice, not a failure.
    EXPECT_EQ(Messages.Shown, QStringList{"N " + Sink.LastStatus()});

    // Sorting or another pass leaves the line as it was.
    const QString summary = Sink.LastStatus();
    // ResetStatus leaves the aborted summary in place.
    Run.ResetStatus();
    EXPECT_EQ(Sink.StatusText(), summary);
    EXPECT_TRUE(Run.RunAbortablePass([&] { Sink.SetStatusText(QStringLiteral("Calculating hash values...")); }));
    EXPECT_EQ(Sink.StatusText(), summary);

    // The next search clears it from its start.
    QString statusAtStart;
    // isNull holds only before the first assignment, so only the first Include records; an empty
    // Summary then reads as just "|".
    Script.Include = [&](const TTreeData&) {
        if (statusAtStart.isNull())
            statusAtStart = Run.Summary() + QStringLiteral("|");
        return true;
    };
    Run.RunSearch(true);
    // By the first entry the old summary is already gone.
    EXPECT_EQ(statusAtStart, QStringLiteral("|"));
    EXPECT_TRUE(Sink.LastStatus().startsWith(QStringLiteral("10 items found"))) << Sink.LastStatus().toStdString();
    Run.DescribeSearchPanel(false);
    EXPECT_TRUE(Sink.DescriptionCaption.startsWith(QStringLiteral("Searched ")));
}

// The script's abort has its own prefix; one row, since the entry from the first Include is kept.
TEST_F(SearchRunFixture, AScriptAbortIsNamedInTheSummary) {
    MakeFiles(3);
    Script.Include = [&](const TTreeData&) {
        Script.Aborted = true;
        return true;
    };
    Run.RunSearch(true);
    EXPECT_TRUE(Sink.LastStatus().startsWith(QStringLiteral("Script Aborted: 1 items found")))
        << Sink.LastStatus().toStdString();
}

} // namespace
