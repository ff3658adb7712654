// The main window's menus of rows: a short right click opens the list's
// menu, a long one the file menu of the one selected row; drags start at
// 10 pixels with one button and no modifier key.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTest>

#include "common/Printers.h"
#include "common/XdgEnvironment.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/ResultView.h"
#include "mainwindow/ShellDialogs.h"
#include "platform/FileClipboard.h"
#include "search/ProgressSink.h"
#include "search/ResultRows.h"
#include "search/RowCommands.h"
#include "search/SearchRun.h"

namespace trawlex {
namespace {

// The press is at (100,50). A move of 9 on each axis at once, (91,59), does not start a drag,
// though both its summed and its straight-line distance exceed 10. A move of 10 along a single
// axis does start one. So the threshold is checked per axis. Either the left or the right button
// alone counts as one button.
TEST(RowMenus, DragStartsAtTenPixelsWithOneButtonAndNoModifier) {
    const QPoint press(100, 50);
    const struct {
        const char* Name;
        Qt::MouseButtons Buttons;
        Qt::KeyboardModifiers Modifiers;
        QPoint Now;
        // The result DragStarts must give for this case's buttons, modifiers and current point.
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
    // Each failure is tagged with its case name, so a broken case can be told apart inside the
    // table.
    for (const auto& c : cases)
        EXPECT_EQ(DragStarts(c.Buttons, c.Modifiers, press, c.Now), c.Starts) << c.Name;
}

// Each entry of a row's file menu has a key of its own.
TEST(RowMenus, TheFileMenuHasOneEntryPerAccelerator) {
    test::TXdgEnvironment xdg;
    // CreateDir's result gets a '/' appended, so BuildFileMenu receives a folder name that ends in
    // a delimiter.
    const QString folder = xdg.Tree().CreateDir(QStringLiteral("folder")) + u'/';
    QWidget owner;
    TFileMenuActions actions = DefaultFileMenuActions(&owner, QString());
    // Forced true so the menu is built as if the clipboard held something to paste, whatever it
    // really holds.
    actions.CanPaste = [] { return true; };
    QMenu menu;
    BuildFileMenu(menu, folder, true, actions);
    QStringList keys;
    // The key of an entry is the character after its first '&', lower-cased: "Cu&t" gives "t".
    // Separators are skipped, as are texts with no '&' or with '&' as their last character.
    for (QAction* action : menu.actions()) {
        const QString text = action->text();
        const qsizetype at = text.indexOf(u'&');
        if (action->isSeparator() || at < 0 || at + 1 >= text.size())
            continue;
        const QString key = text.mid(at + 1, 1).toLower();
        EXPECT_FALSE(keys.contains(key)) << text.toStdString();
        keys << key;
    }
    // This floor keeps the test from passing on a menu that has lost most of its keyed entries.
    EXPECT_GE(keys.size(), 8);
}

// Answering No to "replace?" keeps the file, and says nothing more.
TEST(RowMenus, KeepingAFileOnPasteIsNoFailure) {
    test::TXdgEnvironment xdg;
    const QString source = xdg.Tree().CreateFile(QStringLiteral("from/a.txt"), "new");
    // Both files are named a.txt, in different folders, so pasting the first into "to/" has to ask
    // about replacing the second.
    const QString target = xdg.Tree().CreateFile(QStringLiteral("to/a.txt"), "old");
    // The clipboard takes ownership of the mime data, so the unique pointer is released into it.
    QApplication::clipboard()->setMimeData(MakeFileListMimeData({source}, false).release());
    QWidget owner;
    QStringList boxes;
    // Timers given this object as their context are dropped when it is destroyed, which ends the
    // self-rescheduling chain below.
    QObject answering; // no answer outlives the test
    // Runs on each event loop turn. If a message box is modal, it records the box's text and
    // clicks No, or Ok when the box has no No button. It then queues itself again.
    std::function<void()> answer = [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes << box->text();
            box->button(box->button(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok)->click();
        }
        QTimer::singleShot(0, &answering, answer);
    };
    // Queued before Paste, so it runs inside the modal loop that Paste's question opens.
    QTimer::singleShot(0, &answering, answer);
    DefaultFileMenuActions(&owner, QString()).Paste(xdg.Tree().Path(QStringLiteral("to/")));
    // Exactly one box appears: the question itself. After No, no failure box follows.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("a.txt")));
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The target still holds "old", so the source did not replace it.
    EXPECT_EQ(kept.readAll(), QByteArray("old"));
}

class RowMenusWindow : public ::testing::Test {
protected:
    // The start-up timer is stopped so the window's start-up step never fires during a test. The
    // two rows point at real files a.txt and b.txt under the test tree.
    void SetUp() override {
        Window.StartUpTimer().stop();
        for (const char* name : {"a.txt", "b.txt"}) {
            auto data = std::make_unique<TTreeData>();
            data->Filename = Xdg.Tree().CreateFile(QLatin1String(name), "x");
            Window.Rows().AddRow(std::move(data));
        }
        // This replaces the real file menu popup. It records each file name it is asked for and
        // returns an empty command.
        Window.SetFileMenuShower([this](const QString& aFileName, const QPoint&) {
            FileMenus << aFileName;
            return QString();
        });
        // It counts list menus and still calls pmFilesPopup, so the enabling rule runs as it would
        // for the real menu; AShortRightClick relies on that for DeleteAction.
        Window.SetFilesMenuShower([this](const QPoint&) {
            ++ListMenus;
            Window.pmFilesPopup();
        });
        // The window is sized and shown so rows have on-screen rectangles and RowPoint gives real
        // viewport positions.
        Window.resize(800, 500);
        Window.show();
        List = Window.ResultList();
        // A 50 ms long-press interval keeps the tests fast. The 150 ms waits below outlast it
        // three times over.
        List->ContextTimer()->setInterval(50);
    }
    // Gives the centre of the row's first cell in viewport coordinates, where QTest sends the
    // mouse events.
    QPoint RowPoint(int aRow) const { return List->visualRect(List->model()->index(aRow, 0)).center(); }

    test::TXdgEnvironment Xdg;
    // Declared after Xdg, so the environment is set before the window is built and is torn down
    // only after the window is gone.
    TfrmMain Window{QStringList()};
    TResultView* List = nullptr;
    QStringList FileMenus;
    int ListMenus = 0;
};

TEST_F(RowMenusWindow, AShortRightClickOpensTheListsMenuOnly) {
    // The left click makes row 0 the single selected row.
    QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, RowPoint(0));
    QTest::mousePress(List->viewport(), Qt::RightButton, {}, RowPoint(0));
    QTest::mouseRelease(List->viewport(), Qt::RightButton, {}, RowPoint(0));
    EXPECT_EQ(ListMenus, 1);
    // The quick release has already stopped the long-press timer.
    EXPECT_FALSE(List->ContextTimer()->isActive());
    // The wait exceeds the timer interval, proving that no late file menu follows a short click.
    QTest::qWait(150);
    EXPECT_TRUE(FileMenus.isEmpty());
    // With one row selected and no search running, the enabling rule turns Delete on.
    EXPECT_TRUE(Window.DeleteAction()->isEnabled());
}

TEST_F(RowMenusWindow, ALongRightPressOpensTheFileMenuOfTheOneSelectedRow) {
    QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, RowPoint(1));
    QTest::mousePress(List->viewport(), Qt::RightButton, {}, RowPoint(1));
    // The real cursor is put over the pressed row before the timer runs out.
    QCursor::setPos(List->viewport()->mapToGlobal(RowPoint(1)));
    // Waits up to five seconds for the long press to show the file menu.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !FileMenus.isEmpty(); }, 5000));
    EXPECT_EQ(FileMenus.size(), 1);
    EXPECT_EQ(FileMenus.first(), Window.Rows().RowData(1)->Filename);
    QTest::mouseRelease(List->viewport(), Qt::RightButton, {}, RowPoint(1));
    // A release after a long press opens no list menu.
    EXPECT_EQ(ListMenus, 0);

    // Two rows selected: no file menu; the release shows the list's menu.
    List->selectAll();
    // With both rows selected, the long press shows no file menu: the count stays 1. The release
    // then opens the list's menu.
    QTest::mousePress(List->viewport(), Qt::RightButton, {}, RowPoint(1));
    QTest::qWait(150);
    QTest::mouseRelease(List->viewport(), Qt::RightButton, {}, RowPoint(1));
    EXPECT_EQ(FileMenus.size(), 1);
    EXPECT_EQ(ListMenus, 1);
}

TEST_F(RowMenusWindow, TheFileMenuRemovesTheRowWhoseFileItDeleted) {
    QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, RowPoint(0));
    // This shower deletes the file itself and reports "delete", as a menu that ran that command
    // would.
    Window.SetFileMenuShower([](const QString& aFileName, const QPoint&) {
        ::unlink(QFile::encodeName(aFileName).constData());
        return QStringLiteral("delete");
    });
    // Shift+F10 opens the menu from the keyboard for the current row, row 0.
    QTest::keyClick(List, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(Window.Rows().RowCount(), 1);
    EXPECT_TRUE(Window.Rows().RowData(0)->Filename.endsWith(QLatin1String("b.txt")));
}

// A folder deleted from its menu takes the rows of what it held; a paste
// that moved a file takes the moved file's old row.
TEST_F(RowMenusWindow, OurOwnCommandsTakeTheRowsOfEveryFileTheyMovedOrRemoved) {
    // Folders get a trailing '/' and the directory attribute. The raw pointer is taken before
    // ownership moves to Rows(), and is used later with IndexOfRow.
    const auto addRow = [&](const QString& aName, bool aFolder) {
        auto data = std::make_unique<TTreeData>();
        data->Filename = aFolder ? Xdg.Tree().CreateDir(aName) : Xdg.Tree().CreateFile(aName, "x");
        if (aFolder && !data->Filename.endsWith(u'/'))
            data->Filename += u'/';
        if (aFolder)
            data->Attr = FILE_ATTRIBUTE_DIRECTORY;
        TTreeData* row = data.get();
        Window.Rows().AddRow(std::move(data));
        return row;
    };
    TTreeData* sub = addRow(QStringLiteral("sub"), true);
    addRow(QStringLiteral("sub/in1.txt"), false);
    // The sub/deeper/ folder gets no row of its own. Only the file two levels down is listed.
    addRow(QStringLiteral("sub/deeper/in2.txt"), false);
    TTreeData* dest = addRow(QStringLiteral("dest"), true);
    // Names are taken relative to the tree root and sorted, so the comparison does not depend on
    // row order.
    const auto names = [&] {
        QStringList list;
        for (int i = 0; i < Window.Rows().RowCount(); ++i)
            list << Window.Rows().RowData(i)->Filename.mid(Xdg.Tree().Root().size());
        list.sort();
        return list;
    };
    // The given row becomes the current and only selected full row before Shift+F10 opens its
    // menu.
    const auto menuOn = [&](TTreeData* aRow) {
        List->clearSelection();
        const QModelIndex index = List->model()->index(Window.Rows().IndexOfRow(aRow), 0);
        List->setCurrentIndex(index);
        List->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QTest::keyClick(List, Qt::Key_F10, Qt::ShiftModifier);
    };

    Window.SetFileMenuShower([](const QString& aFileName, const QPoint&) {
        EXPECT_TRUE(QDir(aFileName).removeRecursively());
        return QStringLiteral("delete");
    });
    menuOn(sub);
    // Removing sub/ drops its own row and the rows of both files under it, including the one two
    // levels deep.
    EXPECT_EQ(names(), (QStringList{"a.txt", "b.txt", "dest/"}));

    const QString moved = Xdg.Tree().Path(QStringLiteral("a.txt"));
    Window.SetFileMenuShower([&](const QString& aFolder, const QPoint&) {
        // aFolder is dest/ with its trailing '/', so appending the name gives the file's place
        // inside it.
        EXPECT_TRUE(QFile::rename(moved, aFolder + QStringLiteral("a.txt")));
        return QStringLiteral("paste");
    });
    menuOn(dest);
    // The moved file's old row is gone, and no row is added for its new place.
    EXPECT_EQ(names(), (QStringList{"b.txt", "dest/"}));
}

TEST_F(RowMenusWindow, TheFileMenuHoldsTheRowsOnlyWhileItIsUp) {
    // A vanished row is kept while the menu is up and goes once it is closed;
    // the list's own menu comes back on the next right click.
    QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, RowPoint(0));
    bool pendingWhileUp = false;
    int rowsWhileUp = 0;
    Window.SetFileMenuShower([&](const QString& aFileName, const QPoint&) {
        ::unlink(QFile::encodeName(aFileName).constData());
        // Vanished rows are asked to go while the menu is still up. The checks below show they are
        // only marked as pending.
        Window.RowCommands().RemoveVanishedRows();
        pendingWhileUp = Window.RowCommands().VanishedRowsPending();
        rowsWhileUp = Window.Rows().RowCount();
        return QString();
    });
    QTest::keyClick(List, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(pendingWhileUp);
    EXPECT_EQ(rowsWhileUp, 2);
    // Once the menu has closed, the pending removal has run and one row is left.
    EXPECT_FALSE(Window.RowCommands().VanishedRowsPending());
    EXPECT_EQ(Window.Rows().RowCount(), 1);
    // Row 0 is now b.txt. A right click on it reaches the list's menu again.
    QTest::mousePress(List->viewport(), Qt::RightButton, {}, RowPoint(0));
    QTest::mouseRelease(List->viewport(), Qt::RightButton, {}, RowPoint(0));
    EXPECT_EQ(ListMenus, 1);
}

TEST_F(RowMenusWindow, TheEnablingRuleFollowsBusyAndSelection) {
    // Each pmFilesPopup call applies the rule anew. With no selection, Delete is off.
    List->clearSelection();
    Window.pmFilesPopup();
    EXPECT_FALSE(Window.DeleteAction()->isEnabled());
    List->selectAll();
    // A running, abortable search turns Delete off even with every row selected.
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
