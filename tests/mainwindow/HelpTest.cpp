// The help: where the help file is found, and the offer of the online help
// when it is missing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include "common/Printers.h"
#include "common/TempTree.h"
#include "mainwindow/Help.h"
#include "mainwindow/MessageBoxes.h"

namespace trawlex {
namespace {

TEST(FindHelpFile, CurrentFolderThenBesideTheProgramThenCommonData) {
    const struct {
        const char* Name;
        bool InCurrent, BesideProgram, InCommon;
        const char* Expected; // the folder the file is found in
    } cases[] = {
        {"only in the current folder", true, false, false, "current/"},
        {"beside the program, started from another folder", false, true, false, "program/"},
        {"only in the common data folder", false, false, true, "common/Vantorel/Tapline/"},
        {"the current folder comes first", true, true, true, "current/"},
        {"the program's folder before the common one", false, true, true, "program/"},
        {"nowhere", false, false, false, nullptr},
    };
    for (const auto& c : cases) {
        test::TTempTree tree;
        tree.CreateDir(QStringLiteral("current"));
        tree.CreateDir(QStringLiteral("program"));
        tree.CreateDir(QStringLiteral("common"));
        if (c.InCurrent)
            tree.CreateFile(QStringLiteral("current/TaplineUtilities.chm"));
        if (c.BesideProgram)
            tree.CreateFile(QStringLiteral("program/TaplineUtilities.chm"));
        if (c.InCommon)
            tree.CreateFile(QStringLiteral("common/Vantorel/Tapline/TaplineUtilities.chm"));
        // The folders as the system gives them: no trailing delimiter.
        const QString found = FindHelpFile(tree.Path("current"), tree.Path("program"), tree.Path("common"));
        const QString expected =
            c.Expected ? tree.Path(QString::fromLatin1(c.Expected) + "TaplineUtilities.chm") : QString();
        EXPECT_EQ(found, expected) << c.Name;
    }
}

TEST(FindHelpFile, WrongPlacesAndUnknownFolders) {
    test::TTempTree tree;
    // Directly in the common folder is not where an installation puts it, and
    // a folder of that name is no help file.
    tree.CreateFile(QStringLiteral("common/TaplineUtilities.chm"));
    tree.CreateDir(QStringLiteral("program/TaplineUtilities.chm"));
    EXPECT_EQ(FindHelpFile(tree.Path("current"), tree.Path("program"), tree.Path("common")), QString());
    // An unknown folder is skipped, never taken as the current one.
    tree.CreateFile(QStringLiteral("common/Vantorel/Tapline/TaplineUtilities.chm"));
    EXPECT_EQ(FindHelpFile(QString(), QString(), tree.Path("common/")),
              tree.Path("common/Vantorel/Tapline/TaplineUtilities.chm"));
    EXPECT_EQ(FindHelpFile(QString(), QString(), QString()), QString());
}

TEST(OnlineHelp, AnUnencryptedAddressOnTheMakersHost) {
    EXPECT_EQ(OnlineHelpUrl(), QStringLiteral("http://") + MakerWebHost + QStringLiteral("/tapline/help/"));
    EXPECT_FALSE(MakerWebHost.isEmpty());
    EXPECT_FALSE(MakerWebHost.contains(u'/'));
}

// The help over real boxes (the test answers them) and a fake opener.
class HelpTest : public testing::Test {
protected:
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
            if (!box || box == aPrevious.data()) {
                PressWhenShown(aButtons, aPrevious);
                return;
            }
            FShown.append(box->text());
            box->button(aButtons.first())->click();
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

TEST_F(HelpTest, WithTheHelpFileItIsOpened) {
    test::TTempTree tree;
    const QString file = tree.CreateFile(QStringLiteral("program/TaplineUtilities.chm"));
    ASSERT_TRUE(FHelp.InstallHelpHandler(tree.Path("current"), tree.Path("program"), QString()));
    EXPECT_EQ(FHelp.HelpFile(), file);
    EXPECT_TRUE(FHelp.ShowHelpContext(270));
    EXPECT_EQ(FOpened, QStringList{file});
    EXPECT_TRUE(FShown.isEmpty());

    // No viewer for the file: the shell's reason is shown.
    FOpenerResult = 31;
    PressWhenShown({QMessageBox::Ok});
    EXPECT_FALSE(FHelp.ShowHelpContext(270));
    EXPECT_EQ(FShown, QStringList{QStringLiteral(
                          "There is no application associated with the given file name extension.")});
}

TEST_F(HelpTest, WithoutTheHelpFileTheOnlineHelpIsOffered) {
    test::TTempTree tree;
    EXPECT_FALSE(FHelp.InstallHelpHandler(tree.Path("current"), tree.Path("program"), tree.Path("common")));
    EXPECT_EQ(FHelp.HelpFile(), QString());

    // No: nothing further.
    PressWhenShown({QMessageBox::No});
    EXPECT_FALSE(FHelp.ShowHelpContext(320));
    EXPECT_EQ(FShown, QStringList{SOfferOnlineHelp});
    EXPECT_TRUE(FOpened.isEmpty());

    // Yes: the browser opens the online help.
    PressWhenShown({QMessageBox::Yes});
    EXPECT_TRUE(FHelp.ShowHelpContext(390));
    EXPECT_EQ(FOpened, QStringList{OnlineHelpUrl()});

    // The browser does not start: the error box, and no success.
    FOpenerResult = 2;
    PressWhenShown({QMessageBox::Yes, QMessageBox::Ok});
    EXPECT_FALSE(FHelp.OfferOnlineHelp());
    ASSERT_EQ(FShown.size(), 4);
    EXPECT_EQ(FShown[3], QStringLiteral("There was an error trying to open your browser: "
                                        "The specified file was not found."));
    EXPECT_EQ(FBoxes.ExitCode(), 0);
}

TEST(HelpUnattended, TheOfferIsDeclinedWithoutAsking) {
    TMessageBoxes boxes;
    boxes.SetUnattended();
    THelp help(boxes);
    int opened = 0;
    help.SetOpener([&](const QString&) { return ++opened, 42; });
    EXPECT_FALSE(help.OfferOnlineHelp());
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(boxes.ExitCode(), 0);
}

} // namespace
} // namespace trawlex
