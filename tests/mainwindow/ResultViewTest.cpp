// The result list control: header clicks, keys, incremental search, double
// click, mouse positions, icons, painting and the path shortening.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include "common/Printers.h"
#include "core/StringList.h"
#include "mainwindow/PathShortening.h"
#include "mainwindow/ResultView.h"
#include "platform/PathCodec.h"
#include "search/ResultModel.h"
#include "search/ResultRows.h"

namespace trawlex {
namespace {

// Each host call is recorded as text, so tests can compare the exact sequence. SetStatusText also
// notes whether an override cursor was set at that moment.
class TFakeHost : public TResultViewHost {
public:
    void SetStatusText(const QString& aText) override {
        Statuses.append(aText);
        CursorBusyAtStatus = QApplication::overrideCursor() != nullptr;
    }
    void ResetStatus() override { Statuses.append(QStringLiteral("<reset>")); }
    bool SlowSearch() const override { return Slow; }
    bool RunSearch(bool aSlowSearch) override {
        Calls.append(QStringLiteral("RunSearch(%1)").arg(aSlowSearch ? "slow" : "fast"));
        return true;
    }
    void QuickRefresh() override { Calls.append(QStringLiteral("QuickRefresh")); }
    void ShellOpen(const QString& aFileName, const QString& aParameters) override {
        Calls.append(QStringLiteral("ShellOpen(%1,%2)").arg(aFileName, aParameters));
    }

    QStringList Statuses;
    QStringList Calls;
    bool Slow = true;
    bool CursorBusyAtStatus = false;
};

// The row carries only a name, a cached size and attributes, which are the fields these tests
// sort, search and draw by.
std::unique_ptr<TTreeData> Row(const QString& name, std::int64_t size, std::uint32_t attr = 0) {
    auto data = std::make_unique<TTreeData>();
    data->Filename = name;
    data->CachedSize = size;
    data->Attr = attr;
    return data;
}

class ResultViewTest : public testing::Test {
protected:
    // The rows are, in order: b (30), a (10), folder c (0) and d (20). "/Work" differs from
    // "/work" only in case, which the sort and search tests rely on.
    void SetUp() override {
        FList.AddRow(Row(QStringLiteral("/work/b.txt"), 30));
        FList.AddRow(Row(QStringLiteral("/home/a.txt"), 10));
        FList.AddRow(Row(QStringLiteral("/work/c/"), 0, FILE_ATTRIBUTE_DIRECTORY));
        FList.AddRow(Row(QStringLiteral("/Work/d.dat"), 20));
        FView.SetResultModel(&FModel);
        FView.SetHost(&FHost);
        FView.resize(900, 300);
        FView.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&FView));
    }

    QStringList Names() const {
        QStringList names;
        for (int row = 0; row < FList.RowCount(); ++row)
            names.append(FList.RowData(row)->Filename);
        return names;
    }
    void ClickHeader(int column, Qt::MouseButton button = Qt::LeftButton) {
        QHeaderView* header = FView.header();
        const QPoint at(header->sectionViewportPosition(column) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), button, Qt::NoModifier, at);
    }
    QPoint CellCenter(int row, int column) const {
        return FView.visualRect(FModel.index(row, column)).center();
    }

    TResultRows FList;
    TResultModel FModel{FList};
    // The tester is declared after FModel, so it is built after it and checks the model's
    // consistency on every change, stopping the test at the first violation.
    QAbstractItemModelTester FTester{&FModel, QAbstractItemModelTester::FailureReportingMode::Fatal};
    TResultView FView;
    TFakeHost FHost;
};

TEST_F(ResultViewTest, ColumnsFollowTheListsDefinitions) {
    // The width is scaled from the logical DPI against 96 and rounded half up. For example, 400 at
    // 144 DPI gives 600.
    const double scale = FView.logicalDpiX() / 96.0;
    EXPECT_EQ(FView.DefaultNameWidth(), int(400 * scale + 0.5));
    EXPECT_GE(FView.header()->sectionSize(RC_FullFilename), int(400 * scale + 0.5));
    // Each column is as wide as the list says, or as its caption needs.
    const QFontMetrics metrics(FView.header()->font());
    // Each visible column is at least its listed width and wider than its caption. A column wider
    // than its listing must stay under caption + 40, so it was widened only to fit its caption.
    for (int column = 0; column < ResultColumnCount; ++column) {
        if (FView.isColumnHidden(column))
            continue;
        const int listed = int(ResultColumnInfo(column).Width * scale + 0.5);
        const int caption = metrics.horizontalAdvance(QString::fromLatin1(ResultColumnInfo(column).Caption));
        const int size = FView.header()->sectionSize(column);
        EXPECT_GE(size, listed) << column;
        EXPECT_GT(size, caption) << column;
        if (size > listed) {
            EXPECT_LT(size, caption + 40) << column;
        }
    }
    EXPECT_FALSE(FView.isColumnHidden(RC_Size));
    EXPECT_TRUE(FView.isColumnHidden(RC_Filename));
    EXPECT_TRUE(FView.isColumnHidden(RC_Path));
    // Visibility set on the list reaches the view's hidden flags directly.
    FList.SetColumnVisible(RC_Path, true);
    FList.SetColumnVisible(RC_Hash, false);
    EXPECT_FALSE(FView.isColumnHidden(RC_Path));
    EXPECT_TRUE(FView.isColumnHidden(RC_Hash));
    EXPECT_TRUE(FView.header()->sectionsMovable());
    EXPECT_EQ(FView.selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(FView.objectName(), QStringLiteral("vtFiles"));
}

// While the user has not set it, the name column width equals the viewport width minus all other
// visible columns.
TEST_F(ResultViewTest, TheNameColumnTakesTheFreeWidthUntilTheUserSetsIt) {
    QHeaderView* header = FView.header();
    const auto others = [&] {
        int width = 0;
        for (int column = 0; column < header->count(); ++column)
            if (column != RC_FullFilename && !FView.isColumnHidden(column))
                width += header->sectionSize(column);
        return width;
    };
    const auto free = [&] { return FView.viewport()->width() - others(); };
    // Room for the shown columns, the path column and more than the name's default.
    FView.resize(others() + 2 * FView.DefaultNameWidth() + 400, 300);
    // The layout follows the resize asynchronously, so the test polls for up to five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return header->sectionSize(RC_FullFilename) == free(); }, 5000))
        << header->sectionSize(RC_FullFilename) << " against " << free();
    EXPECT_GT(header->sectionSize(RC_FullFilename), FView.DefaultNameWidth());
    EXPECT_FALSE(FView.NameWidthSetByUser());

    // Other columns come, go or change: the name column fills what is left.
    FList.SetColumnVisible(RC_Path, true);
    EXPECT_EQ(header->sectionSize(RC_FullFilename), free());
    header->resizeSection(RC_Size, header->sectionSize(RC_Size) + 40);
    EXPECT_EQ(header->sectionSize(RC_FullFilename), free());
    // Never narrower than its default: the list scrolls instead.
    FView.resize(500, 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return header->sectionSize(RC_FullFilename) == FView.DefaultNameWidth(); }, 5000))
        << header->sectionSize(RC_FullFilename) << " against " << FView.DefaultNameWidth();

    // The user's own width wins from then on.
    header->resizeSection(RC_FullFilename, 333);
    EXPECT_TRUE(FView.NameWidthSetByUser());
    FView.resize(FView.width() + 300, 300);
    QTest::qWait(20);
    EXPECT_EQ(header->sectionSize(RC_FullFilename), 333);
}

// Sizes 0, 10, 20 and 30 give the order c, a, d, b. The status shows "Sorting 4 items..." while
// the override cursor is set, and the cursor is gone afterwards.
TEST_F(ResultViewTest, HeaderClickSortsAndTogglesTheDirection) {
    ClickHeader(RC_Size);
    EXPECT_EQ(FList.SortColumn(), int(RC_Size));
    EXPECT_EQ(FList.SortDirection(), Qt::AscendingOrder);
    EXPECT_EQ(Names(), QStringList({"/work/c/", "/home/a.txt", "/Work/d.dat", "/work/b.txt"}));
    EXPECT_EQ(FHost.Statuses, QStringList({"Sorting 4 items...", "<reset>"}));
    EXPECT_TRUE(FHost.CursorBusyAtStatus);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(FView.header()->sortIndicatorSection(), int(RC_Size));
    EXPECT_EQ(FView.header()->sortIndicatorOrder(), Qt::AscendingOrder);

    ClickHeader(RC_Size);
    EXPECT_EQ(FList.SortDirection(), Qt::DescendingOrder);
    EXPECT_EQ(Names(), QStringList({"/work/b.txt", "/Work/d.dat", "/home/a.txt", "/work/c/"}));
    EXPECT_EQ(FView.header()->sortIndicatorOrder(), Qt::DescendingOrder);

    // Another column starts ascending.
    ClickHeader(RC_FullFilename);
    EXPECT_EQ(FList.SortColumn(), int(RC_FullFilename));
    EXPECT_EQ(FList.SortDirection(), Qt::AscendingOrder);
    // The name sort puts b before d across the w/W case difference, and it puts the folder c last
    // even though c precedes d.
    EXPECT_EQ(Names(), QStringList({"/home/a.txt", "/work/b.txt", "/Work/d.dat", "/work/c/"}));

    // Other buttons do nothing.
    FHost.Statuses.clear();
    ClickHeader(RC_Size, Qt::RightButton);
    // The middle button is sent through HeaderClick directly, with the same result as the right
    // click: no sort and no status.
    FView.HeaderClick(RC_Size, Qt::MiddleButton);
    EXPECT_EQ(FList.SortColumn(), int(RC_FullFilename));
    EXPECT_TRUE(FHost.Statuses.isEmpty());

    // The sort indicator follows a sort set from elsewhere.
    FList.SetResultSort(RC_Hash, Qt::AscendingOrder);
    EXPECT_EQ(FView.header()->sortIndicatorSection(), int(RC_Hash));
}

// After the sort the one selected row must still hold a.txt.
TEST_F(ResultViewTest, SortingKeepsTheSelectedRowsSelected) {
    FView.selectionModel()->select(FModel.index(1, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows); // a.txt
    ClickHeader(RC_Size);
    const QModelIndexList selected = FView.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(FView.RowData(selected.first())->Filename, QStringLiteral("/home/a.txt"));
}

// F5 calls RunSearch with the host's current Slow flag, Ctrl+F5 calls QuickRefresh, and F6 does
// nothing. The direct KeyUp call adds the second QuickRefresh.
TEST_F(ResultViewTest, F5RunsTheSearchAndCtrlF5TheQuickRefresh) {
    QTest::keyClick(&FView, Qt::Key_F5);
    FHost.Slow = false;
    QTest::keyClick(&FView, Qt::Key_F5);
    QTest::keyClick(&FView, Qt::Key_F5, Qt::ControlModifier);
    QTest::keyClick(&FView, Qt::Key_F6);
    FView.KeyUp(Qt::Key_F5, Qt::ControlModifier); // as the window's actions call it
    EXPECT_EQ(FHost.Calls,
              QStringList({"RunSearch(slow)", "RunSearch(fast)", "QuickRefresh", "QuickRefresh"}));
}

// The default timeout is the platform keyboard input interval. A day-long timeout lets each key
// extend the text.
TEST_F(ResultViewTest, TypingMovesToTheFirstMatchingFullName) {
    EXPECT_EQ(FView.KeyboardSearch().Timeout(), QApplication::keyboardInputInterval());
    // Keys extend the text however slowly the test types.
    FView.KeyboardSearch().SetTimeout(24 * 3600 * 1000);
    FView.setFocus();
    // Starting at row 1, "/wO" matches case-insensitively from there on, so row 2 (/work/c/) is
    // chosen and not row 0 (/work/b.txt). "/work/d" then reaches "/Work/d.dat" at row 3.
    FView.setCurrentIndex(FModel.index(1, 0));
    QTest::keyClicks(&FView, QStringLiteral("/wO"));
    EXPECT_EQ(FView.IncrementalText(), QStringLiteral("/wO"));
    EXPECT_EQ(FView.currentIndex().row(), 2);
    EXPECT_TRUE(FView.selectionModel()->isRowSelected(2, QModelIndex()));
    EXPECT_EQ(FHost.Statuses.last(), QStringLiteral("Searching for /wO"));
    QTest::keyClicks(&FView, QStringLiteral("rk/d"));
    EXPECT_EQ(FView.currentIndex().row(), 3);
    EXPECT_EQ(FView.selectionModel()->selectedRows().size(), 1);
    // After a pause (no timeout at all) typing starts anew; a folder name
    // alone matches no full name.
    FView.KeyboardSearch().SetTimeout(0);
    // With no timeout every key starts a new search, so only "k" remains. "work" matches no full
    // name, which all begin with "/", so the current row stays at 3.
    QTest::keyClicks(&FView, QStringLiteral("work"));
    EXPECT_EQ(FView.IncrementalText(), QStringLiteral("k"));
    FView.KeyboardSearch().Reset();
    FView.KeyboardSearch().SetTimeout(24 * 3600 * 1000);
    QTest::keyClicks(&FView, QStringLiteral("work"));
    EXPECT_EQ(FView.IncrementalText(), QStringLiteral("work"));
    EXPECT_EQ(FView.currentIndex().row(), 3);
}

// With no current row, DblClick opens nothing. A double click on the Size cell opens the row's
// full name with empty parameters.
TEST_F(ResultViewTest, DoubleClickOpensTheFocusedRow) {
    FView.setCurrentIndex(QModelIndex());
    FView.DblClick();
    EXPECT_TRUE(FHost.Calls.isEmpty());
    QTest::mouseDClick(FView.viewport(), Qt::LeftButton, Qt::NoModifier, CellCenter(1, RC_Size));
    EXPECT_EQ(FHost.Calls, QStringList({"ShellOpen(/home/a.txt,)"}));
}

// A press stores its viewport point and that point on the screen. Only the right button starts the
// 500 ms single-shot timer, and the spy waits for it to fire.
TEST_F(ResultViewTest, PressesRecordTheirPositionsAndARightPressStartsTheTimer) {
    const QPoint at = CellCenter(0, RC_Size);
    QTest::mousePress(FView.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(FView.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(FView.DragPoint(), at);
    EXPECT_EQ(FView.ScreenPoint(), FView.viewport()->mapToGlobal(at));
    EXPECT_FALSE(FView.ContextTimer()->isActive());

    QSignalSpy fired(FView.ContextTimer(), &QTimer::timeout);
    QTest::mousePress(FView.viewport(), Qt::RightButton, Qt::NoModifier, at);
    EXPECT_TRUE(FView.ContextTimer()->isActive());
    EXPECT_EQ(FView.ContextTimer()->interval(), 500);
    EXPECT_TRUE(FView.ContextTimer()->isSingleShot());
    EXPECT_TRUE(fired.wait(2000));
    QTest::mouseRelease(FView.viewport(), Qt::RightButton, Qt::NoModifier, at);
}

// No icons exist before BuildIconList(true). Afterwards ".TXT" shares the ".txt" index, the index
// is cached on the row, folders get their own index, and a name without extension still gets one.
// Columns other than the two name columns return -1.
TEST_F(ResultViewTest, IconsByExtensionCachedPerRow) {
    FList.AddRow(Row(QStringLiteral("/x/other.TXT"), 1));
    FList.AddRow(Row(QStringLiteral("/x/noext"), 1));
    EXPECT_FALSE(FModel.data(FModel.index(0, RC_FullFilename), Qt::DecorationRole).isValid());

    FView.BuildIconList(true);
    const int txt = FModel.GetImageIndex(0, RC_FullFilename);
    EXPECT_GE(txt, 0);
    EXPECT_EQ(FModel.GetImageIndex(4, RC_Filename), txt); // same extension, other case
    EXPECT_EQ(FList.RowData(4)->Icon, txt);
    const int folder = FModel.GetImageIndex(2, RC_FullFilename);
    EXPECT_GE(folder, 0);
    EXPECT_NE(folder, txt);
    EXPECT_GE(FModel.GetImageIndex(5, RC_FullFilename), 0);
    EXPECT_EQ(FModel.GetImageIndex(0, RC_Size), -1);
    EXPECT_FALSE(FModel.data(FModel.index(0, RC_FullFilename), Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(FView.iconSize().isEmpty());

    // Names reach the mime database through the file-name codec: an
    // undecodable byte in the extension still gets an icon, and so does a
    // name no file can carry (as one without extension).
    FList.AddRow(Row(DecodeFileName(QByteArray("/x/odd.t\xffxt")), 1));
    FList.AddRow(Row(QStringLiteral("/x/bad.") + QChar(0xD800), 1));
    // These are rows 6 and 7, the two rows just added.
    EXPECT_GE(FModel.GetImageIndex(6, RC_FullFilename), 0);
    EXPECT_GE(FModel.GetImageIndex(7, RC_FullFilename), 0);

    // Switched off: no icons, but the rows keep what they fetched.
    FView.BuildIconList(false);
    EXPECT_EQ(FModel.GetImageIndex(0, RC_FullFilename), -1);
    EXPECT_EQ(FList.RowData(0)->Icon, txt);
    EXPECT_FALSE(FModel.data(FModel.index(0, RC_FullFilename), Qt::DecorationRole).isValid());
}

// Rows 0 and 1 share hash X and rows 2 and 3 share hash Y, and all are marked as duplicates. The
// two hash groups are expected in two different shades.
TEST_F(ResultViewTest, DuplicateRowsArePaintedInTheirShade) {
    TStringList hashValues = TStringList::SortedList(true);
    for (int row = 0; row < FList.RowCount(); ++row) {
        FList.RowData(row)->Hash = row < 2 ? QStringLiteral("X") : QStringLiteral("Y");
        FList.RowData(row)->CachedIsDupe = EDupe_Yes;
    }
    FList.SetHashValues(&hashValues);
    // The current row and selection are cleared, so no highlight covers the shade.
    FView.setCurrentIndex(QModelIndex());
    FView.clearSelection();
    const QImage image = FView.viewport()->grab().toImage();
    // A spot inside the Attributes cell, right of its short text.
    auto pixel = [&](int row) {
        const QRect cell = FView.visualRect(FModel.index(row, RC_Attributes));
        // The spot 5 pixels left of the cell's right edge lies past the short attribute text, so
        // only the background is sampled.
        return QColor(image.pixel(cell.right() - 5, cell.center().y()));
    };
    EXPECT_EQ(pixel(0), QColor(0xFF, 0xD9, 0x88));
    EXPECT_EQ(pixel(1), QColor(0xFF, 0xD9, 0x88));
    EXPECT_EQ(pixel(2), QColor(0xCC, 0xA6, 0x55));
    EXPECT_EQ(pixel(3), QColor(0xCC, 0xA6, 0x55));
}

TEST_F(ResultViewTest, HintsShowTheirLinesAsToolTips) {
    FList.RowData(0)->CachedSize = 1234567;
    const QPoint at = CellCenter(0, RC_Size);
    QHelpEvent event(QEvent::ToolTip, at, FView.viewport()->mapToGlobal(at));
    QApplication::sendEvent(FView.viewport(), &event);
    EXPECT_TRUE(event.isAccepted());
    // 1234567 / 1024 = 1205.63 KiB, and 1234567 / 1048576 = 1.177, shown as 1.18 MiB. Each unit is
    // on its own line.
    EXPECT_EQ(QToolTip::text(), QStringLiteral("1,205.63 KiB\n1.18 MiB"));
}

TEST(ShortenPathTextTest, CutsLeadingFoldersAndKeepsTheName) {
    // One unit per character.
    const auto width = [](const QString& text) { return int(text.size()); };
    struct TCase {
        const char* Text;
        int Width;
        const char* Expected;
    };
    // A text that fits (24 characters in 24) stays whole. Otherwise leading folders after the root
    // are replaced by "..." one at a time: at 23 the result is "/.../user/docs/file.txt" and at 17
    // it is "/.../file.txt". At 12 the leading slash goes too, and below that only the name is
    // left, even if it is still too wide. "/data/dir/" ends in a delimiter, so its name is empty
    // and the result is "/.../".
    const TCase cases[] = {
        {"/home/user/docs/file.txt", 100, "/home/user/docs/file.txt"},
        {"/home/user/docs/file.txt", 24, "/home/user/docs/file.txt"},
        {"/home/user/docs/file.txt", 23, "/.../user/docs/file.txt"},
        {"/home/user/docs/file.txt", 19, "/.../docs/file.txt"},
        {"/home/user/docs/file.txt", 17, "/.../file.txt"},
        {"/home/user/docs/file.txt", 12, ".../file.txt"},
        {"/home/user/docs/file.txt", 5, "file.txt"},
        {"/.config/app/settings", 18, "/.../app/settings"},
        {"/.config/app/settings", 15, "/.../settings"},
        {"C:\\x", 1, "C:\\x"}, // no delimiter of this platform: nothing to cut
        {"/data/dir/", 8, "/.../"},
        {"file.txt", 3, "file.txt"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ShortenPathText(QString::fromLatin1(c.Text), c.Width, width),
                  QString::fromLatin1(c.Expected))
            << c.Text << " in " << c.Width;
}

} // namespace
} // namespace trawlex
