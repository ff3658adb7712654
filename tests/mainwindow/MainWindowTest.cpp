// The main window offscreen: a close during a running search waits for the
// search to unwind, one F5 runs one search, and a start with no one to see
// the window ends at once with the error status after saving its settings.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include "common/Printers.h"
#include "common/TempTree.h"
#include "common/XdgEnvironment.h"
#include "core/ProgramSettings.h"
#include "mainwindow/MainWindow.h"
#include "search/ProgressSink.h"
#include "search/ResultRows.h"
#include "search/SearchRun.h"

namespace trawlex {
namespace {

using test::TTempTree;
using test::TXdgEnvironment;

// A tree large enough that a search pumps events many times.
QString MakeTree(TTempTree& aTree) {
    for (int d = 0; d < 20; ++d)
        for (int f = 0; f < 30; ++f)
            aTree.CreateFile(QStringLiteral("tree/d%1/f%2.txt").arg(d).arg(f), "x");
    return aTree.Path("tree/");
}

TEST(MainWindow, CloseDuringASearchWaitsForItToUnwind) {
    TXdgEnvironment xdg;
    TfrmMain window({});
    window.StartUpTimer().stop();
    window.FSearchSettings.SearchPath = QStringList{MakeTree(xdg.Tree())};
    window.show();

    bool busyAtClose = false;
    int rowsAtClose = -1;
    QTimer::singleShot(0, &window, [&] {
        busyAtClose = window.Run().IsBusy();
        rowsAtClose = window.Rows().RowCount();
        window.close();
    });
    window.RunSearch(false);
    EXPECT_TRUE(busyAtClose);              // the close came while the search ran
    EXPECT_FALSE(window.Closed());         // and did not close under it
    EXPECT_TRUE(window.Run().IsAborted()); // the search was told to stop
    EXPECT_LT(window.Rows().RowCount(), 620);
    EXPECT_GE(window.Rows().RowCount(), rowsAtClose);
    QTRY_VERIFY(window.Closed()); // the close follows once it has unwound
    EXPECT_EQ(window.Rows().RowCount(), 0);
    EXPECT_EQ(window.Run().Sink().BusyState(), TBusyState::Idle);
}

TEST(MainWindow, OneF5RunsOneSearch) {
    TXdgEnvironment xdg;
    TfrmMain window({});
    window.StartUpTimer().stop();
    window.FSearchSettings.SearchPath = QStringList{MakeTree(xdg.Tree())};
    window.show();
    QSignalSpy resets(window.ResultList()->model(), &QAbstractItemModel::modelReset);
    QTest::keyClick(window.ResultList(), Qt::Key_F5);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(window.Rows().RowCount(), 620);
    // From anywhere in the window, not only the list.
    resets.clear();
    window.Rows().Clear();
    resets.clear();
    QTest::keyClick(&window, Qt::Key_F5);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(window.Rows().RowCount(), 620);
}

TEST(MainWindow, SearchWithoutAPathSaysSoAndSearchesNothing) {
    TXdgEnvironment xdg;
    TfrmMain window({});
    window.StartUpTimer().stop();
    window.FSearchSettings.SearchPath.clear();
    window.Rows().AddRow(std::make_unique<TTreeData>());
    window.aSearchExecute();
    EXPECT_EQ(window.Run().Sink().StatusText(), SNoSearchPath);
    EXPECT_EQ(window.Rows().RowCount(), 1); // nothing was cleared
}

TEST(MainWindow, StartWithoutADisplayEndsAndSaves) {
    TXdgEnvironment xdg;
    TfrmMain window({});
    window.StartUpTimer().stop();
    testing::internal::CaptureStderr();
    window.TimerTimer();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(window.Closed());
    EXPECT_EQ(window.ExitStatus(), 255);
    EXPECT_NE(err.find("no display"), std::string::npos) << err;
    EXPECT_EQ(window.SettingsFileName(), UserSettingsFilename());
    EXPECT_TRUE(QFileInfo::exists(window.SettingsFileName()));
    EXPECT_TRUE(QFileInfo(window.DefSearchSaveFld()).isDir());
}

} // namespace
} // namespace trawlex
