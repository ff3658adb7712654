// The main window offscreen: a close during a running search waits for the
// search to unwind, one F5 runs one search, the search window runs the
// search it describes and keeps its place, the histories travel with the
// settings file, and a start with no one to see the window ends at once with
// the error status after saving its settings.
#include <gtest/gtest.h>

#include <functional>

#include <QAbstractItemModel>
#include <QAction>
#include <QFileInfo>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QLabel>
#include <QMenu>
#include <QToolBar>

#include "common/Printers.h"
#include "common/TempTree.h"
#include "common/XdgEnvironment.h"
#include "core/LineFiles.h"
#include "core/ProgramSettings.h"
#include "core/SavedSearch.h"
#include "core/ShellOpen.h"
#include "criteria/ContentsGroup.h"
#include "criteria/DriveForm.h"
#include "criteria/DriveList.h"
#include "criteria/FileKindPanel.h"
#include "criteria/HistoryComboBox.h"
#include "criteria/LocationLists.h"
#include "mainwindow/MainWindow.h"
#include "platform/FileOperations.h"
#include "platform/ProcessSession.h"
#include "search/ProgressSink.h"
#include "search/ResultRows.h"
#include "search/SearchRun.h"
#include "search/VolumeSnapshot.h"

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
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.Closed(); }, 5000)); // the close follows once it has unwound
    EXPECT_EQ(window.Rows().RowCount(), 0);
    EXPECT_EQ(window.Run().Sink().BusyState(), TBusyState::Idle);
}

// The window's hooks into the shell's routines leave with the window: an
// error after it is gone reaches whatever was installed before it.
TEST(MainWindow, NoShellHookOutlivesTheWindow) {
    TXdgEnvironment xdg;
    QStringList boxes;
    SetShellErrorBox([&](const QString& aText) { boxes << aText; });
    {
        TfrmMain window({});
        window.StartUpTimer().stop();
    }
    EXPECT_FALSE(ShellOpen(xdg.Tree().Path(QStringLiteral("missing.txt"))));
    EXPECT_EQ(boxes.size(), 1);
    SetShellErrorBox({});
}

// While a job runs, the actions that would start another are disabled, so
// neither a button, a menu entry nor a key can start a job inside a job.
TEST(MainWindow, ActionsThatStartAJobWaitWhileOneRuns) {
    TXdgEnvironment xdg;
    TfrmMain window({});
    window.StartUpTimer().stop();
    window.FSearchSettings.SearchPath = QStringList{MakeTree(xdg.Tree())};
    window.show();
    const QList<QAction*> starters{window.SearchAction(), window.RefreshAction(), window.ExportAction(),
                                   window.DeleteAction(), window.StatsAction()};
    QList<bool> during;
    int searchesStarted = 0;
    QTimer::singleShot(0, &window, [&] {
        for (QAction* action : starters)
            during << action->isEnabled();
        window.SearchAction()->trigger(); // would open the search window
        QTest::keyClick(window.ResultList(), Qt::Key_F5);
        searchesStarted = window.SearchWindow()->isVisible() ? 1 : 0;
    });
    ASSERT_TRUE(window.RunSearch(false));
    EXPECT_EQ(during, QList<bool>(starters.size(), false));
    EXPECT_EQ(searchesStarted, 0);
    for (QAction* action : starters)
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    EXPECT_EQ(window.Rows().RowCount(), 620) << "the search ran once, to its end";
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

// Runs aAction on the search window once the main window has opened it.
void WhenSearchWindowOpens(TfrmMain& aWindow, std::function<void(TfrmDrive&)> aAction) {
    QTimer::singleShot(0, &aWindow, [&aWindow, aAction] {
        TfrmDrive* form = aWindow.SearchWindow();
        ASSERT_TRUE(form->isVisible());
        aAction(*form);
    });
}

// Searches the folder alone, in the expert layout.
void SearchFolderOnly(TfrmDrive& aForm, const QString& aFolder) {
    aForm.SetEasyMode(false);
    aForm.Locations()->TickDriveRoots({});
    aForm.Locations()->AddFolderItem(aFolder);
    aForm.UpdateSearchButton();
    aForm.bOK->click();
}

TEST(MainWindow, TheSearchWindowRunsTheSearchItDescribes) {
    TXdgEnvironment xdg;
    TfrmMain window({});
    window.StartUpTimer().stop();
    const QString tree = MakeTree(xdg.Tree());
    window.show();
    QRect closedAt;
    WhenSearchWindowOpens(window, [&](TfrmDrive& aForm) {
        EXPECT_TRUE(aForm.EasyMode()); // the first start's layout
        // Asked again while it is open, nothing happens.
        aForm.eFilenameContain->setEditText(QStringLiteral("typed"));
        window.ShowSearchDialog();
        EXPECT_TRUE(aForm.isVisible());
        EXPECT_EQ(aForm.eFilenameContain->currentText(), QStringLiteral("typed"));
        aForm.eFilenameContain->setEditText(QString());
        SearchFolderOnly(aForm, tree);
        closedAt = aForm.geometry();
    });
    window.ShowSearchDialog();
    EXPECT_EQ(window.FSearchSettings.SearchPath, QStringList{tree});
    EXPECT_EQ(window.Rows().RowCount(), 620);
    EXPECT_TRUE(window.Run().SearchDesc().startsWith(tree)) << window.Run().SearchDesc().toStdString();
    EXPECT_EQ(window.SearchWindow()->ContentsGroup()->SearchTextHistory()->History(), QStringList{QString()});

    // The next showing opens where this one closed, in the layout it had;
    // Cancel runs nothing.
    window.Rows().AddRow(std::make_unique<TTreeData>());
    WhenSearchWindowOpens(window, [&](TfrmDrive& aForm) {
        EXPECT_FALSE(aForm.EasyMode());
        EXPECT_EQ(aForm.size(), closedAt.size());
        EXPECT_EQ(aForm.Locations()->CheckedFolders(), QStringList{tree});
        aForm.bCancel->click();
    });
    window.ShowSearchDialog();
    EXPECT_EQ(window.Rows().RowCount(), 621);
}

// Each opening of the search window stands exactly where the last one
// closed: moved anywhere, it opens there again, however often it opens.
TEST(MainWindow, TheSearchWindowOpensWhereItClosed) {
    TXdgEnvironment xdg;
    TfrmMain window({});
    window.StartUpTimer().stop();
    window.show();
    for (const QPoint& place : {QPoint(1, 1), QPoint(7, 30), QPoint(40, 13), QPoint(0, 0)}) {
        QList<QPoint> opened;
        for (int i = 0; i < 3; ++i) {
            WhenSearchWindowOpens(window, [&](TfrmDrive& aForm) {
                if (i == 0)
                    aForm.move(place);
                else
                    opened << aForm.pos();
                aForm.bCancel->click();
            });
            window.ShowSearchDialog();
        }
        EXPECT_EQ(opened, (QList<QPoint>{place, place}));
    }
}

// A second copy of the program reads the same bounds; its window opens a
// step away from the first one's instead of exactly over it.
TEST(MainWindow, ASecondCopyOpensAStepAwayFromTheFirst) {
    TXdgEnvironment xdg;
    TProgramSettings stored;
    // Small enough for the offscreen screen (800x600) with the step.
    stored.MainLeft = 40;
    stored.MainTop = 50;
    stored.MainWidth = MainMinWidth;
    stored.MainHeight = 400;
    TSearchSettings search;
    ResetSearchSettings(search);
    const QString fileName = UserSettingsFilename();
    ASSERT_TRUE(ForceDirectories(fileName.left(fileName.lastIndexOf(u'/') + 1)));
    ASSERT_TRUE(SaveProgramSettings(fileName, stored, {}, search, false));
    QList<QRect> placed;
    for (const bool another : {false, true}) {
        TfrmMain window({});
        window.StartUpTimer().stop();
        window.SetAnotherCopyRunning(another);
        testing::internal::CaptureStderr();
        window.TimerTimer(); // places the window; no display: it ends
        testing::internal::GetCapturedStderr();
        placed << window.geometry();
    }
    ASSERT_EQ(placed.size(), 2);
    EXPECT_EQ(placed[0], QRect(40, 50, MainMinWidth, 400));
    EXPECT_EQ(placed[1], QRect(40 + CascadeStep, 50 + CascadeStep, MainMinWidth, 400));
}

TEST(MainWindow, TheSearchActionOpensTheSearchWindow) {
    TXdgEnvironment xdg;
    TfrmMain window({});
    window.StartUpTimer().stop();
    EXPECT_TRUE(window.SearchAction()->shortcuts().contains(QKeySequence(Qt::Key_F2)));
    EXPECT_TRUE(window.SearchAction()->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_F)));
    int opened = 0;
    WhenSearchWindowOpens(window, [&](TfrmDrive& aForm) {
        ++opened;
        aForm.reject();
    });
    window.SearchAction()->trigger();
    EXPECT_EQ(opened, 1);
}

TEST(MainWindow, TheHistoriesTravelWithTheSettingsFile) {
    TXdgEnvironment xdg;
    const QString settings = UserSettingsFilename();
    ASSERT_TRUE(ForceDirectories(settings.left(settings.lastIndexOf(u'/') + 1)));
    const QByteArray names("alpha\r\nbeta\r\n");
    const QByteArray extensions(".txt\r\n.doc\r\n");
    ASSERT_TRUE(ReplaceFileContents(settings + FilenameHistorySuffix, names));
    ASSERT_TRUE(ReplaceFileContents(settings + ExtIncHistorySuffix, extensions));
    TfrmMain window({});
    window.StartUpTimer().stop();
    testing::internal::CaptureStderr();
    window.TimerTimer(); // no display: it saves and ends
    testing::internal::GetCapturedStderr();
    TfrmDrive* form = window.SearchWindow();
    EXPECT_EQ(form->eFilenameContain->History(),
              (QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}));
    // A sorted box shows its entries sorted; the file keeps what the box holds.
    EXPECT_EQ(form->FileKindPanel()->IncludedExtensionsHistory()->History(),
              (QStringList{QStringLiteral(".doc"), QStringLiteral(".txt")}));
    QByteArray saved;
    ASSERT_TRUE(ReadFileContents(settings + FilenameHistorySuffix, saved, 1 << 20));
    EXPECT_EQ(saved, names);
    EXPECT_EQ(form->IsAdmin(), CanReadVolumesDirectly());
    EXPECT_TRUE(form->FirstRun()); // never shown yet, and no command line
}

TEST(MainWindow, ACommandLineStartIsNoFirstRunOfTheSearchWindow) {
    TXdgEnvironment xdg;
    const QString tree = MakeTree(xdg.Tree());
    TfrmMain window({QStringLiteral("-path"), tree, QStringLiteral("-exit")});
    window.StartUpTimer().stop();
    window.TimerTimer();
    EXPECT_TRUE(window.Closed());
    EXPECT_FALSE(window.SearchWindow()->FirstRun());
    EXPECT_EQ(window.SearchWindow()->IsAdmin(), CanReadVolumesDirectly());
}

TEST(MainWindow, TheSummaryNamesSkippedPathsAndOutlivesASort) {
    TXdgEnvironment xdg;
    TfrmMain window({});
    window.StartUpTimer().stop();
    const QString tree = MakeTree(xdg.Tree());
    const QString missing = tree + QStringLiteral("typo/");
    window.FSearchSettings.SearchPath = QStringList{missing, tree};
    window.show();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(window.RunSearch(false));
    testing::internal::GetCapturedStderr();
    const QString summary = window.Run().Sink().StatusText();
    EXPECT_TRUE(summary.startsWith(QStringLiteral("620 items found"))) << summary.toStdString();
    EXPECT_TRUE(summary.endsWith(SSearchPathMissing.arg(missing))) << summary.toStdString();

    // A click on a column header sorts and leaves the line as it was.
    window.ResultList()->HeaderClick(1, Qt::LeftButton);
    EXPECT_EQ(window.Rows().SortColumn(), 1);
    EXPECT_EQ(window.Run().Sink().StatusText(), summary);
}

TEST(MainWindow, AnInvalidExpressionRunsNoSearch) {
    TXdgEnvironment xdg;
    TfrmMain window({});
    window.StartUpTimer().stop();
    window.FSearchSettings.SearchPath = QStringList{MakeTree(xdg.Tree())};
    window.FSearchSettings.SearchString = QStringLiteral("(unclosed");
    window.FSearchSettings.IsRegEx = true;
    window.show();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(window.RunSearch(false));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Error: The regular expression \"(unclosed\" is not valid: missing closing parenthesis "
                   "(at offset 9)\n");
    EXPECT_EQ(window.Rows().RowCount(), 0);
}

TEST(MainWindow, OnlyAShownWindowSavesItsBounds) {
    TXdgEnvironment xdg;
    TProgramSettings stored;
    stored.MainLeft = 30;
    stored.MainTop = 40;
    stored.MainWidth = 1500;
    stored.MainHeight = 1000;
    TSearchSettings search;
    ResetSearchSettings(search);
    QString fileName = UserSettingsFilename();
    ForceDirectories(fileName.left(fileName.lastIndexOf(u'/') + 1));
    ASSERT_TRUE(SaveProgramSettings(fileName, stored, {}, search, false));
    const auto read = [&] {
        TProgramSettings values;
        EXPECT_TRUE(LoadProgramSettings(fileName, values, {}, search));
        return QRect(values.MainLeft, values.MainTop, values.MainWidth, values.MainHeight);
    };
    // A run no one sees (here: no display) leaves the user's bounds alone.
    TfrmMain window({});
    window.StartUpTimer().stop();
    testing::internal::CaptureStderr();
    window.TimerTimer();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(window.Closed());
    EXPECT_EQ(read(), QRect(30, 40, 1500, 1000));

    // Once shown, it saves where it is.
    window.show();
    window.setGeometry(20, 30, 720, 500);
    ASSERT_TRUE(window.SaveSettings());
    EXPECT_EQ(read(), window.normalGeometry());
    EXPECT_NE(read(), QRect(30, 40, 1500, 1000));
}

// "Remember last search values" keeps the search that ran last, also one
// from the command line or a shortcut.
TEST(MainWindow, ACommandLineRunIsRememberedAtClose) {
    TXdgEnvironment xdg;
    const QString tree = MakeTree(xdg.Tree());
    TProgramSettings stored;
    stored.RememberLastSearch = true;
    TSearchSettings search;
    ResetSearchSettings(search);
    const QString fileName = UserSettingsFilename();
    ASSERT_TRUE(ForceDirectories(fileName.left(fileName.lastIndexOf(u'/') + 1)));
    ASSERT_TRUE(SaveProgramSettings(fileName, stored, {}, search, false));
    TfrmMain window({QStringLiteral("-path"), tree, QStringLiteral("-fname"), QStringLiteral("*.txt"),
                     QStringLiteral("-exit")});
    window.StartUpTimer().stop();
    testing::internal::CaptureStderr();
    window.TimerTimer();
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(window.Closed());
    TSearchSettings remembered;
    ASSERT_TRUE(LoadSearchSettings(fileName + LastSearchSuffix, remembered));
    EXPECT_EQ(remembered.SearchPath, QStringList{tree});
    EXPECT_EQ(remembered.FilenameFilter, QStringLiteral("*.txt"));
}

// F5 describes the search it runs, as Search does.
TEST(MainWindow, F5DescribesTheSearchItRuns) {
    TXdgEnvironment xdg;
    TfrmMain window({});
    window.StartUpTimer().stop();
    window.FSearchSettings.SearchPath = QStringList{MakeTree(xdg.Tree())};
    window.show();
    auto* panel = window.findChild<QLabel*>(QStringLiteral("pDescribe"));
    ASSERT_TRUE(panel);
    panel->setText(QStringLiteral("an older search"));
    window.ResultList()->KeyUp(Qt::Key_F5, Qt::NoModifier);
    EXPECT_TRUE(panel->text().startsWith(QStringLiteral("Searched "))) << panel->text().toStdString();
    EXPECT_EQ(window.Rows().RowCount(), 620);
}

// Refresh and Quick Refresh show their keys; Stats follows Refresh on the tool bar.
TEST(MainWindow, RefreshKeysShowAndStatsFollowsRefresh) {
    TXdgEnvironment xdg;
    TfrmMain window({});
    window.StartUpTimer().stop();
    QAction* refresh = nullptr;
    for (QAction* action : window.FilesMenu()->actions())
        if (action->text() == QStringLiteral("&Refresh"))
            refresh = action;
    ASSERT_TRUE(refresh);
    EXPECT_EQ(refresh->shortcut(), QKeySequence(Qt::Key_F5));
    QAction* quick = nullptr;
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == QStringLiteral("Quick Refresh"))
            quick = action;
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F5));
    QStringList buttons;
    for (QAction* action : window.findChild<QToolBar*>(QStringLiteral("tbBar"))->actions())
        buttons << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(buttons.mid(0, 5), (QStringList{"&Search", "&Refresh", "S&tats", "&Export", "Shortc&ut"}));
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
