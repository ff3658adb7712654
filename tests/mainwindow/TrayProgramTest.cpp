// The tray program and the options menu: one tray program per user, found
// and closed through its socket; the menu's tick follows it; the folder verb
// entry comes and goes with its tick; the file-kind manager's Cancel leaves
// the window's kinds alone.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QPushButton>
#include <QTreeWidget>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include "common/Printers.h"
#include "common/XdgEnvironment.h"
#include "core/ShellLinks.h"
#include "criteria/FileKindsDialog.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/SavedSearchSettings.h"
#include "mainwindow/SearchShortcuts.h"
#include "mainwindow/tray/TrayChannel.h"

namespace trawlex {
namespace {

// The offscreen platform lets the tray program run without a display. The variable is removed when
// not wanted, so a value inherited from the test's own environment cannot leak in.
QProcessEnvironment TrayEnvironment(bool aWithoutIcon) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (aWithoutIcon)
        env.insert(QStringLiteral("TRAWLEX_TRAY_WITHOUT_ICON"), QStringLiteral("1"));
    else
        env.remove(QStringLiteral("TRAWLEX_TRAY_WITHOUT_ICON"));
    return env;
}

TEST(TrayProgram, RunsOnceIsFoundAndClosesThroughItsSocket) {
    test::TXdgEnvironment xdg;
    // A fresh runtime folder keeps the socket inside the test tree, so no tray program from
    // outside the test is found.
    xdg.Set("XDG_RUNTIME_DIR", QFile::encodeName(xdg.Tree().CreateDir(QStringLiteral("run"))));
    EXPECT_FALSE(TrayProgramRuns(200));

    QProcess first;
    first.setProcessEnvironment(TrayEnvironment(true));
    first.start(QStringLiteral(TRAWLEX_TRAY_PROGRAM), {});
    ASSERT_TRUE(first.waitForStarted());
    // Waits up to a minute for the started program to answer on its socket.
    ASSERT_TRUE(QTest::qWaitFor([] { return TrayProgramRuns(200); }, 60000));

    QProcess second;
    second.setProcessEnvironment(TrayEnvironment(true));
    second.start(QStringLiteral(TRAWLEX_TRAY_PROGRAM), {});
    ASSERT_TRUE(second.waitForFinished(60000));
    // A second instance ends at once with exit code 0, saying the first runs already, and leaves
    // the first running.
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().contains("runs already"));
    EXPECT_EQ(first.state(), QProcess::Running);

    // The menu's tick shows it; unticking closes it.
    TfrmMain window({});
    window.StartUpTimer().stop();
    // The popup handler sets the tick from whether the tray program answers.
    window.pmOptionsPopup();
    EXPECT_TRUE(window.UseTrayIconEntry()->isChecked());
    window.UseTrayIconEntry()->setChecked(false);
    // Unticking and then handling the click closes the running program through its socket.
    window.mUseTrayIconClick();
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_FALSE(TrayProgramRuns(200));
    window.pmOptionsPopup();
    EXPECT_FALSE(window.UseTrayIconEntry()->isChecked());
    // With no program answering, there is nothing to close, and CloseTrayProgram reports false.
    EXPECT_FALSE(CloseTrayProgram(200)); // nothing left to close
}

// Without the variable, the program needs a real tray. The offscreen platform has none, so it
// fails with a message.
TEST(TrayProgram, WithoutATrayItSaysSoAndEnds) {
    test::TXdgEnvironment xdg;
    xdg.Set("XDG_RUNTIME_DIR", QFile::encodeName(xdg.Tree().CreateDir(QStringLiteral("run"))));
    QProcess tray;
    tray.setProcessEnvironment(TrayEnvironment(false));
    tray.start(QStringLiteral(TRAWLEX_TRAY_PROGRAM), {});
    ASSERT_TRUE(tray.waitForFinished(60000));
    EXPECT_NE(tray.exitCode(), 0);
    EXPECT_TRUE(tray.readAllStandardError().contains("no system tray"));
}

TEST(OptionsMenu, EntriesInOrderAndTheVerbFollowsItsEntry) {
    test::TXdgEnvironment xdg;
    TfrmMain window({});
    window.StartUpTimer().stop();
    QStringList texts;
    // Only visible entries are listed; separators become "-". The ampersand in "C&olumns" stays
    // because text() keeps the mnemonic marker.
    for (QAction* action : window.OptionsMenu()->actions())
        if (action->isVisible())
            texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(texts, (QStringList{"Use Tray Icon", "-", "Add to the file manager's context menu",
                                  "Clear search criteria history on exit", "Remember last search values",
                                  "Search Shortcuts Settings", "Customize file kinds", "-", "Show file icons",
                                  "C&olumns", "-", "Check for updates...", "About..."}));
    EXPECT_FALSE(window.WindowsStartEntry()->isVisible());

    QAction* verb = window.ExplorerContextEntry();
    // Each trigger flips the checkable entry. The verb is added or removed to match the new tick.
    verb->trigger();
    EXPECT_TRUE(verb->isChecked());
    EXPECT_TRUE(ExplorerVerbExists(SExplorerVerb));
    verb->trigger();
    EXPECT_FALSE(verb->isChecked());
    EXPECT_FALSE(ExplorerVerbExists(SExplorerVerb));
}

// Answers every message box with OK and keeps its text, for as long as it lives.
class TBoxAnswerer : public QObject {
public:
    // Polling starts at construction. Queued calls bound to this object stop once it is destroyed.
    TBoxAnswerer() { Next(); }
    // The text of every box answered, in order.
    QStringList Shown;

private:
    // Each event loop turn, it clicks Ok on any modal message box and records its text, then
    // queues itself again.
    void Next() {
        QTimer::singleShot(0, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                Shown.append(box->text());
                box->button(QMessageBox::Ok)->click();
            }
            Next();
        });
    }
};

TEST(OptionsMenu, UseTrayIconWithoutATraySaysSoInABox) {
    test::TXdgEnvironment xdg;
    xdg.Set("XDG_RUNTIME_DIR", QFile::encodeName(xdg.Tree().CreateDir(QStringLiteral("run"))));
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()); // the offscreen platform has none
    TfrmMain window({});
    window.StartUpTimer().stop();
    // Messages are shown as boxes here, where TBoxAnswerer can read them.
    window.Messages().SetDisplayOverride([] { return true; });
    TBoxAnswerer boxes;
    window.UseTrayIconEntry()->setChecked(true);
    window.mUseTrayIconClick();
    // Exactly one box, the no-tray message, then the tick is taken back and no tray program runs.
    EXPECT_EQ(boxes.Shown, QStringList{SNoSystemTray});
    EXPECT_FALSE(window.UseTrayIconEntry()->isChecked());
    EXPECT_FALSE(TrayProgramRuns(200));
}

// A shortcut folder that cannot be made or written is refused with a box;
// the old one stays and no folder is made anywhere.
TEST(OptionsMenu, AShortcutFolderThatCannotBeUsedIsRefused) {
    test::TXdgEnvironment xdg;
    TfrmMain window({});
    window.StartUpTimer().stop();
    testing::internal::CaptureStderr();
    // This run sets the default shortcut folder, which the checks below compare against.
    window.TimerTimer(); // the settings and shortcut folders; no display: it ends
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(window.DefSearchSaveFld().startsWith(u'/'));
    window.Messages().SetDisplayOverride([] { return true; });
    const QString file = xdg.Tree().CreateFile(QStringLiteral("plain"));
    const struct {
        const char* Name;
        QString Folder;
        QString Reason;
    } cases[] = {
        {"below /proc", QStringLiteral("/proc/nope/"), QStringLiteral("No such file or directory.")},
        {"below a file", file + QStringLiteral("/sub/"), QStringLiteral("Not a directory.")},
        {"not a full path", QStringLiteral("Searches/mine"), SShortcutFolderNotFull},
    };
    const QString before = window.DefSearchSaveFld();
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(xdg.Tree().CreateDir(QStringLiteral("cwd"))));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Queued on the dialog before the modal call, so it fills in and accepts the dialog from
        // inside its loop.
        QTimer::singleShot(0, window.SavedSearchSettingsDialog(), [&] {
            window.SavedSearchSettingsDialog()->eDefaultSaveSearchFolder->setText(c.Folder);
            window.SavedSearchSettingsDialog()->accept();
        });
        TBoxAnswerer boxes;
        window.miSavedSearchSettingsClick();
        // The box names the folder with a trailing '/', added when the typed text lacks one.
        const QString folder = c.Folder.endsWith(u'/') ? c.Folder : c.Folder + u'/';
        EXPECT_EQ(boxes.Shown, QStringList{SShortcutFolderUnusable.arg(folder, c.Reason)});
        // Each refusal leaves the old default folder in place.
        EXPECT_EQ(window.DefSearchSaveFld(), before);
    }
    EXPECT_EQ(QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QDir::setCurrent(cwd);
    // A folder that can be made is taken, and made.
    const QString mine = xdg.Tree().Path(QStringLiteral("mine/shortcuts/"));
    QTimer::singleShot(0, window.SavedSearchSettingsDialog(), [&] {
        window.SavedSearchSettingsDialog()->eDefaultSaveSearchFolder->setText(mine);
        window.SavedSearchSettingsDialog()->accept();
    });
    window.miSavedSearchSettingsClick();
    EXPECT_EQ(window.DefSearchSaveFld(), mine);
    EXPECT_TRUE(QFileInfo(mine).isDir());
}

TEST(OptionsMenu, TheKindManagersCancelLeavesTheKindsAlone) {
    test::TXdgEnvironment xdg;
    TfrmMain window({});
    window.StartUpTimer().stop();
    TFileKindList kinds;
    kinds.AddNew(QStringLiteral("Mine"), QStringLiteral(".m"));
    window.SetFileKindList(kinds);
    for (const bool ok : {false, true}) {
        // The dialog deletes every row, then presses Cancel on the first pass and Save on the
        // second.
        QTimer::singleShot(0, window.FileKindsDialog(), [&] {
            TfFileKinds* dialog = window.FileKindsDialog();
            dialog->lvFileKinds->clear(); // every row deleted
            (ok ? dialog->bSave : dialog->bCancel)->click();
        });
        EXPECT_EQ(window.ManageFileKinds(), ok);
        // Cancel leaves the one kind. Save then empties the list, starting from that same kind.
        EXPECT_EQ(window.FileKindList().Count(), ok ? 0 : 1);
    }
}

} // namespace
} // namespace trawlex
