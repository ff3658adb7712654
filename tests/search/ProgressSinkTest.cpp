// The progress sink's own bookkeeping and the command-line sink.
#include <cstdio>
#include <memory>

#include <gtest/gtest.h>

#include <QTimer>

#include "SearchFakes.h"
#include "search/ConsoleProgressSink.h"

using namespace trawlex;
using namespace trawlex::test;

namespace {

TEST(ProgressSink, PositionStaysWithinTheRangeAsAProgressBarsDoes) {
    // A Range operation passes both numbers as minimum and maximum. A Position operation uses only
    // the second number. Step takes neither.
    enum TOp { Range, Position, Step };
    const struct {
        const char* Name;
        std::vector<std::tuple<TOp, int, int>> Ops;
        int Min, Max, Position;
    } cases[] = {
        {"defaults", {}, 0, 100, 0},
        {"inside", {{Range, 0, 1000}, {Position, 0, 250}}, 0, 1000, 250},
        {"above the maximum", {{Range, 0, 10}, {Position, 0, 11}}, 0, 10, 10},
        {"below the minimum", {{Range, 5, 10}, {Position, 0, 4}}, 5, 10, 5},
        {"a smaller range pulls the position in", {{Position, 0, 80}, {Range, 0, 50}}, 0, 50, 50},
        {"a range moved above the position", {{Position, 0, 3}, {Range, 7, 9}}, 7, 9, 7},
        {"a backwards range is empty", {{Range, 10, 3}}, 10, 10, 10},
        {"the empty range of a pass that counts first",
         {{Range, 0, 0}, {Position, 0, 0}, {Step, 0, 0}},
         0,
         0,
         0},
        {"steps", {{Range, 0, 2}, {Step, 0, 0}, {Step, 0, 0}}, 0, 2, 2},
        {"a step at the maximum stays", {{Range, 0, 2}, {Position, 0, 2}, {Step, 0, 0}}, 0, 2, 2},
        {"a step at the largest maximum",
         {{Range, 0, INT_MAX}, {Position, 0, INT_MAX}, {Step, 0, 0}},
         0,
         INT_MAX,
         INT_MAX},
    };
    for (const auto& c : cases) {
        TFakeProgressSink sink;
        // Operations run in table order, so the cases where the range moves after the position
        // test clamping when the range changes, not only when the position is set.
        for (const auto& [op, a, b] : c.Ops) {
            if (op == Range)
                sink.SetProgressRange(a, b);
            else if (op == Position)
                sink.SetProgressPosition(b);
            else
                sink.StepProgress();
        }
        EXPECT_EQ(sink.ProgressMin(), c.Min) << c.Name;
        EXPECT_EQ(sink.ProgressMax(), c.Max) << c.Name;
        EXPECT_EQ(sink.ProgressPosition(), c.Position) << c.Name;
        // The report count equals the operation count even when a call changes nothing. A step
        // already at the maximum, or a position clamped back, is still passed on.
        EXPECT_EQ(sink.ProgressReports, int(c.Ops.size())) << c.Name; // every report reaches the driver
    }
}

// Seven states are set, but Abortable and Idle each repeat once, so only five changes reach
// States.
TEST(ProgressSink, BusyStateReportsChangesOnlyAndTellsWhetherAbortIsShown) {
    TFakeProgressSink sink;
    EXPECT_EQ(sink.BusyState(), TBusyState::Idle);
    const struct {
        TBusyState State;
        bool AbortShown;
    } cases[] = {
        {TBusyState::Working, false},  {TBusyState::Abortable, true}, {TBusyState::Abortable, true},
        {TBusyState::Searching, true}, {TBusyState::Locked, false},   {TBusyState::Idle, false},
        {TBusyState::Idle, false},
    };
    for (const auto& c : cases) {
        sink.SetBusyState(c.State);
        EXPECT_EQ(sink.BusyState(), c.State);
        // Only Abortable and Searching report the Abort button as shown.
        EXPECT_EQ(sink.AbortShown(), c.AbortShown) << int(c.State);
    }
    EXPECT_EQ(sink.States,
              (std::vector<TBusyState>{TBusyState::Working, TBusyState::Abortable, TBusyState::Searching,
                                       TBusyState::Locked, TBusyState::Idle}));
}

TEST(ProgressSink, StatusTextIsKeptAndEveryReportPassedOn) {
    TFakeProgressSink sink;
    sink.SetStatusText(QStringLiteral("a"));
    sink.SetStatusText(QStringLiteral("a"));
    sink.SetStatusText(QString());
    // Unlike busy states, status text is recorded on every call, including a repeat and an empty
    // string.
    EXPECT_EQ(sink.Statuses, (QStringList{"a", "a", ""}));
    EXPECT_TRUE(sink.StatusText().isEmpty());
}

// What the command-line sink writes, read back from a temporary file.
class ConsoleSink : public TSearchRunTest {
protected:
    // std::tmpfile may return null, so every test that writes through FOut asserts on it first.
    // The deleter closes the file when the fixture ends.
    ConsoleSink() : FOut(std::tmpfile(), &std::fclose) {}

    QStringList Lines() {
        // Flushing before rewinding makes buffered writes visible to the read that follows.
        std::fflush(FOut.get());
        std::rewind(FOut.get());
        QByteArray bytes;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, FOut.get())) > 0)
            bytes.append(buffer, qsizetype(n));
        // Output ending in a newline splits with one trailing empty element, which is then
        // removed. Empty output leaves an empty list, because the single empty element is the one
        // removed.
        QStringList lines = QString::fromUtf8(bytes).split(u'\n');
        EXPECT_EQ(lines.takeLast(), QString()); // every line ends
        return lines;
    }

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> FOut;
};

TEST_F(ConsoleSink, VerboseWritesOneLinePerStateAndTheHintsAboutTheResult) {
    ASSERT_TRUE(FOut);
    Tree.CreateFile(QStringLiteral("a.txt"));
    TConsoleProgressSink sink(TConsoleProgressSink::TMode::Verbose, FOut.get());
    TSearchRun run(Settings, List, Grep, sink);
    // Settings is changed after the run is built, and the second search's result depends on a
    // later change as well. This only works if the run reads the settings when each search starts.
    Settings.IgnoreFolders = true;

    run.DescribeSearchPanel(true);
    EXPECT_TRUE(run.RunSearch(true));
    Settings.IgnoreFiles = true;
    EXPECT_TRUE(run.RunSearch(true));

    const QStringList lines = Lines();
    // Each run writes four lines. The first run writes Searching, Busy, Done and the right-click
    // hint. The second writes Searching, an unchecked fifth line, Done and the nothing-found hint.
    ASSERT_EQ(lines.size(), 8) << lines.join(u'|').toStdString();
    // No line for the hint about the Abort button: there is no button.
    EXPECT_EQ(lines[0], QStringLiteral("Searching"));
    EXPECT_EQ(lines[1], QStringLiteral("Busy"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Done: 1 items found (out of 1 files and 0 folders) in ")))
        << lines[2].toStdString();
    EXPECT_EQ(lines[3], SRightClickHint);
    EXPECT_EQ(lines[4], QStringLiteral("Searching"));
    EXPECT_TRUE(lines[6].startsWith(QStringLiteral("Done: 0 items found (out of 1 files and 0 folders)")));
    EXPECT_EQ(lines[7], SNothingFoundHint);
}

TEST_F(ConsoleSink, QuietWritesNothingAndNeitherSinkAnswersAbort) {
    ASSERT_TRUE(FOut);
    Tree.CreateFile(QStringLiteral("a.txt"));
    TConsoleProgressSink sink(TConsoleProgressSink::TMode::Quiet, FOut.get());
    TSearchRun run(Settings, List, Grep, sink);
    EXPECT_TRUE(run.RunSearch(true));
    EXPECT_EQ(List.RowCount(), 1);
    EXPECT_TRUE(Lines().isEmpty());
    // A false result for both modes means neither console sink ever asks the search to abort.
    EXPECT_FALSE(sink.ProcessMessages());
    TConsoleProgressSink verbose(TConsoleProgressSink::TMode::Verbose, FOut.get());
    EXPECT_FALSE(verbose.ProcessMessages());
}

TEST_F(ConsoleSink, EachReportIsOneLine) {
    ASSERT_TRUE(FOut);
    TConsoleProgressSink sink(TConsoleProgressSink::TMode::Verbose, FOut.get());
    // CR LF, a lone LF and a lone CR each become " - ", so the hint stays on one line.
    sink.ShowHint(QStringLiteral("two\r\nlines\nand\rmore"), THintPlace::ResultList, 1500);
    sink.SetBusyState(TBusyState::Abortable);
    sink.SetStatusText(QStringLiteral("Calculating hash values...\r\n42 MB per second"));
    sink.SetBusyState(TBusyState::Idle);
    // Abortable is written as "Busy (abortable)", and going Idle writes "Done: " followed by the
    // current status text.
    EXPECT_EQ(Lines(), (QStringList{"two - lines - and - more", "Busy (abortable)",
                                    "Done: Calculating hash values... - 42 MB per second"}));
}

TEST_F(ConsoleSink, ThePumpLetsQueuedEventsRun) {
    // This test writes nothing, so the default-constructed sink does not use FOut.
    TConsoleProgressSink sink;
    bool fired = false;
    // A zero-delay single shot is only queued, so fired turns true only if ProcessMessages runs
    // pending events.
    QTimer::singleShot(0, [&] { fired = true; });
    sink.ProcessMessages();
    EXPECT_TRUE(fired);
}

} // namespace
