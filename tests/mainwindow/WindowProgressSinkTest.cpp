// The main window's progress sink over real widgets: where hints go, how the
// busy states show, the status and progress, the Abort button as the pump's
// answer, and a whole search run shown through it.
#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

#include "common/Printers.h"
#include "core/Messages.h"
#include "mainwindow/WindowProgressSink.h"
#include "search/SearchFakes.h"

namespace trawlex {
namespace {

TEST(HintTopLeft, ByTheAbortButtonAndOverTheMiddleOfTheList) {
    const struct {
        const char* Name;
        THintPlace Place;
        QRect Control;
        QSize Hint;
        QPoint Expected;
    } cases[] = {
        {"one button size up and left", THintPlace::AbortButton, {100, 200, 80, 30}, {50, 21}, {20, 170}},
        {"the hint's size plays no part", THintPlace::AbortButton, {100, 200, 80, 30}, {500, 90}, {20, 170}},
        {"a button near the screen's corner",
         THintPlace::AbortButton,
         {30, 10, 80, 30},
         {50, 21},
         {-50, -20}},
        {"centred across, top at half height",
         THintPlace::ResultList,
         {10, 20, 301, 201},
         {50, 21},
         {135, 120}},
        {"odd hint width: halves toward zero",
         THintPlace::ResultList,
         {10, 20, 301, 201},
         {51, 21},
         {135, 120}},
        {"a hint wider than the list", THintPlace::ResultList, {10, 20, 100, 40}, {300, 21}, {-90, 40}},
        {"a list on a monitor left of the first",
         THintPlace::ResultList,
         {-1000, 0, 301, 201},
         {50, 21},
         {-875, 100}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HintTopLeft(c.Place, c.Control, c.Hint), c.Expected) << c.Name;
}

// A main window made of the controls the sink drives, at fixed places, and
// the search run's stand-ins over a temporary tree.
class WindowSink : public test::TSearchRunTest {
protected:
    WindowSink() {
        FWindow.setGeometry(120, 90, 700, 500);
        FList = new QTreeView(&FWindow);
        FList->setGeometry(10, 20, 301, 201);
        FAbort = new QPushButton(QStringLiteral("&Abort"), &FWindow);
        FAbort->setGeometry(400, 300, 80, 30);
        FProgress = new QProgressBar(&FWindow);
        FProgress->setGeometry(10, 300, 300, 20);
        FStatusBar = new QStatusBar(&FWindow);
        FStatusBar->setGeometry(0, 470, 700, 30);
        FDescription = new QLabel(&FWindow);
        FDescription->setGeometry(10, 240, 600, 20);
        FSink = std::make_unique<TWindowProgressSink>(
            TProgressWidgets{FStatusBar, FProgress, FAbort, FList, FDescription});
        FWindow.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&FWindow));
    }

    ~WindowSink() override {
        FSink.reset();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr); // the sink leaves no busy cursor behind
    }

    static Qt::CursorShape CursorShape() {
        const QCursor* cursor = QApplication::overrideCursor();
        return cursor ? cursor->shape() : Qt::ArrowCursor;
    }

    QWidget FWindow;
    QTreeView* FList;
    QPushButton* FAbort;
    QProgressBar* FProgress;
    QStatusBar* FStatusBar;
    QLabel* FDescription;
    std::unique_ptr<TWindowProgressSink> FSink;
};

TEST_F(WindowSink, HintsArePlacedByTheirControlsAndHiddenByTheTimer) {
    FSink->SetBusyState(TBusyState::Searching);
    THintWindow& hint = FSink->HintWindow();
    QTimer& timer = FSink->HideHintTimer();

    FSink->ShowHint(QStringLiteral("You can click the Abort button to abort the scan"),
                    THintPlace::AbortButton, 0);
    ASSERT_TRUE(hint.isVisible());
    EXPECT_EQ(hint.Text(), QStringLiteral("You can click the Abort button to abort the scan"));
    const QPoint button = FAbort->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(hint.geometry().topLeft(), button - QPoint(80, 30));
    EXPECT_EQ(hint.size(), hint.HintSize(hint.Text(), FAbort->screen()->geometry().width()));
    EXPECT_FALSE(timer.isActive()); // it stays

    FSink->ShowHint(QStringLiteral("Right-click for options"), THintPlace::ResultList, 1500);
    ASSERT_TRUE(hint.isVisible());
    const QPoint list = FList->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(hint.geometry().topLeft(), list + QPoint(150 - hint.width() / 2, 100));
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 1500);
    EXPECT_TRUE(timer.isSingleShot());

    // When it fires the hint goes.
    QMetaObject::invokeMethod(&timer, "timeout");
    EXPECT_FALSE(hint.isVisible());

    // A hint that stays stops the timer of the one before.
    FSink->ShowHint(QStringLiteral("No files were found matching the search criteria"),
                    THintPlace::ResultList, 2500);
    EXPECT_EQ(timer.interval(), 2500);
    FSink->ShowHint(QStringLiteral("You can click the Abort button to abort the scan"),
                    THintPlace::AbortButton, 0);
    EXPECT_FALSE(timer.isActive());
    EXPECT_TRUE(hint.isVisible());
    FSink->HideHint();
    EXPECT_FALSE(hint.isVisible());
    EXPECT_FALSE(timer.isActive());
    FSink->SetBusyState(TBusyState::Idle);
}

TEST(WindowSinkLayout, AHintByAnAbortButtonJustShownInALayout) {
    // The button appears at the right of a laid-out bar; the hint must use
    // where it lands, not where it was while hidden.
    QWidget window;
    window.setGeometry(20, 100, 440, 200); // the hint fits on the screen
    auto* layout = new QVBoxLayout(&window);
    auto* list = new QTreeView(&window);
    layout->addWidget(list, 1);
    auto* bar = new QHBoxLayout;
    layout->addLayout(bar);
    auto* progress = new QProgressBar(&window);
    bar->addWidget(progress, 1);
    auto* abort = new QPushButton(QStringLiteral("&Abort"), &window);
    bar->addWidget(abort);
    auto* statusBar = new QStatusBar(&window);
    layout->addWidget(statusBar);
    TWindowProgressSink sink(TProgressWidgets{statusBar, progress, abort, list, nullptr});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    sink.SetBusyState(TBusyState::Searching);
    sink.ShowHint(SScanAbortHint, THintPlace::AbortButton, 0);
    QCoreApplication::processEvents(); // whatever layout work was left
    const QRect button = ScreenRect(*abort);
    EXPECT_GT(abort->x(), 300);
    EXPECT_EQ(sink.HintWindow().pos(), button.topLeft() - QPoint(button.width(), button.height()));
    sink.SetBusyState(TBusyState::Idle);
    sink.HideHint();
}

TEST(WindowSinkLayout, AHintByAControlAtTheScreensEdgeStaysOnTheScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* list = new QTreeView(&window);
    layout->addWidget(list, 1);
    auto* bar = new QHBoxLayout;
    layout->addLayout(bar);
    bar->addStretch(1);
    auto* abort = new QPushButton(QStringLiteral("&Abort"), &window);
    bar->addWidget(abort);
    TWindowProgressSink sink(TProgressWidgets{nullptr, nullptr, abort, list, nullptr});
    // Right at the screen's bottom-right corner: the hint's own place would
    // run off the right edge.
    window.setGeometry(area.right() - 100, area.bottom() - 150, 100, 150);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    sink.ShowHint(SScanAbortHint, THintPlace::AbortButton, 0);
    const QRect hint = sink.HintWindow().geometry();
    EXPECT_TRUE(area.contains(hint)) << hint.x() << "," << hint.y() << " " << hint.width() << "x"
                                     << hint.height();
    EXPECT_LT(hint.top(), ScreenRect(*abort).top()); // still above its button
    sink.HideHint();
}

TEST_F(WindowSink, HintSizeIsOneLineUntilTheScreensWidth) {
    THintWindow& hint = FSink->HintWindow();
    const QFontMetrics metrics = hint.fontMetrics();
    const int screenWidth = 800;

    const QSize shortSize = hint.HintSize(QStringLiteral("User Aborted"), screenWidth);
    const QSize longerSize = hint.HintSize(QStringLiteral("User Aborted, User Aborted"), screenWidth);
    EXPECT_GT(shortSize.width(), metrics.horizontalAdvance(QStringLiteral("User Aborted")));
    EXPECT_GT(longerSize.width(), shortSize.width());
    EXPECT_EQ(longerSize.height(), shortSize.height());
    EXPECT_LT(shortSize.height(), 2 * metrics.height());

    QString words;
    for (int i = 0; i < 200; ++i)
        words += QStringLiteral("word ");
    const QSize wrapped = hint.HintSize(words, screenWidth);
    EXPECT_LE(wrapped.width(), screenWidth);
    EXPECT_GT(wrapped.width(), screenWidth / 2);
    EXPECT_GE(wrapped.height(), 3 * metrics.height());
    // At that size the text, as painted, fits inside the frame and margins.
    hint.ShowAt(words, QRect(QPoint(0, 0), wrapped));
    const QRect inside = hint.contentsRect().adjusted(2, 2, -2, -2);
    const QRect painted =
        metrics.boundingRect(inside, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, hint.Text());
    EXPECT_TRUE(inside.contains(painted)) << painted.height() << " in " << inside.height();
    EXPECT_GE(painted.height(), inside.height() - metrics.height()); // no room wasted below
    hint.hide();

    EXPECT_GT(hint.HintSize(QString(), screenWidth).height(), 0);
}

TEST_F(WindowSink, EachBusyStateShowsAsTheWindowsControls) {
    const struct {
        TBusyState State;
        bool Abort, Progress, ListEnabled;
        Qt::CursorShape Cursor;
    } cases[] = {
        {TBusyState::Searching, true, true, false, Qt::WaitCursor},
        {TBusyState::Working, false, false, true, Qt::WaitCursor},
        {TBusyState::Idle, false, false, true, Qt::ArrowCursor},
        {TBusyState::Abortable, true, false, true, Qt::WaitCursor},
        {TBusyState::Locked, false, false, false, Qt::WaitCursor},
        {TBusyState::Idle, false, false, true, Qt::ArrowCursor},
    };
    EXPECT_FALSE(FAbort->isVisible());
    EXPECT_FALSE(FProgress->isVisible());
    for (const auto& c : cases) {
        FSink->SetBusyState(c.State);
        EXPECT_EQ(FAbort->isVisible(), c.Abort) << int(c.State);
        EXPECT_EQ(FProgress->isVisible(), c.Progress) << int(c.State);
        EXPECT_EQ(FList->isEnabled(), c.ListEnabled) << int(c.State);
        EXPECT_EQ(CursorShape(), c.Cursor) << int(c.State);
    }
    // Busy to busy keeps one busy cursor, so one restore ends it.
    FSink->SetBusyState(TBusyState::Searching);
    FSink->SetBusyState(TBusyState::Working);
    FSink->SetBusyState(TBusyState::Idle);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(WindowSink, StatusProgressAndDescription) {
    FSink->SetStatusText(QStringLiteral("Filtering: <b>/home/a.txt</b>..."));
    ASSERT_NE(FSink->StatusLabel(), nullptr);
    EXPECT_EQ(FSink->StatusLabel()->text(), QStringLiteral("Filtering: <b>/home/a.txt</b>..."));
    EXPECT_EQ(FSink->StatusLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(FSink->StatusLabel()->parentWidget(), FStatusBar);

    FSink->SetProgressRange(0, 1000);
    FSink->SetProgressPosition(250);
    EXPECT_EQ(FProgress->maximum(), 1000);
    EXPECT_EQ(FProgress->value(), 250);
    FSink->SetProgressPosition(5000); // beyond the end: the bar is full
    EXPECT_EQ(FProgress->value(), 1000);
    FSink->SetProgressRange(0, 0);
    FSink->StepProgress();
    EXPECT_EQ(FProgress->maximum(), 0);
    EXPECT_EQ(FProgress->value(), 0);

    FSink->SetDescription(QStringLiteral("Searching for files named \"*.txt\""),
                          QStringLiteral("Searching for files\r\nnamed \"*.txt\""));
    EXPECT_EQ(FDescription->text(), QStringLiteral("Searching for files named \"*.txt\""));
    EXPECT_EQ(FDescription->toolTip(), QStringLiteral("Searching for files\r\nnamed \"*.txt\""));
}

TEST_F(WindowSink, TheAbortButtonIsThePumpsAnswer) {
    FSink->SetBusyState(TBusyState::Searching);
    EXPECT_FALSE(FSink->ProcessMessages());
    // A click waiting in the queue is served by the pump, which answers it once.
    QMetaObject::invokeMethod(FAbort, "click", Qt::QueuedConnection);
    EXPECT_TRUE(FSink->ProcessMessages());
    EXPECT_FALSE(FSink->ProcessMessages());
    QTest::mouseClick(FAbort, Qt::LeftButton);
    EXPECT_TRUE(FSink->ProcessMessages());

    // A click left over when the job ends does not abort the next one.
    FAbort->click();
    FSink->SetBusyState(TBusyState::Idle);
    FSink->SetBusyState(TBusyState::Abortable);
    EXPECT_FALSE(FSink->ProcessMessages());
    FSink->SetBusyState(TBusyState::Idle);
}

TEST_F(WindowSink, WhileBusyTheScreenFollowsAtMostTwentyTimesASecond) {
    FSink->SetBusyState(TBusyState::Searching);
    FSink->SetProgressRange(0, 100000);
    QElapsedTimer elapsed;
    elapsed.start();
    const int before = FSink->ScreenUpdates();
    for (int i = 1; i <= 20000; ++i) {
        FSink->SetStatusText(QStringLiteral("Searching /home/a/file%1.txt...").arg(i));
        FSink->SetProgressPosition(i);
        EXPECT_FALSE(FSink->ProcessMessages()); // the pump runs at every report
    }
    const qint64 ms = elapsed.elapsed();
    EXPECT_LE(FSink->ScreenUpdates() - before, ms / ScreenUpdateMs + 2) << ms << " ms";
    // The last report reaches the screen within the interval, without another one.
    const QString last = QStringLiteral("Searching /home/a/file20000.txt...");
    ASSERT_TRUE(QTest::qWaitFor([&] { return FSink->StatusLabel()->text() == last && FProgress->value() == 20000; }, 5000))
        << FSink->StatusLabel()->text().toStdString() << " at " << FProgress->value();

    // An Abort click is seen by the very next pump.
    FAbort->click();
    EXPECT_TRUE(FSink->ProcessMessages());

    // The end shows at once: the summary set while sorting, then idle.
    FSink->SetBusyState(TBusyState::Working);
    FSink->SetStatusText(QStringLiteral("Sorting 5 items..."));
    FSink->SetStatusText(QStringLiteral("5 items found"));
    FSink->SetBusyState(TBusyState::Idle);
    EXPECT_EQ(FSink->StatusLabel()->text(), QStringLiteral("5 items found"));
    // Idle reports (the user's own actions) show at once too.
    FSink->SetStatusText(QStringLiteral("Searching for ab"));
    EXPECT_EQ(FSink->StatusLabel()->text(), QStringLiteral("Searching for ab"));
}

// Counts the paints of a widget.
class TPaintCounter : public QObject {
public:
    explicit TPaintCounter(QWidget* aWidget) { aWidget->installEventFilter(this); }
    int Paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* aEvent) override {
        if (aEvent->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
};

// The style animates a busy bar at its own frame rate: the main window's bar
// shows the frames at most twenty times a second and keeps moving, where a
// plain bar repaints at every frame.
TEST(ProgressBar, ABusyBarMovesAtMostTwentyTimesASecond) {
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    ASSERT_TRUE(fusion);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* ours = new TProgressBar(&window);
    auto* plain = new QProgressBar(&window);
    for (QProgressBar* bar : {static_cast<QProgressBar*>(ours), plain}) {
        bar->setStyle(fusion.get());
        bar->setRange(0, 0);
        layout->addWidget(bar);
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(100);
    const TPaintCounter oursPainted(ours);
    const TPaintCounter plainPainted(plain);
    QElapsedTimer elapsed;
    elapsed.start();
    QTest::qWait(600);
    const qint64 ms = elapsed.elapsed();
    EXPECT_LE(oursPainted.Paints, ms / ScreenUpdateMs + 2) << ms << " ms";
    EXPECT_GE(oursPainted.Paints, 3) << "the busy bar stopped moving";
    // The plain bar shows what the style asks for: more frames than that.
    EXPECT_GT(plainPainted.Paints, oursPainted.Paints);

    // A bar that shows progress paints when its value changes, not by frames.
    ours->setRange(0, 10);
    QTest::qWait(50);
    const int before = oursPainted.Paints;
    ours->setValue(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return oursPainted.Paints > before; }, 5000));
    window.hide();
}

// Counts the screen updates of a window: each is one paint of what changed
// in it and one hand-over to the display.
class TWindowUpdateCounter : public QObject {
public:
    explicit TWindowUpdateCounter(QWidget* aWindow) { aWindow->installEventFilter(this); }
    int Updates = 0;

protected:
    bool eventFilter(QObject*, QEvent* aEvent) override {
        if (aEvent->type() == QEvent::UpdateRequest)
            ++Updates;
        return false;
    }
};

// A search reports all the time while its busy bar moves: the bar's frames
// and the status text reach the screen together, on one beat of at most
// twenty updates a second, and the bar still moves.
TEST(ProgressBar, TheBusyBarAndTheStatusShareOneBeat) {
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    ASSERT_TRUE(fusion);
    QWidget window;
    window.setGeometry(120, 90, 700, 200);
    auto* layout = new QVBoxLayout(&window);
    auto* status = new QStatusBar(&window);
    auto* bar = new TProgressBar(&window);
    bar->setStyle(fusion.get());
    status->addPermanentWidget(bar);
    layout->addWidget(status);
    TWindowProgressSink sink({status, bar, nullptr, nullptr, nullptr});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    sink.SetBusyState(TBusyState::Searching);
    sink.SetProgressRange(0, 0);
    QTest::qWait(100);

    const TPaintCounter barPainted(bar);
    const TWindowUpdateCounter windowUpdated(&window);
    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 1; elapsed.elapsed() < 800; ++i) {
        sink.SetStatusText(QStringLiteral("Searching /home/a/file%1.txt...").arg(i));
        sink.ProcessMessages();
        QTest::qSleep(1);
    }
    const qint64 ms = elapsed.elapsed();
    EXPECT_LE(windowUpdated.Updates, ms / ScreenUpdateMs + 2) << ms << " ms";
    EXPECT_GE(barPainted.Paints, 5) << "the busy bar stopped moving";
    sink.SetBusyState(TBusyState::Idle);
}

TEST_F(WindowSink, ALongStatusNeverWidensTheWindow) {
    const int before = FStatusBar->minimumSizeHint().width();
    FSink->SetStatusText(QString(2000, u'x'));
    EXPECT_EQ(FStatusBar->minimumSizeHint().width(), before);
}

TEST_F(WindowSink, ControlsGoneBeforeTheSink) {
    FSink->SetBusyState(TBusyState::Searching);
    delete FStatusBar;
    delete FProgress;
    delete FAbort;
    delete FList;
    delete FDescription;
    FSink->SetStatusText(QStringLiteral("x"));
    FSink->SetProgressPosition(3);
    FSink->ShowHint(QStringLiteral("User Aborted"), THintPlace::ResultList, 1500);
    FSink->ShowHint(QStringLiteral("x"), THintPlace::AbortButton, 0);
    FSink->SetDescription(QStringLiteral("x"), QStringLiteral("x"));
    EXPECT_FALSE(FSink->HintWindow().isVisible());
    FSink->SetBusyState(TBusyState::Idle);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(FSink->ProcessMessages());
}

TEST_F(WindowSink, ASearchRunShownInTheWindow) {
    for (int i = 0; i < 150; ++i)
        Tree.CreateFile(QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0')));
    Settings.IgnoreFolders = true;
    TSearchRun run(Settings, List, Grep, *FSink);
    run.SetScriptRunners(&Script);
    THintWindow& hint = FSink->HintWindow();

    bool seen = false;
    Script.Include = [&](const TTreeData&) {
        if (seen)
            return true;
        seen = true;
        EXPECT_TRUE(FAbort->isVisible());
        EXPECT_TRUE(FProgress->isVisible());
        // The walk's end is unknown: the bar is busy rather than an empty box.
        EXPECT_EQ(FProgress->minimum(), 0);
        EXPECT_EQ(FProgress->maximum(), 0);
        EXPECT_FALSE(FList->isEnabled());
        EXPECT_EQ(CursorShape(), Qt::WaitCursor);
        EXPECT_TRUE(hint.isVisible());
        EXPECT_EQ(hint.Text(), SScanAbortHint);
        EXPECT_EQ(hint.geometry().topLeft(), FAbort->mapToGlobal(QPoint(0, 0)) - QPoint(80, 30));
        return true;
    };
    EXPECT_TRUE(run.RunSearch(true));
    EXPECT_TRUE(seen);
    EXPECT_EQ(List.RowCount(), 150);
    EXPECT_FALSE(FAbort->isVisible());
    EXPECT_FALSE(FProgress->isVisible());
    EXPECT_TRUE(FList->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(FSink->StatusLabel()->text().startsWith(QStringLiteral("150 items found (out of 150 files")));
    EXPECT_TRUE(hint.isVisible());
    EXPECT_EQ(hint.Text(), SRightClickHint);
    EXPECT_EQ(hint.geometry().topLeft(),
              FList->mapToGlobal(QPoint(0, 0)) + QPoint(150 - hint.width() / 2, 100));
    EXPECT_EQ(FSink->HideHintTimer().interval(), 1500);

    // The user clicks Abort while the walk lets queued events run.
    Script.Include = [&](const TTreeData&) {
        if (Script.Includes == 151) // the first entry of this run
            QMetaObject::invokeMethod(FAbort, "click", Qt::QueuedConnection);
        return true;
    };
    run.RunSearch(true);
    EXPECT_EQ(List.RowCount(), 101); // up to the walk's next pump
    EXPECT_EQ(hint.Text(), SUserAborted);
    EXPECT_FALSE(FAbort->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
} // namespace trawlex
