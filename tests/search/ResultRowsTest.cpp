// The row store: bulk updates, row removal, duplicate shading, incremental
// and keyboard search, icons, with a model tester watching every change.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "common/Printers.h"
#include "core/StringList.h"
#include "search/KeyboardSearch.h"

#include "ResultRowsFixture.h"

namespace trawlex::test {
namespace {

class ResultRowsTest : public TResultRowsFixture {};

TEST_F(ResultRowsTest, BulkUpdateAnnouncesAddedRowsOnceAtTheOutermostEnd) {
    FList.AddRow(File(QStringLiteral("/first")));
    QSignalSpy inserted(&FModel, &QAbstractItemModel::rowsInserted);
    FList.BeginBulkUpdate();
    FList.AddRow(File(QStringLiteral("/a")));
    FList.BeginBulkUpdate();
    FList.AddRow(File(QStringLiteral("/b")));
    FList.AddRow(nullptr);
    FList.EndBulkUpdate();
    FList.AddRow(File(QStringLiteral("/c")));
    EXPECT_EQ(FList.RowCount(), 4);
    EXPECT_EQ(FModel.rowCount(), 1);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(FList.RowData(3)->Filename, QStringLiteral("/c"));
    FList.EndBulkUpdate();
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 1);
    EXPECT_EQ(inserted[0][2].toInt(), 3);
    EXPECT_EQ(FModel.rowCount(), 4);
    FList.EndBulkUpdate(); // unbalanced: ignored
    EXPECT_EQ(FList.RowData(4), nullptr);
    EXPECT_EQ(FList.RowData(-1), nullptr);
}

TEST_F(ResultRowsTest, RemovalsInsideABulkUpdateResetTheViewsAtTheEnd) {
    for (int i = 0; i < 5; ++i)
        FList.AddRow(File(QStringLiteral("/r%1").arg(i)));
    QSignalSpy reset(&FModel, &QAbstractItemModel::modelReset);
    FList.BeginBulkUpdate();
    FList.DeleteRow(1); // r1 goes; r2 moves up at once
    EXPECT_EQ(FList.RowData(1)->Filename, QStringLiteral("/r2"));
    FList.DeleteRows({FList.RowData(0), FList.RowData(3)}); // r0, r4
    FList.AddRow(File(QStringLiteral("/new")));
    EXPECT_EQ(FModel.rowCount(), 5);   // views still see the old count...
    EXPECT_EQ(Shown(4, 0), QString()); // ...and nothing behind the rows held
    FList.EndBulkUpdate();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(Names(), QStringList({"/r2", "/r3", "/new"}));
    EXPECT_EQ(FModel.rowCount(), 3);

    FList.BeginBulkUpdate();
    FList.Clear();
    FList.EndBulkUpdate();
    EXPECT_EQ(FModel.rowCount(), 0);
    EXPECT_EQ(reset.count(), 2);
}

TEST_F(ResultRowsTest, DeleteRowsRemovesExactlyTheBatch) {
    const int count = 400;
    for (int i = 0; i < count; ++i)
        FList.AddRow(File(QStringLiteral("/r%1").arg(i)));
    // Few runs (announced one by one) and then many runs (one pass, reset).
    for (int step : {100, 3}) {
        std::vector<TTreeData*> batch;
        QStringList expected;
        for (int row = 0; row < FList.RowCount(); ++row) {
            if (row % step == 1)
                batch.push_back(FList.RowData(row));
            else
                expected.append(FList.RowData(row)->Filename);
        }
        auto stranger = File(QStringLiteral("/not-in-the-list"));
        batch.push_back(stranger.get());
        batch.push_back(batch.front()); // listed twice, removed once
        FList.DeleteRows(batch);
        EXPECT_EQ(Names(), expected) << step;
        EXPECT_EQ(FModel.rowCount(), FList.RowCount());
    }
    FList.DeleteRow(-1);
    FList.DeleteRow(FList.RowCount());
    const int before = FList.RowCount();
    FList.DeleteRow(0);
    EXPECT_EQ(FList.RowCount(), before - 1);
    EXPECT_EQ(FList.IndexOfRow(FList.RowData(5)), 5);
    EXPECT_EQ(FList.IndexOfRow(nullptr), -1);
    FList.Clear();
    EXPECT_EQ(FList.RowCount(), 0);
    EXPECT_EQ(FModel.rowCount(), 0);
}

TEST_F(ResultRowsTest, SortInsideABulkUpdateTakesInUnannouncedRows) {
    FList.AddRow(File(QStringLiteral("/b")));
    FList.BeginBulkUpdate();
    FList.AddRow(File(QStringLiteral("/a")));
    FList.SortRows();
    FList.EndBulkUpdate();
    EXPECT_EQ(Names(), QStringList({"/a", "/b"}));
    EXPECT_EQ(Shown(0, 0), QStringLiteral("/a"));
}

// Duplicate shading: rows sorted by hash, hash counts as the hashing leaves them.
class ShadingTest : public ResultRowsTest {
protected:
    void AddRows(const std::vector<std::pair<const char*, TCachedIsDupeStatus>>& rows) {
        for (const auto& [hash, dupe] : rows) {
            auto file = File(QStringLiteral("/f%1").arg(FList.RowCount()));
            file->Hash = QString::fromLatin1(hash);
            file->CachedIsDupe = dupe;
            FList.AddRow(std::move(file));
        }
    }
    QColor Background(int row) const {
        return FModel.data(FModel.index(row, 0), Qt::BackgroundRole).value<QColor>();
    }
    std::vector<std::uint8_t> Marks() const {
        std::vector<std::uint8_t> marks;
        for (int row = 0; row < FList.RowCount(); ++row)
            marks.push_back(FList.ShadeMark(row));
        return marks;
    }

    TStringList FHashValues = TStringList::SortedList(true);
};

TEST_F(ShadingTest, GroupsAlternateLightAndDark) {
    struct TCase {
        const char* Name;
        std::vector<std::pair<const char*, TCachedIsDupeStatus>> Rows;
        std::vector<std::uint8_t> Marks;
        std::vector<QColor> Colors; // invalid: the normal background
    };
    const QColor light(0xFF, 0xD9, 0x88);
    const QColor dark(0xCC, 0xA6, 0x55);
    const TCase cases[] = {
        {"three X, two Y, then light again",
         {{"X", EDupe_Yes},
          {"X", EDupe_Yes},
          {"X", EDupe_Yes},
          {"Y", EDupe_Yes},
          {"Y", EDupe_Yes},
          {"Z", EDupe_Yes},
          {"n/a", EDupe_No},
          {"W", EDupe_Yes}},
         {2, 2, 2, 4, 4, 2, 0, 2},
         {light, light, light, dark, dark, light, QColor(), light}},
        // A duplicate below a row of its hash that is no duplicate inherits
        // mark 0 and is painted light; the next group follows a mark that is
        // not light, so it is light too.
        {"same hash above, not a duplicate",
         {{"X", EDupe_No}, {"X", EDupe_Yes}, {"Y", EDupe_Yes}, {"Y", EDupe_Yes}},
         {0, 0, 2, 2},
         {QColor(), light, light, light}},
        {"no duplicates", {{"A", EDupe_No}, {"B", EDupe_No}}, {0, 0}, {QColor(), QColor()}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FList.Clear();
        AddRows(c.Rows);
        EXPECT_EQ(Marks(), c.Marks);
        for (int row = 0; row < FList.RowCount(); ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(Background(row), c.Colors[std::size_t(row)]);
            EXPECT_EQ(FList.RowShade(row), !c.Colors[std::size_t(row)].isValid() ? TRowShade::Normal
                                           : c.Colors[std::size_t(row)] == dark  ? TRowShade::Dark
                                                                                 : TRowShade::Light);
        }
    }
}

// What a row shows does not depend on which rows were painted before it.
TEST_F(ShadingTest, PaintOrderDoesNotMatter) {
    AddRows({{"X", EDupe_Yes},
             {"X", EDupe_Yes},
             {"Y", EDupe_Yes},
             {"Z", EDupe_DontKnow},
             {"Z", EDupe_DontKnow},
             {"Q", EDupe_DontKnow}});
    FHashValues.AddObject(QStringLiteral("Z"), 2);
    FHashValues.AddObject(QStringLiteral("Q"), 1);
    FList.SetHashValues(&FHashValues);
    FModel.SetShowIcons(true);
    const auto paint = [this](const std::vector<int>& order) {
        std::vector<QVariant> backgrounds(std::size_t(FList.RowCount()));
        for (int row : order) {
            FModel.data(FModel.index(row, RC_FullFilename), Qt::DecorationRole);
            backgrounds[std::size_t(row)] = FModel.data(FModel.index(row, RC_Size), Qt::BackgroundRole);
        }
        return backgrounds;
    };
    const std::vector<QVariant> bottomUp = paint({5, 4, 3, 2, 1, 0});
    const std::vector<std::uint8_t> marks = Marks();
    const std::vector<QVariant> scattered = paint({2, 0, 4, 1, 5, 3});
    const std::vector<QVariant> topDown = paint({0, 1, 2, 3, 4, 5});
    EXPECT_EQ(bottomUp, topDown);
    EXPECT_EQ(scattered, topDown);
    EXPECT_EQ(Marks(), marks);
    EXPECT_EQ(marks, (std::vector<std::uint8_t>{2, 2, 4, 2, 2, 0}));
}

TEST_F(ShadingTest, UnknownStateIsResolvedOnceFromTheHashCounts) {
    AddRows({{"A", EDupe_DontKnow}, {"B", EDupe_DontKnow}, {"C", EDupe_DontKnow}});
    // No counts yet: the state stays unknown and nothing is shaded.
    FList.SetHashValues(&FHashValues);
    EXPECT_FALSE(Background(0).isValid());
    EXPECT_EQ(FList.RowData(0)->CachedIsDupe, EDupe_DontKnow);

    // A hash pass fills the counts and says so.
    FHashValues.AddObject(QStringLiteral("A"), 2);
    FHashValues.AddObject(QStringLiteral("B"), 1);
    FHashValues.AddObject(QStringLiteral("a"), 5); // case matters
    QSignalSpy changed(&FModel, &QAbstractItemModel::dataChanged);
    FList.HashValuesChanged();
    EXPECT_EQ(changed.count(), 1); // views repaint the rows that changed
    EXPECT_EQ(FList.RowData(0)->CachedIsDupe, EDupe_Yes);
    EXPECT_EQ(FList.RowData(1)->CachedIsDupe, EDupe_No);
    EXPECT_EQ(FList.RowData(2)->CachedIsDupe, EDupe_No);
    EXPECT_EQ(Background(0), QColor(0xFF, 0xD9, 0x88));
    // Settled: later counts do not change a row whose state is known.
    FHashValues.SetObject(FHashValues.IndexOf(QStringLiteral("A")), 1);
    FList.HashValuesChanged();
    EXPECT_EQ(Background(0), QColor(0xFF, 0xD9, 0x88));
    // Rows added while counts exist are settled as they come.
    AddRows({{"A", EDupe_DontKnow}, {"Q", EDupe_DontKnow}});
    EXPECT_EQ(FList.RowData(3)->CachedIsDupe, EDupe_No);
    FHashValues.SetObject(FHashValues.IndexOf(QStringLiteral("A")), 2);
    AddRows({{"A", EDupe_DontKnow}});
    EXPECT_EQ(FList.RowData(5)->CachedIsDupe, EDupe_Yes);
    EXPECT_EQ(FList.ShadeMark(5), ShadeLight);
    // A pass that sets the states itself says so as well; until then the
    // rows show what was settled last.
    FList.RowData(1)->CachedIsDupe = EDupe_Yes;
    EXPECT_FALSE(Background(1).isValid());
    FList.HashValuesChanged();
    EXPECT_EQ(Background(1), QColor(0xCC, 0xA6, 0x55));
}

// Sorting and removing rows change neighbours; the marks follow at once.
TEST_F(ShadingTest, SortAndRemovalSettleTheMarksAnew) {
    AddRows({{"B", EDupe_Yes}, {"A", EDupe_Yes}, {"B", EDupe_Yes}, {"A", EDupe_Yes}, {"C", EDupe_Yes}});
    EXPECT_EQ(Marks(), (std::vector<std::uint8_t>{2, 4, 2, 4, 2}));
    FList.SetResultSort(RC_Hash, Qt::AscendingOrder);
    FList.SortRows();
    EXPECT_EQ(Marks(), (std::vector<std::uint8_t>{2, 2, 4, 4, 2}));
    // The second A goes: the Bs follow the first A directly, still dark.
    FList.DeleteRow(1);
    EXPECT_EQ(Marks(), (std::vector<std::uint8_t>{2, 4, 4, 2}));
    // Both Bs go in one batch: C follows A and turns dark.
    FList.DeleteRows({FList.RowData(1), FList.RowData(2)});
    EXPECT_EQ(Marks(), (std::vector<std::uint8_t>{2, 4}));
    // The first row goes: C starts the list, light.
    QSignalSpy changed(&FModel, &QAbstractItemModel::dataChanged);
    FList.DeleteRow(0);
    EXPECT_EQ(Marks(), (std::vector<std::uint8_t>{2}));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
    // Inside a bulk update as well.
    AddRows({{"C", EDupe_Yes}, {"D", EDupe_Yes}});
    FList.BeginBulkUpdate();
    FList.DeleteRow(1);
    EXPECT_EQ(Marks(), (std::vector<std::uint8_t>{2, 4}));
    FList.EndBulkUpdate();
    EXPECT_EQ(Background(1), QColor(0xCC, 0xA6, 0x55));
}

TEST_F(ResultRowsTest, IncrementalSearchMatchesTheStartOfTheFullName) {
    FList.AddRow(File(QStringLiteral("/home/a.txt")));
    FList.AddRow(File(QStringLiteral("/Work/b.txt")));
    FList.AddRow(File(QStringLiteral("/work/c.txt")));
    EXPECT_EQ(TResultRows::IncrementalSearch(FList.RowData(1), QStringLiteral("/wORK/")), 0);
    EXPECT_NE(TResultRows::IncrementalSearch(FList.RowData(0), QStringLiteral("/w")), 0);
    // Only the shorter length counts.
    EXPECT_EQ(TResultRows::IncrementalSearch(FList.RowData(0), QStringLiteral("/home/a.txt and more")), 0);
    // A folder name alone does not match names that start at the root.
    EXPECT_EQ(FList.FindIncremental(QStringLiteral("work"), 0), -1);
    EXPECT_EQ(FList.FindIncremental(QStringLiteral("/w"), 0), 1);
    EXPECT_EQ(FList.FindIncremental(QStringLiteral("/w"), 2), 2);
    EXPECT_EQ(FList.FindIncremental(QStringLiteral("/h"), 1), 0); // wraps around
    EXPECT_NE(TResultRows::IncrementalSearch(nullptr, QStringLiteral("/")), 0);
}

// Keys typed within the timeout extend the text; after it they start anew.
// The timeouts are the extremes, so no test waits.
TEST_F(ResultRowsTest, KeyboardSearchExtendsWithinTheTimeout) {
    FList.AddRow(File(QStringLiteral("/home/a.txt")));
    FList.AddRow(File(QStringLiteral("/Work/b.txt")));
    FList.AddRow(File(QStringLiteral("/work/c.txt")));
    TKeyboardSearch search;
    EXPECT_EQ(search.Find(FList, 0), -1); // nothing typed
    search.SetTimeout(24 * 3600 * 1000);
    EXPECT_EQ(search.Type(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(search.Type(QStringLiteral("W")), QStringLiteral("/W"));
    EXPECT_EQ(search.Type(QStringLiteral("ork/c")), QStringLiteral("/Work/c"));
    EXPECT_EQ(search.Find(FList, 0), 2);
    search.SetTimeout(0);
    EXPECT_EQ(search.Type(QStringLiteral("/h")), QStringLiteral("/h"));
    EXPECT_EQ(search.Find(FList, 1), 0);
    EXPECT_EQ(search.Type(QStringLiteral("work")), QStringLiteral("work"));
    EXPECT_EQ(search.Find(FList, 0), -1);
    search.SetTimeout(24 * 3600 * 1000);
    search.Reset();
    EXPECT_EQ(search.Type(QStringLiteral("/w")), QStringLiteral("/w"));
    EXPECT_EQ(search.Find(FList, 2), 2);
}

TEST_F(ResultRowsTest, NoIconsWithoutAGuiOrWhileSwitchedOff) {
    FList.AddRow(File(QStringLiteral("/a.txt")));
    EXPECT_EQ(FModel.GetImageIndex(0, RC_FullFilename), -1);
    EXPECT_EQ(FList.RowData(0)->Icon, -2); // not fetched while icons are off
    FModel.SetShowIcons(true);
    EXPECT_EQ(FModel.GetImageIndex(0, RC_Size), -1);
    EXPECT_EQ(FList.RowData(0)->Icon, -2);
    // This program has no GUI application object: no icon, and the failed
    // lookup is not repeated.
    EXPECT_EQ(FModel.GetImageIndex(0, RC_FullFilename), -1);
    EXPECT_EQ(FList.RowData(0)->Icon, -1);
    EXPECT_FALSE(FModel.data(FModel.index(0, 0), Qt::DecorationRole).isValid());
}

} // namespace
} // namespace trawlex::test
