// The main window's menus of rows: a short right click opens the list's
// menu, a long one the file menu of the one selected row; drags start at
// 10 pixels with one button and no modifier key.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTest>

#include "common/Printers.h"
#include "common/XdgEnvironment.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/ResultView.h"
#include "search/ProgressSink.h"
#include "search/ResultRows.h"
#include "search/RowCommands.h"
#include "search/SearchRun.h"

namespace trawlex {
namespace {

TEST(RowMenus, DragStartsAtTenPixelsWithOneButtonAndNoModifier) {
    const QPoint press(100, 50);
    const struct {
        const char* Name;
        Qt::MouseButtons Buttons;
        Qt::KeyboardModifiers Modifiers;
        QPoint Now;
        bool Starts;
    } cases[] = {
        {"9 pixels right", Qt::LeftButton, Qt::NoModifier, {109, 50}, false},
        {"9 pixels both ways", Qt::LeftButton, Qt::NoModifier, {91, 59}, false},
        {"10 pixels right", Qt::LeftButton, Qt::NoModifier, {110, 50}, true},
        {"10 pixels up", Qt::LeftButton, Qt::NoModifier, {100, 40}, true},
        {"right button", Qt::RightButton, Qt::NoModifier, {100, 60}, true},
        {"with Ctrl", Qt::LeftButton, Qt::ControlModifier, {130, 50}, false},
        {"with Shift", Qt::LeftButton, Qt::ShiftModifier, {130, 50}, false},
        {"with Alt", Qt::LeftButton, Qt::AltModifier, {130, 50}, false},
        {"two buttons", Qt::LeftButton | Qt::RightButton, Qt::NoModifier, {130, 50}, false},
        {"middle button", Qt::MiddleButton, Qt::NoModifier, {130, 50}, false},
        {"above the list", Qt::LeftButton, Qt::NoModifier, {100, -1}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DragStarts(c.Buttons, c.Modifiers, press, c.Now), c.Starts) << c.Name;
}

class RowMenusWindow : public ::testing::Test {
protected:
    void SetUp() override {
        Window.StartUpTimer().stop();
        for (const char* name : {"a.txt", "b.txt"}) {
            auto data = std::make_unique<TTreeData>();
            data->Filename = Xdg.Tree().CreateFile(QLatin1String(name), "x");
            Window.Rows().AddRow(std::move(data));
        }
        Window.SetFileMenuShower([this](const QString& aFileName, const QPoint&) {
            FileMenus << aFileName;
            return QString();
        });
        Window.SetFilesMenuShower([this](const QPoint&) {
            ++ListMenus;
            Window.pmFilesPopup();
        });
        Window.resize(800, 500);
        Window.show();
        List = Window.ResultList();
        List->ContextTimer()->setInterval(50);
    }
    QPoint RowPoint(int aRow) const { return List->visualRect(List->model()->index(aRow, 0)).center(); }

    test::TXdgEnvironment Xdg;
    TfrmMain Window{QStringList()};
    TResultView* List = nullptr;
    QStringList FileMenus;
    int ListMenus = 0;
};

TEST_F(RowMenusWindow, AShortRightClickOpensTheListsMenuOnly) {
    QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, RowPoint(0));
    QTest::mousePress(List->viewport(), Qt::RightButton, {}, RowPoint(0));
    QTest::mouseRelease(List->viewport(), Qt::RightButton, {}, RowPoint(0));
    EXPECT_EQ(ListMenus, 1);
    EXPECT_FALSE(List->ContextTimer()->isActive());
    QTest::qWait(150);
    EXPECT_TRUE(FileMenus.isEmpty());
    EXPECT_TRUE(Window.DeleteAction()->isEnabled());
}

TEST_F(RowMenusWindow, ALongRightPressOpensTheFileMenuOfTheOneSelectedRow) {
    QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, RowPoint(1));
    QTest::mousePress(List->viewport(), Qt::RightButton, {}, RowPoint(1));
    QCursor::setPos(List->viewport()->mapToGlobal(RowPoint(1)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !FileMenus.isEmpty(); }, 5000));
    EXPECT_EQ(FileMenus.size(), 1);
    EXPECT_EQ(FileMenus.first(), Window.Rows().RowData(1)->Filename);
    QTest::mouseRelease(List->viewport(), Qt::RightButton, {}, RowPoint(1));
    EXPECT_EQ(ListMenus, 0);

    // Two rows selected: no file menu; the release shows the list's menu.
    List->selectAll();
    QTest::mousePress(List->viewport(), Qt::RightButton, {}, RowPoint(1));
    QTest::qWait(150);
    QTest::mouseRelease(List->viewport(), Qt::RightButton, {}, RowPoint(1));
    EXPECT_EQ(FileMenus.size(), 1);
    EXPECT_EQ(ListMenus, 1);
}

TEST_F(RowMenusWindow, TheFileMenuRemovesTheRowWhoseFileItDeleted) {
    QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, RowPoint(0));
    Window.SetFileMenuShower([](const QString& aFileName, const QPoint&) {
        ::unlink(QFile::encodeName(aFileName).constData());
        return QStringLiteral("delete");
    });
    QTest::keyClick(List, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(Window.Rows().RowCount(), 1);
    EXPECT_TRUE(Window.Rows().RowData(0)->Filename.endsWith(QLatin1String("b.txt")));
}

TEST_F(RowMenusWindow, TheFileMenuHoldsTheRowsOnlyWhileItIsUp) {
    // A vanished row is kept while the menu is up and goes once it is closed;
    // the list's own menu comes back on the next right click.
    QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, RowPoint(0));
    bool pendingWhileUp = false;
    int rowsWhileUp = 0;
    Window.SetFileMenuShower([&](const QString& aFileName, const QPoint&) {
        ::unlink(QFile::encodeName(aFileName).constData());
        Window.RowCommands().RemoveVanishedRows();
        pendingWhileUp = Window.RowCommands().VanishedRowsPending();
        rowsWhileUp = Window.Rows().RowCount();
        return QString();
    });
    QTest::keyClick(List, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(pendingWhileUp);
    EXPECT_EQ(rowsWhileUp, 2);
    EXPECT_FALSE(Window.RowCommands().VanishedRowsPending());
    EXPECT_EQ(Window.Rows().RowCount(), 1);
    QTest::mousePress(List->viewport(), Qt::RightButton, {}, RowPoint(0));
    QTest::mouseRelease(List->viewport(), Qt::RightButton, {}, RowPoint(0));
    EXPECT_EQ(ListMenus, 1);
}

TEST_F(RowMenusWindow, TheEnablingRuleFollowsBusyAndSelection) {
    List->clearSelection();
    Window.pmFilesPopup();
    EXPECT_FALSE(Window.DeleteAction()->isEnabled());
    List->selectAll();
    Window.Run().Sink().SetBusyState(TBusyState::Abortable);
    Window.pmFilesPopup();
    EXPECT_FALSE(Window.DeleteAction()->isEnabled());
    Window.Run().Sink().SetBusyState(TBusyState::Idle);
    Window.pmFilesPopup();
    EXPECT_TRUE(Window.DeleteAction()->isEnabled());
    EXPECT_TRUE(Window.SearchAction()->isEnabled()); // not touched by the rule
}

} // namespace
} // namespace trawlex
