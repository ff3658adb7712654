// The tray program and the options menu: one tray program per user, found
// and closed through its socket; the menu's tick follows it; the folder verb
// entry comes and goes with its tick; the file-kind manager's Cancel leaves
// the window's kinds alone.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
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
#include "mainwindow/tray/TrayChannel.h"

namespace trawlex {
namespace {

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
    xdg.Set("XDG_RUNTIME_DIR", QFile::encodeName(xdg.Tree().CreateDir(QStringLiteral("run"))));
    EXPECT_FALSE(TrayProgramRuns(200));

    QProcess first;
    first.setProcessEnvironment(TrayEnvironment(true));
    first.start(QStringLiteral(TRAWLEX_TRAY_PROGRAM), {});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([] { return TrayProgramRuns(200); }, 60000));

    QProcess second;
    second.setProcessEnvironment(TrayEnvironment(true));
    second.start(QStringLiteral(TRAWLEX_TRAY_PROGRAM), {});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().contains("runs already"));
    EXPECT_EQ(first.state(), QProcess::Running);

    // The menu's tick shows it; unticking closes it.
    TfrmMain window({});
    window.StartUpTimer().stop();
    window.pmOptionsPopup();
    EXPECT_TRUE(window.UseTrayIconEntry()->isChecked());
    window.UseTrayIconEntry()->setChecked(false);
    window.mUseTrayIconClick();
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_FALSE(TrayProgramRuns(200));
    window.pmOptionsPopup();
    EXPECT_FALSE(window.UseTrayIconEntry()->isChecked());
    EXPECT_FALSE(CloseTrayProgram(200)); // nothing left to close
}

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
    for (QAction* action : window.OptionsMenu()->actions())
        if (action->isVisible())
            texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(texts, (QStringList{"Use Tray Icon", "-", "Add to the file manager's context menu",
                                  "Clear search criteria history on exit", "Remember last search values",
                                  "Search Shortcuts Settings", "Customize file kinds", "-", "Show file icons",
                                  "C&olumns", "-", "Check for updates...", "About..."}));
    EXPECT_FALSE(window.WindowsStartEntry()->isVisible());

    QAction* verb = window.ExplorerContextEntry();
    verb->trigger();
    EXPECT_TRUE(verb->isChecked());
    EXPECT_TRUE(ExplorerVerbExists(SExplorerVerb));
    verb->trigger();
    EXPECT_FALSE(verb->isChecked());
    EXPECT_FALSE(ExplorerVerbExists(SExplorerVerb));
}

TEST(OptionsMenu, TheKindManagersCancelLeavesTheKindsAlone) {
    test::TXdgEnvironment xdg;
    TfrmMain window({});
    window.StartUpTimer().stop();
    TFileKindList kinds;
    kinds.AddNew(QStringLiteral("Mine"), QStringLiteral(".m"));
    window.SetFileKindList(kinds);
    for (const bool ok : {false, true}) {
        QTimer::singleShot(0, window.FileKindsDialog(), [&] {
            TfFileKinds* dialog = window.FileKindsDialog();
            dialog->lvFileKinds->clear(); // every row deleted
            (ok ? dialog->bSave : dialog->bCancel)->click();
        });
        EXPECT_EQ(window.ManageFileKinds(), ok);
        EXPECT_EQ(window.FileKindList().Count(), ok ? 0 : 1);
    }
}

} // namespace
} // namespace trawlex
