/*
 * Tests the drive tree and folder list of the search window against a fake drive source and a test
 * host that counts description refreshes and search-button updates and keeps hints. Each test
 * starts with five fake drives and a fresh TLocationLists. Its folder chooser, input box and Ctrl
 * check are replaced by lambdas that log captions and return fixture fields, and drive-change
 * handling is attached. Tests call the event-handler methods directly or send real key and mouse
 * events. They then read back the ticked drive roots, the ticked folders, hints and counters.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QTimer>
#include <functional>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>

#include "common/Printers.h"
#include "criteria/CriteriaTestHost.h"
#include "criteria/DriveList.h"
#include "criteria/FindControl.h"
#include "criteria/LocationFakes.h"
#include "criteria/LocationLists.h"

namespace trawlex {
namespace {

using test::Control;
using test::FakeDrive;

// Hint texts the host is expected to receive when a ticked drive or folder fails its check.
const QString SNoDrive = QStringLiteral("The drive does not exist");
const QString SNoDisk = QStringLiteral("No disk in drive or drive does not exist");

class LocationLists : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected lists of checked roots in these tests follow this order, C to G; C and D
        // are the only DRIVE_FIXED entries.
        FSource.Drives = {
            FakeDrive('C', "/", DRIVE_FIXED),
            FakeDrive('D', "/home", DRIVE_FIXED, "home"),
            FakeDrive('E', "/media/user/Stick", DRIVE_REMOVABLE, "Stick"),
            FakeDrive('F', "/mnt/share", DRIVE_REMOTE),
            FakeDrive('G', "/media/cdrom", DRIVE_CDROM),
        };
        // The dialogs and the Ctrl test are replaced before any handler that could open them runs.
        FLists = std::make_unique<TLocationLists>(FHost, &FWindow, &FSource);
        // Logs the caption and returns FChosen; an empty FChosen stands for Cancel.
        FLists->ChooseFolder = [this](QWidget*, const QString& aCaption) {
            FDialogCaptions.append(aCaption);
            return FChosen;
        };
        // Logs caption, prompt and default joined by '|', so "Enter path|Path|" means an empty
        // default; returns FTyped.
        FLists->InputBox = [this](QWidget*, const QString& aCaption, const QString& aPrompt,
                                  const QString& aDefault) {
            FDialogCaptions.append(aCaption + u'|' + aPrompt + u'|' + aDefault);
            return FTyped;
        };
        FLists->ControlKeyDown = [this] { return FControl; };
        // The rows are built from FSource before drive changes are attached; a test that needs the
        // detached state detaches again.
        FLists->RefreshDrives(false);
        FLists->SetDriveChangeAttached(true);
    }

    QTreeWidget* Drives() const { return Control<QTreeWidget>(FLists.get(), "lvDrives"); }
    QListWidget* Paths() const { return Control<QListWidget>(FLists.get(), "lbPaths"); }

    QStringList Folders() const {
        QStringList texts;
        for (int i = 0; i < Paths()->count(); ++i)
            texts.append(Paths()->item(i)->text());
        return texts;
    }
    // Returns the first item whose text matches exactly, letter case included, or null.
    QListWidgetItem* Folder(const char* aText) const {
        for (int i = 0; i < Paths()->count(); ++i)
            if (Paths()->item(i)->text() == QString::fromUtf8(aText))
                return Paths()->item(i);
        return nullptr;
    }
    QTreeWidgetItem* DriveRow(char aLetter) const {
        for (int i = 0; i < Drives()->topLevelItemCount(); ++i)
            if (ItemDriveLetter(Drives(), i) == QLatin1Char(aLetter))
                return Drives()->topLevelItem(i);
        return nullptr;
    }
    // The user ticks or unticks a drive row with the mouse: the change, then the click.
    void ClickDriveTick(char aLetter) {
        // Making the row current first lets the click handler see the row the user clicked.
        QTreeWidgetItem* row = DriveRow(aLetter);
        Drives()->setCurrentItem(row);
        row->setCheckState(0, row->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        FLists->lvDrivesClick();
    }
    // The user ticks a folder with the keyboard.
    void ToggleFolderByKey(const char* aText) {
        Paths()->setCurrentItem(Folder(aText));
        // Space goes through the list widget itself, so the tick reaches the lists object by the
        // widget's own signals rather than by a direct call.
        QTest::keyClick(Paths(), Qt::Key_Space);
    }
    static QStringList MenuTexts(const QMenu* aMenu) {
        QStringList texts;
        // Separators become "-", so menu layouts can be compared as plain string lists.
        for (const QAction* action : aMenu->actions())
            texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    }

    test::TCriteriaTestHost FHost;
    test::TFakeDriveSource FSource;
    QWidget FWindow;
    // Built in SetUp so the lambdas can capture this; declared last, so it is destroyed before the
    // window, source and host it uses.
    std::unique_ptr<TLocationLists> FLists;
    QStringList FDialogCaptions;
    QString FChosen;
    QString FTyped;
    // What ControlKeyDown reports; true sends bAddPathClick to the input box instead of the folder
    // chooser.
    bool FControl = false;
};

TEST_F(LocationLists, ControlsAndMenus) {
    EXPECT_EQ(MenuTexts(Control<QMenu>(FLists.get(), "pmPaths")),
              (QStringList{"Add path", "Add path (manually)", "Remove selected", "Remove all", "-",
                           "Check all", "Uncheck all"}));
    EXPECT_EQ(MenuTexts(Control<QMenu>(FLists.get(), "pmDrives")),
              (QStringList{"Check all FIXED", "Uncheck all FIXED", "-", "Check all", "Uncheck all", "-",
                           "This Drive Only"}));
    EXPECT_TRUE(Control<QLabel>(FLists.get(), "lAddPath")->text().contains(QStringLiteral(">Add path<")));
    EXPECT_EQ(Control<QTreeWidget>(FLists.get(), "lvDrives")->parentWidget(), &FWindow);
    EXPECT_EQ(Control<QListWidget>(FLists.get(), "lbPaths")->parentWidget(), &FWindow);
    // Five rows, since every fake drive is Listed.
    EXPECT_EQ(Drives()->topLevelItemCount(), 5);
    EXPECT_FALSE(Control<QAction>(FLists.get(), "mRemoveSelected")->isEnabled());
}

// C passes its check and is ticked. Adding "/var/Temp" stores "/var/Temp/" ticked and unticks C,
// which holds it. Ticking C again unticks the folder. No hint appears because every check passes.
TEST_F(LocationLists, AFolderAndItsDriveExcludeEachOther) {
    ClickDriveTick('C');
    EXPECT_EQ(FLists->CheckedDriveRoots(), QStringList{"/"});

    FLists->AddSearchPath(QStringLiteral("/var/Temp"));
    EXPECT_EQ(Folders(), QStringList{"/var/Temp/"});
    EXPECT_EQ(FLists->CheckedFolders(), QStringList{"/var/Temp/"});
    EXPECT_TRUE(FLists->CheckedDriveRoots().isEmpty()); // the folder's drive lost its tick

    ClickDriveTick('C');
    EXPECT_EQ(FLists->CheckedDriveRoots(), QStringList{"/"});
    EXPECT_TRUE(FLists->CheckedFolders().isEmpty());
    EXPECT_TRUE(FHost.Hints.isEmpty());
}

TEST_F(LocationLists, AFolderBelongsToTheDriveWithTheLongestRoot) {
    ClickDriveTick('C');
    ClickDriveTick('D');
    // /home/user is on D, not on C, and /homework is on C.
    FLists->AddSearchPath(QStringLiteral("/home/user"));
    // "/home/user/" unticks D, whose root "/home/" is longer than "/", so C keeps its tick.
    EXPECT_EQ(FLists->CheckedDriveRoots(), QStringList{"/"});
    FLists->AddSearchPath(QStringLiteral("/homework"));
    // "/homework/" does not start with "/home/", so it belongs to "/" and C loses its tick.
    EXPECT_TRUE(FLists->CheckedDriveRoots().isEmpty());
    EXPECT_EQ(FLists->CheckedFolders(), (QStringList{"/home/user/", "/homework/"}));

    // Ticking D unticks only its folder.
    ClickDriveTick('D');
    EXPECT_EQ(FLists->CheckedFolders(), QStringList{"/homework/"});
    // A ticked drive row unticks folders of every ticked drive, not only the clicked one.
    FLists->AddFolderItem(QStringLiteral("/home/user/"));
    ClickDriveTick('E');
    EXPECT_EQ(FLists->CheckedFolders(), QStringList{"/homework/"});
}

// Each case starts from an empty list. Surrounding spaces and control characters are stripped, so
// " \t/data/x \x01\n" gives "/data/x/". A path that already ends in a slash gets no second one.
// Blank or empty input adds nothing.
TEST_F(LocationLists, AddedPathsAreTakenLiterallyAndKeptOnce) {
    struct TCase {
        QString Typed;
        QStringList Expected;
    };
    const TCase cases[] = {
        {QStringLiteral("/data/a*b?/c|\"<>"), {"/data/a*b?/c|\"<>/"}}, // Linux names, taken literally
        {QStringLiteral(" \t/data/x \x01\n"), {"/data/x/"}},
        {QStringLiteral("/data/y/"), {"/data/y/"}},
        {QStringLiteral("   "), {}},
        {QStringLiteral("/tmp/*?"), {"/tmp/*?/"}},
        {QString(), {}},
    };
    for (const TCase& c : cases) {
        FLists->ClearFolders();
        FLists->AddSearchPath(c.Typed);
        EXPECT_EQ(Folders(), c.Expected) << c.Typed.toStdString();
        EXPECT_EQ(FLists->CheckedFolders(), c.Expected) << c.Typed.toStdString();
    }

    // The same folder again selects and ticks the existing item; another
    // letter case names another folder on Linux and gets an item of its own.
    FLists->ClearFolders();
    // Unticked here, so the second add must both tick the item again and make it current.
    FLists->AddSearchPath(QStringLiteral("/Data/Photos"));
    FLists->bDeselectAllClick();
    FLists->AddSearchPath(QStringLiteral("/Data/Photos/"));
    EXPECT_EQ(Folders(), QStringList{"/Data/Photos/"});
    EXPECT_EQ(FLists->CheckedFolders(), QStringList{"/Data/Photos/"});
    EXPECT_EQ(Paths()->currentItem(), Folder("/Data/Photos/"));
    FLists->AddSearchPath(QStringLiteral("/data/photos/"));
    EXPECT_EQ(Folders(), (QStringList{"/Data/Photos/", "/data/photos/"}));
    EXPECT_EQ(FLists->CheckedFolders(), Folders());
}

// Items sort case-insensitively, so "/B2/" falls between "/b/" and "/C/"; the repeated "/C/" adds
// no item.
TEST_F(LocationLists, FoldersSortWithoutRegardToCase) {
    for (const char* folder : {"/b/", "/C/", "/a/", "/B2/"})
        FLists->AddFolderItem(QString::fromUtf8(folder));
    FLists->AddFolderItem(QStringLiteral("/C/")); // already there
    EXPECT_EQ(Folders(), (QStringList{"/a/", "/b/", "/B2/", "/C/"}));
    EXPECT_EQ(FLists->CheckedFolders(), Folders());
    FLists->ClearFolders();
    EXPECT_TRUE(Folders().isEmpty());
}

// The share answers no queries, and the stick was unmounted after listing. "temp" has no leading
// slash, so no drive holds it. "/mnt/share/docs" lands on the silent share.
// "/media/user/Stick/docs" falls to "/". Each probe must run under the hourglass, and the override
// must be gone afterwards.
TEST_F(LocationLists, TickedPlacesAreChecked) {
    FSource.Find(QStringLiteral("/mnt/share/"))->Answers = false;        // server gone
    FSource.Find(QStringLiteral("/media/user/Stick/"))->Mounted = false; // pulled since listing
    struct TCase {
        const char* Path;
        bool StaysTicked;
        const char* Hint;
    };
    const TCase cases[] = {
        {"/var/log", true, nullptr},
        {"temp", false, "The drive does not exist"}, // relative: no drive part
        {"/mnt/share/docs", false, "No disk in drive or drive does not exist"},
        {"/media/user/Stick/docs", true, nullptr}, // now a folder of the root file system
    };
    for (const TCase& c : cases) {
        FHost.Hints.clear();
        FSource.QueriedWithoutHourglass = false;
        FLists->AddSearchPath(QString::fromUtf8(c.Path));
        // None of these paths ends in a slash, so the stored text is the path plus one.
        const QString stored = QString::fromUtf8(c.Path) + u'/';
        ASSERT_NE(Folder(stored.toUtf8().constData()), nullptr) << c.Path;
        EXPECT_EQ(Folder(stored.toUtf8().constData())->checkState() == Qt::Checked, c.StaysTicked) << c.Path;
        EXPECT_EQ(FHost.Hints, c.Hint ? QStringList{QString::fromUtf8(c.Hint)} : QStringList()) << c.Path;
        EXPECT_FALSE(FSource.QueriedWithoutHourglass) << c.Path;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << c.Path;
    }
}

// Check all checks each row in order. The unmounted stick loses its tick with the no-drive hint,
// then the silent CD-ROM with the no-disk hint. F answers and keeps its tick.
TEST_F(LocationLists, CheckAllDrivesChecksEachRow) {
    FSource.Find(QStringLiteral("/media/cdrom/"))->Answers = false;      // no disc
    FSource.Find(QStringLiteral("/media/user/Stick/"))->Mounted = false; // pulled
    FLists->mCheckAllClick();
    EXPECT_EQ(FLists->CheckedDriveRoots(), (QStringList{"/", "/home/", "/mnt/share/"}));
    EXPECT_EQ(FHost.Hints, (QStringList{SNoDrive, SNoDisk}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    FLists->mUnCheckAllClick();
    EXPECT_TRUE(FLists->CheckedDriveRoots().isEmpty());
    FLists->mCheckAllFixedClick();
    EXPECT_EQ(FLists->CheckedDriveRoots(), (QStringList{"/", "/home/"}));
    FLists->mCheckAllClick();
    // Check all drops E and G again, so unticking the fixed drives leaves F alone.
    FLists->mUnCheckAllFixedClick();
    EXPECT_EQ(FLists->CheckedDriveRoots(), QStringList{"/mnt/share/"});
}

// While detached, TickDriveRoot ticks only an exact root without probing or updating the search
// button; "/media" is no root and returns false. After attaching, the rebuild checks each
// re-ticked row, and the silent G goes with one no-disk hint.
TEST_F(LocationLists, DrivesTickedFromCodeWhileDetachedAreNotChecked) {
    // The window fills the list before it shows.
    FSource.Find(QStringLiteral("/media/cdrom/"))->Answers = false;
    FLists->SetDriveChangeAttached(false);
    EXPECT_TRUE(FLists->TickDriveRoot(QStringLiteral("/media/cdrom/")));
    EXPECT_FALSE(FLists->TickDriveRoot(QStringLiteral("/media")));
    EXPECT_EQ(FLists->CheckedDriveRoots(), QStringList{"/media/cdrom/"});
    EXPECT_EQ(FHost.SearchButtonUpdates, 0);
    EXPECT_EQ(FSource.DiskQueries, 0);
    FLists->TickFixedDrives();
    EXPECT_EQ(FLists->CheckedDriveRoots(), (QStringList{"/", "/home/", "/media/cdrom/"}));

    // Shown: a rebuild checks each re-ticked row.
    FLists->SetDriveChangeAttached(true);
    FLists->cbDrivesABClick(true);
    EXPECT_EQ(FLists->CheckedDriveRoots(), (QStringList{"/", "/home/"}));
    EXPECT_EQ(FHost.Hints, QStringList{SNoDisk});
}

// Only the current row keeps its tick; with no current row every row is unticked.
TEST_F(LocationLists, ThisDriveOnly) {
    FLists->mCheckAllClick();
    Drives()->setCurrentItem(DriveRow('D'));
    FLists->mThisDriveOnlyClick();
    EXPECT_EQ(FLists->CheckedDriveRoots(), QStringList{"/home/"});

    FLists->mCheckAllClick();
    Drives()->setCurrentItem(nullptr);
    FLists->mThisDriveOnlyClick();
    EXPECT_TRUE(FLists->CheckedDriveRoots().isEmpty());
}

// The count is ticked drives plus ticked folders, with folders left out in the easy layout: C plus
// two folders gives 3, the easy layout gives 1.
TEST_F(LocationLists, SearchButtonRecount) {
    // The Search button follows ticks of drives and folders the user makes...
    int before = FHost.SearchButtonUpdates;
    ClickDriveTick('C');
    EXPECT_GT(FHost.SearchButtonUpdates, before);
    EXPECT_EQ(FLists->CountCheckedLocations(), 1);
    FLists->AddFolderItem(QStringLiteral("/home/a/"));
    FLists->AddFolderItem(QStringLiteral("/home/b/"));
    EXPECT_EQ(FLists->CountCheckedLocations(), 3);
    FHost.Easy = true; // folders are not shown in the easy layout
    EXPECT_EQ(FLists->CountCheckedLocations(), 1);
    FHost.Easy = false;

    // ... and so do the folder menu, the Delete key and a rebuild, each of them.
    const struct {
        const char* Name;
        std::function<void()> Command;
    } commands[] = {
        {"Uncheck all", [&] { FLists->bDeselectAllClick(); }},
        {"Check all", [&] { FLists->bSelectAllClick(); }},
        {"Del",
         [&] {
             Paths()->setCurrentItem(Folder("/home/a/"));
             FLists->lbPathsKeyUp(Qt::Key_Delete);
         }},
        {"Remove all", [&] { FLists->Removeall1Click(); }},
        {"rebuild", [&] { FLists->cbDrivesABClick(false); }}, // C still ticked and valid
    };
    for (const auto& c : commands) {
        before = FHost.SearchButtonUpdates;
        const int descriptions = FHost.Descriptions;
        c.Command();
        EXPECT_GT(FHost.SearchButtonUpdates, before) << c.Name;
        EXPECT_GT(FHost.Descriptions, descriptions) << c.Name;
    }
    EXPECT_EQ(FLists->CountCheckedLocations(), 1);

    FLists->mUnCheckAllClick();
    EXPECT_EQ(FLists->CountCheckedLocations(), 0);
}

// "relative/" has no drive, and "/srv/data/" is on C. Both are unticked before C gets its tick.
TEST_F(LocationLists, UserTicksAFolder) {
    FLists->AddFolderItem(QStringLiteral("relative/"));
    FLists->AddFolderItem(QStringLiteral("/srv/data/"));
    FLists->bDeselectAllClick();
    ClickDriveTick('C');

    const int descriptions = FHost.Descriptions;
    const int buttons = FHost.SearchButtonUpdates;
    // The key tick refreshes the description and the button at once but leaves C ticked until
    // lbPathsClick runs the exclusion.
    ToggleFolderByKey("/srv/data/");
    EXPECT_EQ(FLists->CheckedFolders(), QStringList{"/srv/data/"});
    EXPECT_GT(FHost.Descriptions, descriptions);
    EXPECT_GT(FHost.SearchButtonUpdates, buttons);
    // The exclusion runs on the click, not on the tick.
    EXPECT_EQ(FLists->CheckedDriveRoots(), QStringList{"/"});
    FLists->lbPathsClick();
    EXPECT_TRUE(FLists->CheckedDriveRoots().isEmpty());

    // A relative folder fails its check: its tick is taken back with the no-drive hint.
    ToggleFolderByKey("relative/");
    EXPECT_EQ(FLists->CheckedFolders(), QStringList{"/srv/data/"});
    EXPECT_EQ(FHost.Hints, QStringList{SNoDrive});

    // Double-click toggles the current folder.
    Paths()->setCurrentItem(Folder("/srv/data/"));
    FLists->lbPathsDblClick();
    EXPECT_TRUE(FLists->CheckedFolders().isEmpty());
    FLists->lbPathsDblClick();
    EXPECT_EQ(FLists->CheckedFolders(), QStringList{"/srv/data/"});
    Paths()->setCurrentItem(nullptr);
    FLists->lbPathsDblClick();
    EXPECT_EQ(FLists->CheckedFolders(), QStringList{"/srv/data/"});
}

// Space through the real widget reaches the same check: G's tick is undone with a no-disk hint,
// while E, mounted here, keeps it.
TEST_F(LocationLists, UserTicksADriveWithTheKeyboard) {
    FSource.Find(QStringLiteral("/media/cdrom/"))->Answers = false;
    Drives()->setCurrentItem(DriveRow('G'));
    QTest::keyClick(Drives(), Qt::Key_Space);
    EXPECT_EQ(DriveRow('G')->checkState(0), Qt::Unchecked);
    EXPECT_EQ(FHost.Hints, QStringList{SNoDisk});
    Drives()->setCurrentItem(DriveRow('E'));
    QTest::keyClick(Drives(), Qt::Key_Space);
    EXPECT_EQ(FLists->CheckedDriveRoots(), QStringList{"/media/user/Stick/"});
}

// A click on a current folder enables Remove selected. Backspace on key-up removes nothing, and
// bDelPathClick removes the current folder. A released Delete key removes every selected item. A
// later click with no items disables the action again.
TEST_F(LocationLists, RemovingFolders) {
    for (const char* folder : {"/a/", "/b/", "/c/"})
        FLists->AddFolderItem(QString::fromUtf8(folder));
    Paths()->setCurrentItem(Folder("/b/"));
    FLists->lbPathsClick();
    EXPECT_TRUE(Control<QAction>(FLists.get(), "mRemoveSelected")->isEnabled());
    FLists->lbPathsKeyUp(Qt::Key_Backspace);
    EXPECT_EQ(Folders().size(), 3);
    const int descriptions = FHost.Descriptions;
    FLists->bDelPathClick();
    EXPECT_EQ(Folders(), (QStringList{"/a/", "/c/"}));
    EXPECT_GT(FHost.Descriptions, descriptions);

    Folder("/a/")->setSelected(true);
    Folder("/c/")->setSelected(true);
    QTest::keyRelease(Paths(), Qt::Key_Delete);
    EXPECT_TRUE(Folders().isEmpty());
    FLists->lbPathsClick();
    EXPECT_FALSE(Control<QAction>(FLists.get(), "mRemoveSelected")->isEnabled());
}

// Without Ctrl the folder chooser opens with its caption, and an empty answer adds nothing. With
// Ctrl the input box opens with an empty default. The link and both menu actions reach the same
// commands, and the list stays sorted.
TEST_F(LocationLists, AddPathDialogs) {
    FChosen = QStringLiteral("/srv/chosen");
    FLists->bAddPathClick();
    EXPECT_EQ(FDialogCaptions, QStringList{"Select path to add to your search:"});
    EXPECT_EQ(Folders(), QStringList{"/srv/chosen/"});

    FChosen.clear(); // Cancel
    FLists->bAddPathClick();
    EXPECT_EQ(Folders().size(), 1);

    // With Ctrl held: the input box instead.
    FDialogCaptions.clear();
    FControl = true;
    FTyped = QStringLiteral("/srv/typed");
    FLists->bAddPathClick();
    EXPECT_EQ(FDialogCaptions, QStringList{"Enter path|Path|"});
    EXPECT_EQ(Folders(), (QStringList{"/srv/chosen/", "/srv/typed/"}));
    FTyped.clear();
    FLists->bAddPathManuallyClick();
    EXPECT_EQ(Folders().size(), 2);

    // The link and the menu entries reach the same commands.
    FControl = false;
    FChosen = QStringLiteral("/srv/linked");
    Q_EMIT Control<QLabel>(FLists.get(), "lAddPath")->linkActivated(QStringLiteral("#"));
    FChosen = QStringLiteral("/srv/menu");
    Control<QAction>(FLists.get(), "mAddPath")->trigger();
    FTyped = QStringLiteral("/srv/menu2");
    Control<QAction>(FLists.get(), "mAddPathManually")->trigger();
    EXPECT_EQ(Folders(),
              (QStringList{"/srv/chosen/", "/srv/linked/", "/srv/menu/", "/srv/menu2/", "/srv/typed/"}));
}

// Where a row's tick box is drawn.
QPoint TickBoxCenter(QAbstractItemView* aView, const QModelIndex& aIndex) {
    // Builds the option the view paints a checkable row with, so the style reports where it draws
    // that row's box. The decoration flag is set only when the row has an icon, which moves the
    // box as painting does.
    QStyleOptionViewItem option;
    option.initFrom(aView);
    option.rect = aView->visualRect(aIndex);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    if (!aIndex.data(Qt::DecorationRole).isNull())
        option.features |= QStyleOptionViewItem::HasDecoration;
    // Falls back to the style's small icon size when the view sets none.
    option.decorationSize = aView->iconSize().isValid()
                                ? aView->iconSize()
                                : QSize(aView->style()->pixelMetric(QStyle::PM_SmallIconSize),
                                        aView->style()->pixelMetric(QStyle::PM_SmallIconSize));
    return aView->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, aView).center();
}

// Real clicks on the drawn boxes. The drive tick costs one disk query and unticks the folder on C.
// The folder tick costs one more, unticks C and enables Remove selected. A double-click on the
// text, away from the box, toggles the folder off.
TEST_F(LocationLists, MouseClicksReachTheRules) {
    // The window must be shown and exposed for visualRect and the click positions to be real.
    FWindow.resize(400, 600);
    Drives()->setGeometry(0, 0, 400, 250);
    Paths()->setGeometry(0, 300, 400, 250);
    FWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FWindow));

    FLists->AddFolderItem(QStringLiteral("/var/x/"));
    // Ticking drive C with the mouse checks it and unticks the folder on it.
    const QModelIndex c = Drives()->model()->index(0, 0);
    const int disks = FSource.DiskQueries;
    QTest::mouseClick(Drives()->viewport(), Qt::LeftButton, {}, TickBoxCenter(Drives(), c));
    EXPECT_EQ(FLists->CheckedDriveRoots(), QStringList{"/"});
    EXPECT_EQ(FSource.DiskQueries, disks + 1);
    EXPECT_TRUE(FLists->CheckedFolders().isEmpty());

    // Ticking the folder with the mouse checks it and unticks drive C.
    const QModelIndex folder = Paths()->model()->index(0, 0);
    QTest::mouseClick(Paths()->viewport(), Qt::LeftButton, {}, TickBoxCenter(Paths(), folder));
    EXPECT_EQ(FLists->CheckedFolders(), QStringList{"/var/x/"});
    EXPECT_EQ(FSource.DiskQueries, disks + 2);
    EXPECT_TRUE(FLists->CheckedDriveRoots().isEmpty());
    EXPECT_TRUE(Control<QAction>(FLists.get(), "mRemoveSelected")->isEnabled());

    // A double-click on the folder's text toggles it.
    const QPoint text = Paths()->visualRect(folder).center();
    QTest::mouseDClick(Paths()->viewport(), Qt::LeftButton, {}, text);
    EXPECT_TRUE(FLists->CheckedFolders().isEmpty());
}

// An empty folder text matches no root, so neither click unticks anything: all five drives and the
// empty folder stay ticked.
TEST_F(LocationLists, EmptyFolderMatchesNoDrive) {
    // A loaded search may hold an empty folder item.
    FLists->AddFolderItem(QString());
    FLists->mCheckAllClick();
    FLists->lbPathsClick();
    FLists->lvDrivesClick();
    EXPECT_EQ(FLists->CheckedDriveRoots().size(), 5);
    EXPECT_EQ(FLists->CheckedFolders(), QStringList{QString()});
}

// The path entry box shows its whole caption and room for a path.
TEST_F(LocationLists, TheEnterPathBoxIsWideEnoughForAPath) {
    // This object keeps its own InputBox, so the real dialog opens modally.
    TLocationLists lists(FHost, &FWindow, &FSource); // with its own input box
    int width = 0;
    int captionWidth = 0;
    QObject answering; // no answer outlives the test
    // The modal dialog blocks inside bAddPathManuallyClick, so the answer runs from the event
    // loop. It retries on a zero timer until the input dialog is the active modal widget, then
    // records the sizes and rejects the dialog, which ends the loop. The timers belong to
    // answering, so none fires after the test.
    std::function<void()> answer = [&] {
        auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(0, &answering, answer);
            return;
        }
        width = box->width();
        captionWidth = box->fontMetrics().horizontalAdvance(box->windowTitle());
        box->reject();
    };
    QTimer::singleShot(0, &answering, answer);
    lists.bAddPathManuallyClick();
    // At least forty average characters wide, and more than three times the caption's width.
    EXPECT_GE(width, 40 * FWindow.fontMetrics().averageCharWidth());
    EXPECT_GT(width, captionWidth * 3);
}

// With a null row the description refreshes once and the search button is left alone.
TEST_F(LocationLists, ChangeWithoutARowOnlyDescribes) {
    const int descriptions = FHost.Descriptions;
    const int buttons = FHost.SearchButtonUpdates;
    FLists->lvDrivesChange(nullptr);
    EXPECT_EQ(FHost.Descriptions, descriptions + 1);
    EXPECT_EQ(FHost.SearchButtonUpdates, buttons);
}

} // namespace
} // namespace trawlex
