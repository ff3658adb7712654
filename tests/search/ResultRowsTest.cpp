// The result rows and the item model over them: columns, cell texts, hints,
// every column's comparison, sorting (also in a linguistic locale), bulk
// updates, row removal, duplicate shading, font colours and incremental
// search, with a model tester watching every change the model announces.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QSet>
#include <QSignalSpy>

#include "common/Printers.h"
#include "core/AttributeTexts.h"
#include "core/LocaleFormats.h"
#include "core/StringList.h"
#include "platform/FileTimes.h"
#include "search/KeyboardSearch.h"
#include "search/ResultModel.h"
#include "search/ResultRows.h"

namespace trawlex {
namespace {

FILETIME FileTimeOfUtc(const QDateTime& utc) {
    return FileTimeFromUnix(utc.toSecsSinceEpoch(), std::uint32_t(utc.time().msec()) * 1000000u);
}

std::unique_ptr<TTreeData> File(const QString& name, std::int64_t size = 0, std::uint32_t attr = 0) {
    auto data = std::make_unique<TTreeData>();
    data->Filename = name;
    data->CachedSize = size;
    data->Attr = attr;
    return data;
}

std::unique_ptr<TTreeData> Folder(const QString& name, std::int64_t size = 0) {
    return File(name, size, FILE_ATTRIBUTE_DIRECTORY);
}

std::unique_ptr<TID3v1Tag> Tag(const char* title, const char* year, std::uint8_t genre = 0) {
    auto tag = std::make_unique<TID3v1Tag>();
    std::memset(tag.get(), 0, sizeof(TID3v1Tag));
    std::memcpy(tag->TAGID, "TAG", 3);
    std::memcpy(tag->Title, title, std::min(std::strlen(title), sizeof tag->Title));
    std::memcpy(tag->Year, year, std::min(std::strlen(year), sizeof tag->Year));
    std::memcpy(tag->Artist, "Artist", 6);
    std::memcpy(tag->Album, "Album", 5);
    std::memcpy(tag->Comment, "Note  ", 6);
    tag->Genre = genre;
    return tag;
}

// Every test's model has a tester attached; its complaints fail the test.
class ResultRowsTest : public testing::Test {
protected:
    void SetUp() override {
        Complaints().clear();
        FPreviousHandler = qInstallMessageHandler(&CollectComplaints);
        FTester = std::make_unique<QAbstractItemModelTester>(
            &FModel, QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    void TearDown() override {
        FTester.reset();
        qInstallMessageHandler(FPreviousHandler);
        EXPECT_TRUE(Complaints().isEmpty()) << Complaints().join(QLatin1Char('\n')).toStdString();
    }

    static QStringList& Complaints() {
        static QStringList complaints;
        return complaints;
    }
    static void CollectComplaints(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            Complaints().append(message);
    }

    QStringList Names() const {
        QStringList names;
        for (int row = 0; row < FList.RowCount(); ++row)
            names.append(FList.RowData(row)->Filename);
        return names;
    }
    QString Shown(int row, int column, int role = Qt::DisplayRole) const {
        return FModel.data(FModel.index(row, column), role).toString();
    }

    TResultRows FList;
    TResultModel FModel{FList};
    std::unique_ptr<QAbstractItemModelTester> FTester;
    QtMessageHandler FPreviousHandler = nullptr;
};

TEST_F(ResultRowsTest, HeaderShowsTheColumnsAndNumbersAlignRight) {
    ASSERT_EQ(FModel.columnCount(), ResultColumnCount);
    QSet<QString> captions;
    for (int column = 0; column < ResultColumnCount; ++column) {
        SCOPED_TRACE(column);
        const QString caption = FModel.headerData(column, Qt::Horizontal).toString();
        EXPECT_FALSE(caption.isEmpty());
        captions.insert(caption);
        // Header and cells share the alignment; only the counts are right-aligned.
        const int header = FModel.headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt();
        EXPECT_EQ((header & Qt::AlignRight) != 0, column == RC_Size || column == RC_Streams);
        // The list's own definitions show all but Filename and Path.
        EXPECT_EQ(FList.IsColumnVisible(column), column != RC_Filename && column != RC_Path);
    }
    EXPECT_EQ(captions.size(), ResultColumnCount);
    EXPECT_EQ(FModel.headerData(RC_Hash, Qt::Horizontal).toString(), QStringLiteral("Hash"));
    EXPECT_EQ(FModel.headerData(RC_Size, Qt::Horizontal).toString(), QStringLiteral("Size (bytes)"));
    EXPECT_FALSE(FModel.headerData(ResultColumnCount, Qt::Horizontal).isValid());
    EXPECT_FALSE(FModel.headerData(0, Qt::Vertical).isValid());
    EXPECT_STREQ(ResultColumnInfo(-1).Caption, "Full Filename");
    EXPECT_FALSE(FList.IsColumnVisible(-1));
    EXPECT_FALSE(FList.IsColumnVisible(ResultColumnCount));

    QSignalSpy visibility(&FModel, &TResultModel::ColumnVisibilityChanged);
    FList.SetColumnVisible(RC_Path, true);
    FList.SetColumnVisible(RC_Path, true);
    FList.SetColumnVisible(ResultColumnCount, true);
    EXPECT_TRUE(FList.IsColumnVisible(RC_Path));
    ASSERT_EQ(visibility.count(), 1);
    EXPECT_EQ(visibility[0][0].toInt(), int(RC_Path));
}

TEST_F(ResultRowsTest, CellTextsOfFilesAndFolders) {
    auto file = File(QStringLiteral("/data/docs/report.final.TXT"), 1234567, 0x21);
    file->DOSFilename = QStringLiteral("REPORT~1.TXT");
    file->Streams = 2;
    file->Hash = QStringLiteral("ABC123");
    file->Version = QStringLiteral("1.2.3.4");
    file->MP3 = Tag("Song ", "1999", 17);
    FList.AddRow(std::move(file));
    auto folder = Folder(QStringLiteral("/data/docs/sub/"));
    folder->Streams = 1;
    FList.AddRow(std::move(folder));
    FList.AddRow(File(QStringLiteral("/data/empty"), 0));
    FList.AddRow(Folder(QStringLiteral("/data/big/"), 4096));
    FList.AddRow(File(QStringLiteral("/data/.profile"), -5));

    const QString fileTexts[ResultColumnCount] = {
        QStringLiteral("/data/docs/report.final.TXT"),
        QStringLiteral(".TXT"),
        QStringLiteral("REPORT~1.TXT"),
        QStringLiteral("1,234,567"),
        QStringLiteral("AR"),
        QString(),
        QString(),
        QString(),
        QStringLiteral("2"),
        QStringLiteral("ABC123"),
        QStringLiteral("1.2.3.4"),
        QStringLiteral("Song "),
        QStringLiteral("Artist"),
        QStringLiteral("Album"),
        QStringLiteral("1999"),
        QStringLiteral("Note  "),
        QStringLiteral("Rock"),
        QStringLiteral("report.final.TXT"),
        QStringLiteral("/data/docs/"),
    };
    for (int column = 0; column < ResultColumnCount; ++column) {
        SCOPED_TRACE(column);
        if (column >= RC_Created && column <= RC_Accessed)
            continue; // the date texts have their own test
        EXPECT_EQ(Shown(0, column), fileTexts[column]);
    }
    EXPECT_EQ(FList.GetText(0, -1), fileTexts[0]);
    EXPECT_EQ(FList.GetText(0, ResultColumnCount), QString());
    EXPECT_EQ(TResultRows::GetText(nullptr, 0), QString());

    // A folder row: no extension, no name, no size at 0, its own name as path.
    EXPECT_EQ(Shown(1, RC_Extension), QString());
    EXPECT_EQ(Shown(1, RC_Filename), QString());
    EXPECT_EQ(Shown(1, RC_Size), QString());
    EXPECT_EQ(Shown(1, RC_Path), QStringLiteral("/data/docs/sub/"));
    EXPECT_EQ(Shown(1, RC_Streams), QStringLiteral("1"));
    EXPECT_EQ(Shown(1, RC_Attributes), QStringLiteral("D"));
    // Without a tag the tag columns stay empty.
    for (int column = RC_MP3Title; column <= RC_MP3Genre; ++column)
        EXPECT_EQ(Shown(1, column), QString()) << column;
    // Sizes: 0 shows "0", a folder with a size shows it, a negative size "0".
    EXPECT_EQ(Shown(2, RC_Size), QStringLiteral("0"));
    EXPECT_EQ(Shown(2, RC_Extension), QString());
    EXPECT_EQ(Shown(3, RC_Size), QStringLiteral("4,096"));
    EXPECT_EQ(Shown(4, RC_Size), QStringLiteral("0"));
    EXPECT_EQ(Shown(4, RC_Extension), QStringLiteral(".profile"));
    // Alignment follows the column.
    EXPECT_TRUE(FModel.data(FModel.index(0, RC_Size), Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    EXPECT_TRUE(FModel.data(FModel.index(0, RC_Hash), Qt::TextAlignmentRole).toInt() & Qt::AlignLeft);
}

TEST_F(ResultRowsTest, TagFieldsStopAtZeroAndReadAsLatin1) {
    auto file = File(QStringLiteral("/m/a.mp3"));
    file->MP3 = Tag("", "", 0);
    std::memcpy(file->MP3->Title, "Caf\xe9\0junk", 9);
    std::memset(file->MP3->Comment, 'x', sizeof file->MP3->Comment); // fills the field, no zero
    FList.AddRow(std::move(file));
    EXPECT_EQ(Shown(0, RC_MP3Title), QStringLiteral("Caf\u00e9"));
    EXPECT_EQ(Shown(0, RC_MP3Comment), QString(30, QLatin1Char('x')));
    EXPECT_EQ(Shown(0, RC_MP3Year), QString());
}

TEST_F(ResultRowsTest, DateTextsAreLocalShortDateAndLongTime) {
    // The tests run in Berlin: each time with the offset in force at that
    // moment (winter +1, summer +2), whatever the offset is today.
    const struct {
        QDateTime Utc;
        const char* Shown;
    } cases[] = {
        {QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC), "4 Mar 2021 06:06:07"},
        {QDateTime(QDate(2021, 7, 15), QTime(5, 6, 7), Qt::UTC), "15 Jul 2021 07:06:07"},
        // Exactly midnight (local) leaves out the time.
        {QDateTime(QDate(2020, 12, 30), QTime(23, 0), Qt::UTC), "31 Dec 2020"},
        {QDateTime(QDate(2025, 7, 14), QTime(22, 30), Qt::UTC), "15 Jul 2025 00:30:00"},
        // Both sides of the change to summer time.
        {QDateTime(QDate(2024, 3, 31), QTime(0, 59, 59), Qt::UTC), "31 Mar 2024 01:59:59"},
        {QDateTime(QDate(2024, 3, 31), QTime(1, 0), Qt::UTC), "31 Mar 2024 03:00:00"},
        // A sub-second time just before midnight stays on its day.
        {QDateTime(QDate(2025, 7, 15), QTime(21, 59, 59, 999), Qt::UTC), "15 Jul 2025 23:59:59"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileTimeToDisplayText(FileTimeOfUtc(c.Utc)), QString::fromUtf8(c.Shown)) << c.Shown;
    const QDateTime utc = cases[0].Utc;

    // Values the system's conversion refuses give the empty text.
    EXPECT_EQ(FileTimeToDisplayText(FILETIME(0x8000000000000000ULL)), QString());
    EXPECT_EQ(FileTimeToDisplayText(FILETIME(INT64_MAX)), QString());
    EXPECT_FALSE(FileTimeToDisplayText(0).isEmpty());

    auto file = File(QStringLiteral("/a"));
    file->TimeCreation = FileTimeOfUtc(utc);
    file->TimeLastWrite = FileTimeOfUtc(utc.addDays(1));
    file->TimeLastAccess = FileTimeOfUtc(utc.addDays(2));
    FList.AddRow(std::move(file));
    EXPECT_EQ(Shown(0, RC_Created), FileTimeToDisplayText(FileTimeOfUtc(utc)));
    EXPECT_EQ(Shown(0, RC_Modified), FileTimeToDisplayText(FileTimeOfUtc(utc.addDays(1))));
    EXPECT_EQ(Shown(0, RC_Accessed), FileTimeToDisplayText(FileTimeOfUtc(utc.addDays(2))));
}

TEST_F(ResultRowsTest, DetailsThatCouldNotBeReadShowEmpty) {
    auto file = File(QStringLiteral("/locked/x"), 0);
    file->DetailsUnknown = true;
    FList.AddRow(std::move(file));
    for (const int column : {RC_Size, RC_Created, RC_Modified, RC_Accessed})
        EXPECT_EQ(Shown(0, column), QString()) << column;
    EXPECT_EQ(Shown(0, RC_FullFilename), QStringLiteral("/locked/x"));
}

TEST_F(ResultRowsTest, Hints) {
    struct TCase {
        std::int64_t Size;
        const char* Hint;
    };
    const TCase cases[] = {
        {0, ""},
        {9, ""},
        {10, "0.01 KiB"},
        {9437, "9.22 KiB"},
        {9438, "9.22 KiB\r\n0.01 MiB"},
        {1234567, "1,205.63 KiB\r\n1.18 MiB"},
        {9663676, "9,437.18 KiB\r\n9.22 MiB"},
        {9663677, "9,437.18 KiB\r\n9.22 MiB\r\n0.01 GiB"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Size);
        const auto file = File(QStringLiteral("/x"), c.Size);
        EXPECT_EQ(TResultRows::GetHint(file.get(), RC_Size), QString::fromLatin1(c.Hint));
    }
    // Folder rows get the size hint too.
    const auto folder = Folder(QStringLiteral("/f/"), 2048);
    EXPECT_EQ(TResultRows::GetHint(folder.get(), RC_Size), QStringLiteral("2.00 KiB"));

    FList.AddRow(File(QStringLiteral("  /name with blanks  "), 100, 0x21));
    EXPECT_EQ(Shown(0, RC_FullFilename, Qt::ToolTipRole), QStringLiteral("/name with blanks"));
    EXPECT_EQ(Shown(0, RC_Attributes, Qt::ToolTipRole), AttributesToNames(0x21));
    EXPECT_FALSE(Shown(0, RC_Attributes, Qt::ToolTipRole).isEmpty());
    for (int column : {1, 2, 5, 9, 17, 18})
        EXPECT_FALSE(FModel.data(FModel.index(0, column), Qt::ToolTipRole).isValid()) << column;
    EXPECT_EQ(TResultRows::GetHint(nullptr, 0), QString());
}

TEST(CompareLogicalTest, OrdersNamesLikeAPerson) {
    struct TCase {
        const char* A;
        const char* B;
        int Expected;
    };
    const TCase cases[] = {
        {"file2.txt", "file10.txt", -1},
        {"File2.txt", "file2.TXT", 0},
        {"a", "B", -1},
        {"abc", "ab", 1},
        {"x9", "x09", 1},   // equal numbers: more leading zeros first
        {"x09z", "x9y", 1}, // ... unless something later differs
        {"v1.10", "v1.9", 1},
        {"12345678901234567890123", "12345678901234567890124", -1},
        {"a/b/", "a/", 1},
        {"a/", "a-b/", 1},
        {"", "", 0},
        {"", "0", -1},
        {"\u00c9t\u00e9", "\u00e9t\u00e9", 0},
    };
    for (const TCase& c : cases) {
        const QString a = QString::fromUtf8(c.A);
        const QString b = QString::fromUtf8(c.B);
        EXPECT_EQ(CompareLogical(a, b), c.Expected) << c.A << " vs " << c.B;
        EXPECT_EQ(CompareLogical(b, a), -c.Expected) << c.B << " vs " << c.A;
    }
}

TEST(CompareTextAsciiTest, FoldsOnlyAsciiLettersToUpperCase) {
    EXPECT_EQ(CompareTextAscii(u"abc", u"ABC"), 0);
    EXPECT_EQ(CompareTextAscii(u"a", u"_"), -1); // "A" (0x41) before "_" (0x5F)
    EXPECT_EQ(CompareTextAscii(u"\u00e9", u"\u00c9"), 1);
    EXPECT_EQ(CompareTextAscii(u"file10", u"file9"), -1);
    EXPECT_EQ(CompareTextAscii(u"ab", u"abc"), -1);
    EXPECT_EQ(CompareTextAscii(u"", u""), 0);
}

// One comparison per column: row 1 against row 2 in ascending order.
TEST(CompareNodesTest, EveryColumn) {
    const TResultRows rows;
    const QDateTime base(QDate(2020, 6, 1), QTime(12, 0), Qt::UTC);
    auto time = [&](qint64 msecs) { return FileTimeOfUtc(base.addMSecs(msecs)); };

    auto a = File(QStringLiteral("/d/file2.txt"), 10, 0x20);
    auto b = File(QStringLiteral("/d/file10.TXT"), 20, 0x01);
    a->DOSFilename = QStringLiteral("FILE2~1.TXT");
    b->DOSFilename = QStringLiteral("FILE10~1.TXT");
    a->TimeCreation = time(0);
    b->TimeCreation = time(999); // less than a second apart
    a->TimeLastWrite = time(0);
    b->TimeLastWrite = time(1000);
    a->TimeLastAccess = time(5000);
    b->TimeLastAccess = time(0);
    a->Streams = 3;
    b->Streams = 1;
    a->Hash = QStringLiteral("abc");
    b->Hash = QStringLiteral("ABD");
    a->Version = QStringLiteral("1.10.0.0");
    b->Version = QStringLiteral("1.9.0.0");
    a->MP3 = Tag("Zeta", " 999", 0);
    b->MP3 = Tag("alpha", "2000", 1);

    struct TCase {
        int Column;
        int Expected; // sign
    };
    const TCase cases[] = {
        {-1, -1}, {0, -1},  {1, 0},   {2, -1},  {3, -1}, {4, -1}, {5, 0},  {6, -1},
        {7, 1},   {8, 1},   {9, -1},  {10, -1}, {11, 1}, {12, 0}, {13, 0}, {14, -1},
        {15, 0},  {16, -1}, {17, -1}, {18, -1}, {19, 0}, {25, 0},
    };
    auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Column);
        EXPECT_EQ(sign(rows.CompareNodes(a.get(), b.get(), c.Column)), c.Expected);
        EXPECT_EQ(sign(rows.CompareNodes(b.get(), a.get(), c.Column)), -c.Expected);
    }
    // The year compares as a number difference.
    EXPECT_EQ(rows.CompareNodes(a.get(), b.get(), RC_MP3Year), 999 - 2000);
    // No record: equal.
    EXPECT_EQ(rows.CompareNodes(nullptr, b.get(), 0), 0);
    EXPECT_EQ(rows.CompareNodes(a.get(), nullptr, 3), 0);
}

TEST(CompareNodesTest, FoldersRowsAndMissingTags) {
    const TResultRows rows;
    const auto folder = Folder(QStringLiteral("/d/sub/"));
    const auto file = File(QStringLiteral("/d/sub.zip"), 0);
    const auto noExt = File(QStringLiteral("/d/zzz"), 0);
    // Extension: a folder as first row is equal to anything; as second it
    // counts as having no extension.
    EXPECT_EQ(rows.CompareNodes(folder.get(), file.get(), RC_Extension), 0);
    EXPECT_GT(rows.CompareNodes(file.get(), folder.get(), RC_Extension), 0);
    EXPECT_EQ(rows.CompareNodes(noExt.get(), folder.get(), RC_Extension), 0);
    // Size and streams: a folder counts as -1, below an empty file.
    EXPECT_LT(rows.CompareNodes(folder.get(), file.get(), RC_Size), 0);
    EXPECT_LT(rows.CompareNodes(folder.get(), file.get(), RC_Streams), 0);
    // Filename: a folder has an empty name part.
    EXPECT_LT(rows.CompareNodes(folder.get(), file.get(), RC_Filename), 0);
    // Tag columns: no tag is empty text and year 0.
    auto tagged = File(QStringLiteral("/d/a.mp3"));
    tagged->MP3 = Tag("T", "19x9", 0);
    EXPECT_GT(rows.CompareNodes(tagged.get(), file.get(), RC_MP3Title), 0);
    EXPECT_EQ(rows.CompareNodes(tagged.get(), file.get(), RC_MP3Year), 0);
    EXPECT_GT(rows.CompareNodes(tagged.get(), file.get(), RC_MP3Genre), 0);
}

TEST(CompareNodesTest, DatesBeyondTheCalendarComeFirst) {
    const TResultRows rows;
    const auto old = File(QStringLiteral("/old"));
    const auto zero = File(QStringLiteral("/zero"));
    const auto recent = File(QStringLiteral("/recent"));
    old->TimeCreation = FileTimeOfUtc(QDateTime(QDate(1900, 5, 1), QTime(0, 0), Qt::UTC));
    zero->TimeCreation = 0;
    recent->TimeCreation = FileTimeOfUtc(QDateTime(QDate(2023, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_LT(rows.CompareNodes(old.get(), recent.get(), RC_Created), 0);
    EXPECT_LT(rows.CompareNodes(zero.get(), recent.get(), RC_Created), 0);
    EXPECT_LT(rows.CompareNodes(zero.get(), old.get(), RC_Created), 0);
}

TEST_F(ResultRowsTest, SortByFullNameGroupsFoldersAndOrdersNumbers) {
    for (const char* name : {"/a/b/x.txt", "/a/file10.txt", "/a/b/", "/a/File2.txt", "/a-b/z", "/a/"}) {
        const QString text = QString::fromLatin1(name);
        FList.AddRow(text.endsWith(u'/') ? Folder(text) : File(text));
    }
    FList.SortRows();
    EXPECT_EQ(Names(),
              QStringList({"/a-b/z", "/a/", "/a/File2.txt", "/a/file10.txt", "/a/b/", "/a/b/x.txt"}));

    FList.SetResultSort(RC_FullFilename, Qt::DescendingOrder);
    FList.SortRows();
    EXPECT_EQ(Names(),
              QStringList({"/a/b/x.txt", "/a/b/", "/a/file10.txt", "/a/File2.txt", "/a/", "/a-b/z"}));
}

TEST_F(ResultRowsTest, SortIsStableInBothDirectionsAndKeepsSelectionIndexes) {
    // Sizes with ties; names record the order of insertion.
    const int sizes[] = {5, 1, 5, 3, 1, 5};
    for (int i = 0; i < 6; ++i)
        FList.AddRow(File(QStringLiteral("/r%1").arg(i), sizes[i]));
    const QPersistentModelIndex watched = FModel.index(3, RC_Size); // "/r3", size 3

    FList.SetResultSort(RC_Size, Qt::AscendingOrder);
    FList.SortRows();
    EXPECT_EQ(Names(), QStringList({"/r1", "/r4", "/r3", "/r0", "/r2", "/r5"}));
    EXPECT_EQ(watched.row(), 2);
    EXPECT_EQ(watched.column(), int(RC_Size));

    FList.SetResultSort(RC_Size, Qt::DescendingOrder);
    FList.SortRows();
    EXPECT_EQ(Names(), QStringList({"/r0", "/r2", "/r5", "/r3", "/r1", "/r4"}));
    EXPECT_EQ(watched.data().toString(), QStringLiteral("3"));
}

TEST_F(ResultRowsTest, SortByDateColumnsUsesWholeSeconds) {
    const QDateTime base(QDate(2019, 1, 1), QTime(8, 0), Qt::UTC);
    const qint64 offsets[] = {3000, 500, 0, -86400000, 2400, 3999, 2000};
    for (int i = 0; i < 7; ++i) {
        auto file = File(QStringLiteral("/t%1").arg(i));
        file->TimeLastWrite = FileTimeOfUtc(base.addMSecs(offsets[i]));
        FList.AddRow(std::move(file));
    }
    FList.SetResultSort(RC_Modified, Qt::AscendingOrder);
    FList.SortRows();
    // Times of one second (t1 0.5 s and t2 0 s; t4 2.4 s and t6 2 s; t0 3 s
    // and t5 3.999 s) are equal and keep their order; a second or more
    // apart, the earlier comes first.
    EXPECT_EQ(Names(), QStringList({"/t3", "/t1", "/t2", "/t4", "/t6", "/t0", "/t5"}));
    FList.SetResultSort(RC_Modified, Qt::DescendingOrder);
    FList.SortRows();
    EXPECT_EQ(Names(), QStringList({"/t0", "/t5", "/t4", "/t6", "/t1", "/t2", "/t3"}));
}

// Sorting takes shortcuts per column (keys copied out of the records); the
// order must still be the one the column's comparison gives, stable.
TEST_F(ResultRowsTest, SortRowsFollowsCompareNodesInEveryColumn) {
    const char* const names[] = {"/b/x10.TXT", "/a/x9.txt",  "/a/",         "/b/",
                                 "/a/X9.txt",  "/c/readme",  "/b/x010.txt", "/a/b/z.mp3",
                                 "/a/y.Mp3",   "/c/.hidden", "/b/x10.txt",  "/a/b/"};
    const QDateTime base(QDate(2022, 2, 2), QTime(2, 2), Qt::UTC);
    std::vector<std::unique_ptr<TTreeData>> reference;
    int n = 0;
    for (const char* name : names) {
        const QString text = QString::fromLatin1(name);
        auto row = text.endsWith(u'/') ? Folder(text) : File(text, (n * 7) % 5, (n % 3) ? 0x20 : 0x21);
        row->DOSFilename = QStringLiteral("N%1").arg(n % 4);
        row->Streams = n % 2;
        row->Hash = QStringLiteral("h%1").arg(n % 3);
        row->Version = n % 4 ? QStringLiteral("1.%1").arg(n % 3) : QString();
        row->TimeCreation = FileTimeOfUtc(base.addMSecs(n * 400));
        row->TimeLastWrite = FileTimeOfUtc(base.addMSecs((n % 5) * 700));
        row->TimeLastAccess = FileTimeOfUtc(base.addSecs(-n));
        if (n % 3 == 0)
            row->MP3 = Tag(n % 2 ? "b" : "A", n % 2 ? "1999" : "20x", std::uint8_t(n % 4));
        reference.push_back(std::move(row));
        ++n;
    }
    for (int column = 0; column < ResultColumnCount; ++column) {
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            SCOPED_TRACE(testing::Message() << "column " << column << (order ? " descending" : " ascending"));
            FList.Clear();
            std::vector<const TTreeData*> expected;
            for (const auto& row : reference) {
                auto copy = std::make_unique<TTreeData>();
                copy->Filename = row->Filename;
                copy->DOSFilename = row->DOSFilename;
                copy->CachedSize = row->CachedSize;
                copy->Attr = row->Attr;
                copy->Streams = row->Streams;
                copy->Hash = row->Hash;
                copy->Version = row->Version;
                copy->TimeCreation = row->TimeCreation;
                copy->TimeLastWrite = row->TimeLastWrite;
                copy->TimeLastAccess = row->TimeLastAccess;
                if (row->MP3)
                    copy->MP3 = std::make_unique<TID3v1Tag>(*row->MP3);
                FList.AddRow(std::move(copy));
                expected.push_back(row.get());
            }
            const auto before = [&](const TTreeData* a, const TTreeData* b) {
                return order == Qt::AscendingOrder ? FList.CompareNodes(a, b, column) < 0
                                                   : FList.CompareNodes(b, a, column) < 0;
            };
            FList.SetResultSort(column, order);
            FList.SortRows();
            if (column == RC_Extension || (column >= RC_Created && column <= RC_Accessed)) {
                // These comparisons are no proper orders (a folder row first,
                // times within a second); no pair may stand against what they
                // do state.
                for (int i = 0; i < FList.RowCount(); ++i)
                    for (int j = i + 1; j < FList.RowCount(); ++j)
                        EXPECT_FALSE(before(FList.RowData(j), FList.RowData(i)))
                            << FList.RowData(i)->Filename.toStdString() << " before "
                            << FList.RowData(j)->Filename.toStdString();
                continue;
            }
            std::stable_sort(expected.begin(), expected.end(), before);
            QStringList expectedNames;
            for (const TTreeData* row : expected)
                expectedNames.append(row->Filename);
            EXPECT_EQ(Names(), expectedNames);
        }
    }
}

TEST_F(ResultRowsTest, SetResultSortAcceptsOnlyRealColumns) {
    QSignalSpy changed(&FModel, &TResultModel::SortChanged);
    EXPECT_EQ(FList.SortColumn(), 0);
    EXPECT_EQ(FList.SortDirection(), Qt::AscendingOrder);
    FList.SetResultSort(9, Qt::DescendingOrder);
    EXPECT_EQ(FList.SortColumn(), 9);
    EXPECT_EQ(FList.SortDirection(), Qt::DescendingOrder);
    for (int column : {-1, 19, 100}) {
        FList.SetResultSort(column, Qt::AscendingOrder);
        EXPECT_EQ(FList.SortColumn(), 9);
        EXPECT_EQ(FList.SortDirection(), Qt::DescendingOrder);
    }
    EXPECT_EQ(changed.count(), 1);
}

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

TEST_F(ResultRowsTest, CompressedAndEncryptedNamesAreColoured) {
    FList.AddRow(File(QStringLiteral("/both"), 1, FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_ENCRYPTED));
    FList.AddRow(File(QStringLiteral("/encrypted"), 1, FILE_ATTRIBUTE_ENCRYPTED));
    FList.AddRow(File(QStringLiteral("/plain"), 1, FILE_ATTRIBUTE_ARCHIVE));
    const QColor blue(0, 0, 0xFF);
    const QColor green(0, 0x80, 0);
    for (int column = 0; column < ResultColumnCount; ++column) {
        SCOPED_TRACE(column);
        const QVariant both = FModel.data(FModel.index(0, column), Qt::ForegroundRole);
        const QVariant encrypted = FModel.data(FModel.index(1, column), Qt::ForegroundRole);
        if (column == RC_FullFilename || column == RC_DOSFilename) {
            EXPECT_EQ(both.value<QColor>(), blue);
            EXPECT_EQ(encrypted.value<QColor>(), green);
        } else {
            EXPECT_FALSE(both.isValid());
            EXPECT_FALSE(encrypted.isValid());
        }
        EXPECT_FALSE(FModel.data(FModel.index(2, column), Qt::ForegroundRole).isValid());
    }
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

// The logical name order is the locale's, with numbers by value; what the
// locale leaves equal the code-unit order decides.
TEST(LogicalOrderTest, FollowsTheLocale) {
    struct TCase {
        const char* Locale;
        const char* A;
        const char* B;
        int Expected;
    };
    const TCase cases[] = {
        {"en_US", "\u00c4pfel", "Zulu", -1},
        {"en_US", "\u00e9clair", "zeta", -1},
        {"en_US", "file2.txt", "File10.txt", -1},
        {"en_US", "File2.txt", "file2.TXT", 0},
        {"en_US", "x9", "x09", 1},
        {"en_US", "v1.10", "v1.9", 1},
        {"en_US", "a", "B", -1},
        {"de_DE", "\u00c4pfel", "Zulu", -1},
        {"de_DE", "\u00c4pfel", "Apfel", 1},
        {"de_DE", "Stra\u00dfe2", "strasse10", -1},
        {"sv_SE", "\u00c4pfel", "Zulu", 1},
        {"sv_SE", "\u00e9clair", "zeta", -1},
        {"sv_SE", "file2", "file10", -1},
        // No linguistic rules: code units after case folding.
        {"C", "\u00c4pfel", "Zulu", 1},
        {"C", "file2", "file10", -1},
    };
    for (const TCase& c : cases) {
        const QLocale locale(QString::fromLatin1(c.Locale));
        const TLogicalOrder order(locale);
        if (locale.language() != QLocale::C && !order.Linguistic())
            GTEST_SKIP() << "no collation with numbers by value for " << c.Locale;
        const QString a = QString::fromUtf8(c.A);
        const QString b = QString::fromUtf8(c.B);
        EXPECT_EQ(order.Compare(a, b), c.Expected) << c.Locale << ": " << c.A << " vs " << c.B;
        EXPECT_EQ(order.Compare(b, a), -c.Expected) << c.Locale << ": " << c.B << " vs " << c.A;
    }
}

// Sorting by the name columns uses the locale's order from precomputed keys;
// it must give the order the comparison gives, in every name column.
TEST_F(ResultRowsTest, SortFollowsTheLocaleInEveryNameColumn) {
    const char* const names[] = {
        "/Zulu/b10.txt", "/\u00c4pfel/a.TXT",       "/zulu/B2.txt", "/apfel/",       "/\u00c4pfel/\u00e4.txt",
        "/Zulu/b2.Txt",  "/\u00e9t\u00e9/x.\u00e4", "/Apfel/z",     "/Zulu/\u00e4rm"};
    for (const char* locale : {"en_US", "sv_SE", "C"}) {
        FList.SetSortLocale(QLocale(QString::fromLatin1(locale)));
        if (QLocale(QString::fromLatin1(locale)).language() != QLocale::C &&
            !FList.LogicalOrder().Linguistic())
            GTEST_SKIP() << "no collation with numbers by value for " << locale;
        for (int column :
             {int(RC_FullFilename), int(RC_Extension), int(RC_DOSFilename), int(RC_Filename), int(RC_Path)}) {
            for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                SCOPED_TRACE(testing::Message() << locale << " column " << column << " " << order);
                FList.Clear();
                std::vector<const TTreeData*> expected;
                for (const char* name : names) {
                    const QString text = QString::fromUtf8(name);
                    auto row = text.endsWith(u'/') ? Folder(text) : File(text);
                    row->DOSFilename = text.mid(text.lastIndexOf(u'/', text.size() - 2) + 1).toUpper();
                    expected.push_back(row.get());
                    FList.AddRow(std::move(row));
                }
                const auto before = [&](const TTreeData* a, const TTreeData* b) {
                    return order == Qt::AscendingOrder ? FList.CompareNodes(a, b, column) < 0
                                                       : FList.CompareNodes(b, a, column) < 0;
                };
                FList.SetResultSort(column, order);
                FList.SortRows();
                if (column == RC_Extension) {
                    for (int i = 0; i < FList.RowCount(); ++i)
                        for (int j = i + 1; j < FList.RowCount(); ++j)
                            EXPECT_FALSE(before(FList.RowData(j), FList.RowData(i)));
                    continue;
                }
                std::stable_sort(expected.begin(), expected.end(), before);
                QStringList expectedNames;
                for (const TTreeData* row : expected)
                    expectedNames.append(row->Filename);
                EXPECT_EQ(Names(), expectedNames);
            }
        }
    }
    // The case that started it: a name with a leading umlaut among plain ones.
    FList.Clear();
    FList.SetSortLocale(QLocale(QStringLiteral("en_US")));
    for (const char* name : {"/d/Zulu", "/d/\u00c4pfel", "/d/apple"})
        FList.AddRow(File(QString::fromUtf8(name)));
    for (int column : {int(RC_Filename), int(RC_FullFilename)}) {
        FList.SetResultSort(column, Qt::AscendingOrder);
        FList.SortRows();
        EXPECT_EQ(Names(), QStringList({"/d/\u00c4pfel", "/d/apple", "/d/Zulu"})) << column;
    }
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
} // namespace trawlex
