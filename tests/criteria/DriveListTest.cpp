/*
 * Tests the helpers that fill a two-column QTreeWidget from a drive source and read it back. The
 * fixture holds five fake drives, C to G, one of each main type, and an empty tree. Most tests
 * call RefreshDriveView to build one row per listed drive and then check the rows through the item
 * accessors and the letter or root tick helpers. Other tests cover view preparation, the kind text
 * and icon for each type code, keeping ticks when the drive set changes, and how the two columns
 * share the width.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include "common/Printers.h"
#include "criteria/DriveList.h"
#include "criteria/LocationFakes.h"

namespace trawlex {
namespace {

using test::FakeDrive;
using test::TFakeDriveSource;

class DriveList : public ::testing::Test {
protected:
    // Only C, E and F carry a label. D and G have none, so their captions have to come from
    // elsewhere. The order of the list is the row order the tests expect.
    void SetUp() override {
        FSource.Drives = {
            FakeDrive('C', "/", DRIVE_FIXED, "system"),
            FakeDrive('D', "/boot/efi", DRIVE_FIXED),
            FakeDrive('E', "/media/user/My Stick", DRIVE_REMOVABLE, "My Stick"),
            FakeDrive('F', "/mnt/share", DRIVE_REMOTE, "label of a share"),
            FakeDrive('G', "/tmp", DRIVE_RAMDISK),
        };
    }

    // Gathers one column's texts from every top-level row in view order, so a test can compare a
    // whole column in one check.
    QStringList Column(int aColumn) const {
        QStringList texts;
        for (int i = 0; i < FView.topLevelItemCount(); ++i)
            texts.append(FView.topLevelItem(i)->text(aColumn));
        return texts;
    }

    TFakeDriveSource FSource;
    QTreeWidget FView;
};

TEST_F(DriveList, PreparedOnceAsATwoColumnTickList) {
    // Preparation is marked on the view itself. The second call further down keeps the
    // MultiSelection set after the first, so the setup runs only while the mark is unset.
    EXPECT_FALSE(IsViewPrepared(&FView));
    PrepareDriveView(&FView);
    EXPECT_TRUE(IsViewPrepared(&FView));
    EXPECT_EQ(FView.columnCount(), 2);
    EXPECT_TRUE(FView.isHeaderHidden());
    EXPECT_EQ(FView.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(FView.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(FView.rootIsDecorated());

    // A second preparation changes nothing the caller set since.
    FView.setSelectionMode(QAbstractItemView::MultiSelection);
    PrepareDriveView(&FView);
    EXPECT_EQ(FView.selectionMode(), QAbstractItemView::MultiSelection);
    SetViewPrepared(&FView, false);
    EXPECT_FALSE(IsViewPrepared(&FView));
    // A null view reads as unprepared, and preparing null returns without a crash.
    EXPECT_FALSE(IsViewPrepared(nullptr));
    PrepareDriveView(nullptr);
}

// The codes 7 and -1 lie outside the named constants and fall back to the unknown kind's text, as
// any other code does.
TEST(DriveKinds, TextsPerType) {
    const std::pair<int, const char*> cases[] = {
        {DRIVE_UNKNOWN, "Unknown Drive"},
        {DRIVE_NO_ROOT_DIR, "No Root Directory"},
        {DRIVE_REMOVABLE, "Removable Drive"},
        {DRIVE_FIXED, "Local Disk"},
        {DRIVE_REMOTE, "Network Drive"},
        {DRIVE_CDROM, "Optical Drive"},
        {DRIVE_RAMDISK, "RAM Drive"},
        {7, "Unknown Drive"},
        {-1, "Unknown Drive"},
    };
    for (const auto& [type, text] : cases)
        EXPECT_EQ(DriveKindText(type), QString::fromUtf8(text)) << type;
}

// Equal cache keys on two calls show that each type's icon is built once and then reused, not made
// afresh.
TEST(DriveKinds, IconsPerTypeAreCached) {
    for (int type = -1; type <= 7; ++type) {
        const QIcon icon = DriveTypeIcon(type);
        EXPECT_FALSE(icon.isNull()) << type;
        EXPECT_EQ(icon.cacheKey(), DriveTypeIcon(type).cacheKey()) << type;
    }
    // Unknown codes share the unknown type's icon.
    EXPECT_EQ(DriveTypeIcon(42).cacheKey(), DriveTypeIcon(DRIVE_UNKNOWN).cacheKey());
}

TEST_F(DriveList, RowsShowCaptionLetterAndMountPath) {
    // With the volume query failing, D has no label and no answer, so its caption becomes its kind
    // text "Local Disk". G has no label either and shows "RAM Drive".
    FSource.Drives[1].Answers = false; // unreadable volume: the kind text
    RefreshDriveView(false, &FView, FSource);
    // The share always shows "NETWORK" and never its own label. That is why there are four volume
    // queries for five drives.
    EXPECT_EQ(Column(0), (QStringList{"system", "Local Disk", "My Stick", "NETWORK", "RAM Drive"}));
    EXPECT_EQ(Column(1),
              (QStringList{"C: /", "D: /boot/efi", "E: /media/user/My Stick", "F: /mnt/share", "G: /tmp"}));
    // The share is not asked for a label.
    EXPECT_EQ(FSource.VolumeQueries, 4);
    for (int i = 0; i < FView.topLevelItemCount(); ++i) {
        EXPECT_EQ(FView.topLevelItem(i)->checkState(0), Qt::Unchecked);
        EXPECT_FALSE(FView.topLevelItem(i)->icon(0).isNull());
        EXPECT_FALSE(FView.topLevelItem(i)->flags().testFlag(Qt::ItemIsEditable));
    }
    EXPECT_EQ(ItemDriveLetter(&FView, 2), QLatin1Char('E'));
    // The stored root gains a trailing slash, as in "/media/user/My Stick/", and "/" stays "/".
    EXPECT_EQ(ItemDriveRoot(&FView, 2), QStringLiteral("/media/user/My Stick/"));
    EXPECT_EQ(ItemDriveRoot(&FView, 0), QStringLiteral("/"));
    EXPECT_EQ(ItemDriveType(&FView, 3), DRIVE_REMOTE);
    EXPECT_EQ(ItemDriveType(&FView, 4), DRIVE_RAMDISK);
}

// Three cases are tested: an index before the rows, one past them, and a row added without drive
// data. Each gives a zero letter, an empty root and DRIVE_UNKNOWN. A null view and filling a null
// item also pass without a crash.
TEST_F(DriveList, ItemAccessorsFailQuietly) {
    RefreshDriveView(false, &FView, FSource);
    FView.addTopLevelItem(new QTreeWidgetItem(QStringList{"no data"}));
    const int bare = FView.topLevelItemCount() - 1;
    for (int index : {-1, FView.topLevelItemCount(), bare}) {
        EXPECT_EQ(ItemDriveLetter(&FView, index), QChar(0)) << index;
        EXPECT_TRUE(ItemDriveRoot(&FView, index).isEmpty()) << index;
        EXPECT_EQ(ItemDriveType(&FView, index), DRIVE_UNKNOWN) << index;
    }
    EXPECT_EQ(ItemDriveLetter(nullptr, 0), QChar(0));
    EXPECT_TRUE(ItemDriveRoot(nullptr, 0).isEmpty());
    FillDriveItem(nullptr, FSource.Drives[0].Drive, FSource);
}

// A drive with letter 0 shows its bare path with no "X: " prefix. CheckedDriveLetters leaves it
// out ("C" only), while CheckedDriveRoots still lists its root.
TEST_F(DriveList, DrivesBeyondZHaveNoLetter) {
    FSource.Drives.append(FakeDrive(0, "/srv/many", DRIVE_FIXED));
    RefreshDriveView(false, &FView, FSource);
    const int last = FView.topLevelItemCount() - 1;
    EXPECT_EQ(FView.topLevelItem(last)->text(1), QStringLiteral("/srv/many"));
    EXPECT_EQ(ItemDriveLetter(&FView, last), QChar(0));
    FView.topLevelItem(last)->setCheckState(0, Qt::Checked);
    FView.topLevelItem(0)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(CheckedDriveLetters(&FView), QStringLiteral("C"));
    EXPECT_EQ(CheckedDriveRoots(&FView), (QStringList{"/", "/srv/many/"}));
}

TEST_F(DriveList, TickingByLetterAndByRoot) {
    RefreshDriveView(false, &FView, FSource);
    EXPECT_TRUE(CheckedDriveLetters(&FView).isEmpty());
    // "GeC" ticks C and G, because the lowercase e does not match E. The letters come back in row
    // order, "CG", not in the order they were given.
    CheckDrives(&FView, QStringLiteral("GeC")); // letters compare exactly
    EXPECT_EQ(CheckedDriveLetters(&FView), QStringLiteral("CG"));
    UncheckDrive(&FView, u'G');
    EXPECT_EQ(CheckedDriveLetters(&FView), QStringLiteral("C"));
    CheckDrive(&FView, u'E');
    UncheckAllDrives(&FView);
    EXPECT_TRUE(CheckedDriveLetters(&FView).isEmpty());

    // A root matches with or without its trailing slash, but it must be the whole root. "/boot"
    // and "/tmp/x/" are refused, and so is an empty string.
    EXPECT_TRUE(CheckDriveRoot(&FView, QStringLiteral("/boot/efi")));
    EXPECT_TRUE(CheckDriveRoot(&FView, QStringLiteral("/tmp/")));
    EXPECT_FALSE(CheckDriveRoot(&FView, QStringLiteral("/boot")));
    EXPECT_FALSE(CheckDriveRoot(&FView, QStringLiteral("/tmp/x/")));
    EXPECT_FALSE(CheckDriveRoot(&FView, QString()));
    EXPECT_EQ(CheckedDriveRoots(&FView), (QStringList{"/boot/efi/", "/tmp/"}));
    UncheckDriveRoot(&FView, QStringLiteral("/tmp"));
    EXPECT_EQ(CheckedDriveRoots(&FView), (QStringList{"/boot/efi/"}));
}

// The ticked roots before the refresh are "/", the stick and "/tmp". After it, the stick is
// unlisted and the new disc takes D, which pushes the EFI volume to E. The ticks stay with "/" and
// "/tmp/" and not with the letters.
TEST_F(DriveList, RefreshKeepsTheTicksOfDrivesStillThere) {
    RefreshDriveView(false, &FView, FSource);
    CheckDrives(&FView, QStringLiteral("CEG"));
    // The stick goes, a disc comes; letters after it shift but ticks follow the roots.
    FSource.Drives[2].Listed = false;
    FSource.Drives.insert(1, FakeDrive('D', "/media/cdrom", DRIVE_CDROM));
    FSource.Drives[2].Drive.Letter = u'E';
    FSource.Drives[4].Drive.Letter = u'F';
    FSource.Drives[5].Drive.Letter = u'G';
    QSignalSpy changes(&FView, &QTreeWidget::itemChanged);
    RefreshDriveView(false, &FView, FSource);
    EXPECT_EQ(Column(1),
              (QStringList{"C: /", "D: /media/cdrom", "E: /boot/efi", "F: /mnt/share", "G: /tmp"}));
    EXPECT_EQ(CheckedDriveRoots(&FView), (QStringList{"/", "/tmp/"}));
    EXPECT_EQ(CheckedDriveLetters(&FView), QStringLiteral("CG"));
    // Only the re-ticked rows report a change (and so get checked when the window shows).
    EXPECT_EQ(changes.count(), 2);
    // The refresh turns updates off while it rebuilds the rows and must turn them back on.
    EXPECT_TRUE(FView.updatesEnabled());
}

// Column 0 gets the width its caption needs, and the path column gets the rest. When both are too
// long, the caption is capped at two thirds of the viewport width. A long caption beside a short
// path may take more than two thirds, but never the whole width.
TEST_F(DriveList, ColumnsShareTheWidthByNeed) {
    const QByteArray longText(200, 'x');
    FView.resize(400, 200);
    FView.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FView));
    // Each call replaces the drives with C and D, refreshes the view, and returns the caption
    // column's width.
    const auto fit = [&](const char* aLabel, const char* aMountPath) {
        FSource.Drives = {FakeDrive('C', "/", DRIVE_FIXED, aLabel), FakeDrive('D', aMountPath, DRIVE_FIXED)};
        RefreshDriveView(false, &FView, FSource);
        return FView.header()->sectionSize(0);
    };
    const int width = FView.viewport()->width();
    // Room for both: the caption gets its own width, the path the rest.
    const int shortCaption = fit("system", "/data");
    EXPECT_LT(shortCaption, width / 2);
    EXPECT_EQ(FView.header()->sectionSize(1), width - shortCaption);
    // A short caption beside a long path stays whole.
    EXPECT_EQ(fit("system", ("/" + longText).constData()), shortCaption);
    // Both long: they share, the caption keeping two thirds.
    EXPECT_EQ(fit(longText.constData(), ("/" + longText).constData()), width * 2 / 3);
    // A long caption beside short paths takes what the paths leave.
    const int longCaption = fit(longText.constData(), "/d");
    EXPECT_GT(longCaption, width * 2 / 3);
    EXPECT_LT(longCaption, width);
    // A wider view gives the room to the caption again.
    FView.resize(900, 200);
    // The widths are shared out again after the resize takes effect, so the test waits up to five
    // seconds for the caption column to grow.
    ASSERT_TRUE(QTest::qWaitFor([&] { return FView.header()->sectionSize(0) > longCaption; }, 5000))
        << FView.header()->sectionSize(0) << " against " << longCaption;
}

} // namespace
} // namespace trawlex
