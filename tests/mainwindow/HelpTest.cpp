// The help: where the pages are found (never in the working folder), each
// window's and page's F1 opening its page in the help window, the window
// closing before a question, and the offer of the online help when the
// pages are missing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <functional>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include "common/Printers.h"
#include "common/TempTree.h"
#include "common/XdgEnvironment.h"
#include "core/HelpContexts.h"
#include "criteria/DriveForm.h"
#include "criteria/FileKindsDialog.h"
#include "mainwindow/AboutForm.h"
#include "mainwindow/ColumnsDialog.h"
#include "mainwindow/Help.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MessageBoxes.h"
#include "mainwindow/SavedSearchSettings.h"

namespace trawlex {
namespace {

// The folder of the built program, whose help/ the build fills.
QString BuiltProgramFolder() {
    // The build supplies this folder as a UTF-8 string, so a path with non-ASCII characters
    // reaches QString intact.
    return QString::fromUtf8(TRAWLEX_PROGRAM_DIR);
}

TEST(HelpPages, TheBuiltProgramFindsEveryShippedPageBesideIt) {
    TMessageBoxes boxes;
    THelp help(boxes);
    // No data folders are passed, so the only place the pages can be found is the help folder
    // beside the program.
    ASSERT_TRUE(help.InstallHelpHandler(BuiltProgramFolder(), {}));
    EXPECT_EQ(help.HelpFolder(), BuiltProgramFolder() + HelpBesideProgram);
    const QStringList shipped =
        QDir(QString::fromUtf8(TRAWLEX_HELP_DIR)).entryList({QStringLiteral("*.html")}, QDir::Files);
    // Without this, an empty shipped list would make the loop below pass while checking nothing.
    ASSERT_FALSE(shipped.isEmpty());
    for (const QString& page : shipped)
        EXPECT_TRUE(QFileInfo(help.HelpFolder() + page).isFile()) << page.toStdString();
}

TEST(FindHelpFolder, BesideTheProgramThenTheDataFolders) {
    // Each case places index.html in some of three candidate folders and names the folder the
    // search must return, or none.
    const struct {
        const char* Name;
        bool BesideProgram, InFirstData, InSecondData;
        const char* Expected;
    } cases[] = {
        {"beside the program", true, false, true, "program/help/"},
        {"only in a data folder", false, false, true, "data2/trawlex/help/"},
        {"the first data folder first", false, true, true, "data1/trawlex/help/"},
        {"nowhere", false, false, false, nullptr},
    };
    // A fresh tree per case keeps one case's files from satisfying the next.
    for (const auto& c : cases) {
        test::TTempTree tree;
        if (c.BesideProgram)
            tree.CreateFile(QStringLiteral("program/help/index.html"));
        if (c.InFirstData)
            tree.CreateFile(QStringLiteral("data1/trawlex/help/index.html"));
        if (c.InSecondData)
            tree.CreateFile(QStringLiteral("data2/trawlex/help/index.html"));
        tree.CreateFile(QStringLiteral("program/trawlex/help/index.html")); // not where it is looked for
        // The data list holds an empty entry and one with a trailing slash. The second case
        // expects "data2/trawlex/help/", so the empty entry is passed over and the slash is not
        // doubled.
        const QString found =
            FindHelpFolder(tree.Path("program"), {tree.Path("data1"), QString(), tree.Path("data2/")});
        // A null Expected stands for "found nowhere", which must come back as an empty string.
        EXPECT_EQ(found, c.Expected ? tree.Path(QString::fromLatin1(c.Expected)) : QString()) << c.Name;
    }
}

TEST(FindHelpFolder, NeverTheWorkingFolder) {
    // The XDG environment gives the run its own data home inside a temporary tree, which is the
    // folder checked at the end.
    test::TXdgEnvironment xdg;
    xdg.Tree().CreateFile(QStringLiteral("work/help/index.html"));
    xdg.Tree().CreateFile(QStringLiteral("work/trawlex/help/index.html"));
    const QString before = QDir::currentPath();
    // Both help layouts are placed under the working folder, so a search that looked there in
    // either form would succeed.
    ASSERT_TRUE(QDir::setCurrent(xdg.Tree().Path(QStringLiteral("work"))));
    TMessageBoxes boxes;
    THelp help(boxes);
    EXPECT_FALSE(help.InstallHelpHandler());
    // The working folder is restored at once, so a failed expectation cannot leave later tests
    // running from the temporary tree.
    QDir::setCurrent(before);
    // The data folders are.
    xdg.Tree().CreateFile(QStringLiteral("home/.local/share/trawlex/help/index.html"));
    // The same THelp is installed a second time after the failed attempt, and now it finds the
    // pages in the data home.
    EXPECT_TRUE(help.InstallHelpHandler());
    EXPECT_EQ(help.HelpFolder(), xdg.DataHome() + QStringLiteral("/trawlex/help/"));
}

TEST(OnlineHelp, AnEncryptedAddressOnTheMakersHost) {
    EXPECT_EQ(OnlineHelpUrl(), QStringLiteral("https://") + MakerWebHost + QStringLiteral("/tapline/help/"));
    // A host without a slash means the concatenation above yields exactly one path, the help
    // folder.
    EXPECT_FALSE(MakerWebHost.contains(u'/'));
}

TEST(HelpPages, EveryContextHasItsPageAndEveryPageExists) {
    // Every help context the program uses. Each needs its own page, and that page must exist among
    // the shipped sources.
    const int contexts[] = {HelpContextWarning,        HelpContextAbout,           HelpContextMain,
                            HelpContextColumns,        HelpContextSavedSearch,     HelpContextStatistics,
                            HelpContextExport,         HelpContextSearchEasy,      HelpContextSearchMain,
                            HelpContextSearchSize,     HelpContextSearchDate,      HelpContextSearchAttributes,
                            HelpContextSearchMisc,     HelpContextSearchScript,    HelpContextRegExHelp};
    for (const int context : contexts) {
        EXPECT_NE(HelpPageOf(context), HelpIndexPage) << context;
        EXPECT_TRUE(QFileInfo::exists(QString::fromUtf8(TRAWLEX_HELP_DIR) + HelpPageOf(context))) << context;
    }
    // A context with no page falls back to the index page.
    EXPECT_EQ(HelpPageOf(12345), HelpIndexPage);
}

// Sends F1 to a widget as a keyboard would.
void PressF1(QWidget* aWidget) {
    // keyClick sends both the press and the release, as a real key would.
    QTest::keyClick(aWidget, Qt::Key_F1);
}

TEST(HelpPages, F1OpensThePageOfEachWindowAndPage) {
    test::TXdgEnvironment xdg;
    TfrmMain window({});
    // Stopping the start-up timer keeps the start-up routine from running during the test and
    // ending the window.
    window.StartUpTimer().stop();
    ASSERT_TRUE(window.Help().InstallHelpHandler(BuiltProgramFolder(), {}));
    // Yields an empty string unless the help window exists and is visible, so an empty result also
    // proves the window is closed.
    const auto shown = [&] {
        THelpWindow* help = window.Help().Window();
        return help && help->isVisible() ? help->CurrentPage() : QString();
    };

    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    PressF1(&window);
    EXPECT_EQ(shown(), QStringLiteral("main.html"));
    // A question closes the help window before it is asked.
    QString beforeAnswer = QStringLiteral("not asked");
    // The zero-delay timer fires inside AskUser's modal loop. It notes what help is shown at that
    // moment and then answers No.
    QTimer::singleShot(0, [&] {
        beforeAnswer = shown();
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::No)->click();
    });
    // The override lets AskUser put up a real box in this run; it is removed straight afterwards
    // so later steps are unaffected.
    window.Messages().SetDisplayOverride([] { return true; });
    EXPECT_EQ(window.Messages().AskUser(QStringLiteral("?"), mbYes | mbNo, mrYes, TMsgDlgType::Confirmation, 0), mrNo);
    window.Messages().SetDisplayOverride({});
    EXPECT_EQ(beforeAnswer, QString());

    TfrmDrive* search = window.SearchWindow();
    search->SetEasyMode(true);
    search->show();
    // The search window reacts to the F1 release on its page control, so only the release event is
    // sent.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(search->pcMain, &release);
    EXPECT_EQ(shown(), QStringLiteral("search.html"));
    search->SetEasyMode(false);
    const QStringList pages{"search-main.html", "search-size.html", "search-date.html",
                            "search-attributes.html", "search-misc.html", "columns.html"};
    // Each page change sets the page's help.
    for (qsizetype i = pages.size() - 1; i >= 0; --i) {
        search->pcMain->setCurrentIndex(i);
        QApplication::sendEvent(search->pcMain, &release);
        EXPECT_EQ(shown(), pages[i]) << i;
    }
    search->hide();
    window.hide(); // the dialogs are modal over it when the program shows them

    // Shows and activates the dialog, presses F1, reads the page the help window shows, and hides
    // the dialog again before returning.
    const auto dialogF1 = [&](QWidget* aDialog) {
        aDialog->show();
        aDialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(aDialog));
        PressF1(aDialog);
        const QString page = shown();
        aDialog->hide();
        return page;
    };
    EXPECT_EQ(dialogF1(window.FileKindsDialog()), QStringLiteral("options.html"));
    EXPECT_EQ(dialogF1(window.FileKindPropertiesDialog()), QStringLiteral("options.html"));
    EXPECT_EQ(dialogF1(window.SavedSearchSettingsDialog()), QStringLiteral("options.html"));
    EXPECT_EQ(dialogF1(window.AboutBox()), QStringLiteral("about.html"));
    // The columns dialog is built here, with its help callback routed to the main window's help.
    TfrmColumns columns(window.Rows(), [&](int aContext) { window.ShowHelpContext(aContext); });
    EXPECT_EQ(dialogF1(&columns), QStringLiteral("columns.html"));

    // Links between pages, back and the contents.
    THelpWindow* help = window.Help().Window();
    ASSERT_TRUE(help);
    // Starting from the index and following a link leaves one step of history, so backward must
    // return to the index.
    help->ShowPage(HelpIndexPage);
    help->Browser->setSource(QUrl(QStringLiteral("regex.html")));
    EXPECT_EQ(help->CurrentPage(), QStringLiteral("regex.html"));
    help->Browser->backward();
    EXPECT_EQ(help->CurrentPage(), HelpIndexPage);
}

TEST(HelpPages, ExportClosesTheHelpWindowBeforeItsFileDialog) {
    test::TXdgEnvironment xdg;
    TfrmMain window({});
    window.StartUpTimer().stop();
    ASSERT_TRUE(window.Help().InstallHelpHandler(BuiltProgramFolder(), {}));
    window.show();
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "Export Selected Data" : "Export");
        window.ShowHelpContext(HelpContextMain);
        ASSERT_TRUE(window.Help().Window() && window.Help().Window()->isVisible());
        bool dialogShown = false;
        bool helpShownWithIt = false;
        // Timers created with this object as their context are dropped when it goes out of scope,
        // so no pending answer reaches the next iteration.
        QObject answering; // no answer outlives the case
        // Keeps re-arming itself on the next event-loop turn until a file dialog is the modal
        // widget. It then records whether help was still visible and cancels.
        std::function<void()> answer = [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                QTimer::singleShot(0, &answering, answer);
                return;
            }
            dialogShown = true;
            helpShownWithIt = window.Help().Window() && window.Help().Window()->isVisible();
            dialog->reject();
        };
        QTimer::singleShot(0, &answering, answer);
        // The export call blocks in the file dialog's modal loop until answer rejects it, so the
        // flags are set before the checks.
        selected ? window.mExportSelectedClick() : window.bExportClick();
        EXPECT_TRUE(dialogShown);
        EXPECT_FALSE(helpShownWithIt);
    }
}

// The online help over real boxes (the test answers them) and a fake opener.
class HelpTest : public testing::Test {
protected:
    // Boxes are forced to show, and the opener records each target it is given. It returns
    // FOpenerResult, which the test changes to simulate a failed start.
    HelpTest() {
        FBoxes.SetDisplayOverride([] { return true; });
        FHelp.SetOpener([this](const QString& aTarget) {
            FOpened.append(aTarget);
            return FOpenerResult;
        });
    }

    // Presses the buttons, one per box, as each box comes up, and records the boxes' texts.
    void PressWhenShown(QList<QMessageBox::StandardButton> aButtons, QPointer<QMessageBox> aPrevious = {}) {
        QTimer::singleShot(0, [this, aButtons, aPrevious] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // No box is up yet, or the previous one is still the modal widget while it closes. Try
            // again on the next turn instead of clicking it twice.
            if (!box || box == aPrevious.data()) {
                PressWhenShown(aButtons, aPrevious);
                return;
            }
            FShown.append(box->text());
            box->button(aButtons.first())->click();
            // The remaining buttons wait for a box other than this one.
            if (aButtons.size() > 1)
                PressWhenShown(aButtons.mid(1), box);
        });
    }

    TMessageBoxes FBoxes;
    THelp FHelp{FBoxes};
    QStringList FOpened;
    QStringList FShown;
    int FOpenerResult = 42;
};

TEST_F(HelpTest, WithoutThePagesTheOnlineHelpIsOffered) {
    test::TTempTree tree;
    // The empty tree holds no pages in either folder, so installation fails and no help folder is
    // recorded.
    EXPECT_FALSE(FHelp.InstallHelpHandler(tree.Path("program"), {tree.Path("data")}));
    EXPECT_EQ(FHelp.HelpFolder(), QString());

    // No: nothing further.
    PressWhenShown({QMessageBox::No});
    // Declining the offer shows exactly one box, opens nothing and creates no help window.
    EXPECT_FALSE(FHelp.ShowHelpContext(320));
    EXPECT_EQ(FShown, QStringList{SOfferOnlineHelp});
    EXPECT_TRUE(FOpened.isEmpty());
    EXPECT_EQ(FHelp.Window(), nullptr);

    // Yes: the browser opens the online help.
    PressWhenShown({QMessageBox::Yes});
    // Accepting hands the online address to the opener, and the default result of 42 counts as
    // success.
    EXPECT_TRUE(FHelp.ShowHelpContext(390));
    EXPECT_EQ(FOpened, QStringList{OnlineHelpUrl()});

    // The browser does not start: the error box, and no success.
    FOpenerResult = 2;
    // The offer is answered Yes, and then the error box that follows is answered Ok.
    PressWhenShown({QMessageBox::Yes, QMessageBox::Ok});
    EXPECT_FALSE(FHelp.OfferOnlineHelp());
    // Four texts in all: one from each earlier offer, then this offer and its error box.
    ASSERT_EQ(FShown.size(), 4);
    EXPECT_EQ(FShown[3], QStringLiteral("There was an error trying to open your browser: "
                                        "The specified file was not found."));
    // An error box about the browser leaves the exit code untouched.
    EXPECT_EQ(FBoxes.ExitCode(), 0);
}

TEST(HelpUnattended, TheOfferIsDeclinedWithoutAsking) {
    TMessageBoxes boxes;
    // Unattended, the offer returns false without showing a box, so no button presses are queued
    // and the opener is never called.
    boxes.SetUnattended();
    THelp help(boxes);
    int opened = 0;
    // The comma operator counts the call and then returns the success value.
    help.SetOpener([&](const QString&) { return ++opened, 42; });
    EXPECT_FALSE(help.OfferOnlineHelp());
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(boxes.ExitCode(), 0);
}

} // namespace
} // namespace trawlex
