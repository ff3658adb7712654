// The result list model: column table, cell texts, hints, every column's
// comparison, sorting, bulk updates, row removal, duplicate shading, font
// colours and incremental search, with a model tester watching every change.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QSignalSpy>

#include "common/Printers.h"
#include "core/AttributeTexts.h"
#include "core/LocaleFormats.h"
#include "core/StringList.h"
#include "platform/FileTimes.h"
#include "search/ResultList.h"

namespace trawlex {
namespace {

// Combines whole Unix seconds with the millisecond part as nanoseconds; 999 ms gives 999,000,000,
// well inside uint32.
FILETIME FileTimeOfUtc(const QDateTime& utc) {
    return FileTimeFromUnix(utc.toSecsSinceEpoch(), std::uint32_t(utc.time().msec()) * 1000000u);
}

// Builds a record with only the name, cached size and attributes set; the caller owns it until
// AddRow takes it over.
std::unique_ptr<TTreeData> File(const QString& name, std::int64_t size = 0, std::uint32_t attr = 0) {
    auto data = std::make_unique<TTreeData>();
    data->Filename = name;
    data->CachedSize = size;
    data->Attr = attr;
    return data;
}

// A folder row carries the directory attribute and nothing else.
std::unique_ptr<TTreeData> Folder(const QString& name, std::int64_t size = 0) {
    return File(name, size, FILE_ATTRIBUTE_DIRECTORY);
}

// The tag is zeroed first, so each field ends at its first unused byte. Title and year are cut to
// their field size with no terminating zero, so a value of full length fills its field. Artist,
// album and comment are the same in every tag.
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
class ResultListTest : public testing::Test {
protected:
    // The static complaint list is cleared because it outlives each test. The handler goes in
    // before the tester is made, so warnings the tester raises while checking the model's starting
    // state are caught too. Warning mode makes the tester report breaches as messages instead of
    // aborting.
    void SetUp() override {
        Complaints().clear();
        FPreviousHandler = qInstallMessageHandler(&CollectComplaints);
        FTester = std::make_unique<QAbstractItemModelTester>(
            &FList, QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    // The tester is destroyed first and the previous handler restored; only then are the
    // complaints checked, so any warning during the test fails it.
    void TearDown() override {
        FTester.reset();
        qInstallMessageHandler(FPreviousHandler);
        EXPECT_TRUE(Complaints().isEmpty()) << Complaints().join(QLatin1Char('\n')).toStdString();
    }

    // A function-local static, because the handler is a plain function with no test object to
    // write into.
    static QStringList& Complaints() {
        static QStringList complaints;
        return complaints;
    }
    // Debug and info messages pass through; warnings and anything more severe count as complaints.
    static void CollectComplaints(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            Complaints().append(message);
    }

    // Reads the list's own rows through RowCount and RowData, which can run ahead of what views
    // see through rowCount during a bulk update.
    QStringList Names() const {
        QStringList names;
        for (int row = 0; row < FList.RowCount(); ++row)
            names.append(FList.RowData(row)->Filename);
        return names;
    }
    // Goes through data(), so it sees only rows already announced to views.
    QString Shown(int row, int column, int role = Qt::DisplayRole) const {
        return FList.data(FList.index(row, column), role).toString();
    }

    TResultList FList;
    // Reset in TearDown, before FList is destroyed along with the fixture.
    std::unique_ptr<QAbstractItemModelTester> FTester;
    QtMessageHandler FPreviousHandler = nullptr;
};

TEST_F(ResultListTest, ColumnTableAndHeader) {
    struct TExpected {
        const char* Caption;
        int Width;
        bool Right;
        bool FirstStart;
    };
    const TExpected expected[ResultColumnCount] = {
        {"Full Filename", 400, false, true}, {"Extension", 65, false, false},
        {"DOS Filename", 100, false, false}, {"Size (bytes)", 100, true, true},
        {"Attributes", 70, false, true},     {"Created", 150, false, true},
        {"Modified", 150, false, true},      {"Accessed", 150, false, false},
        {"Streams", 50, true, false},        {"Hash", 150, false, false},
        {"Version", 100, false, false},      {"MP3 Title", 100, false, false},
        {"MP3 Artist", 100, false, false},   {"MP3 Album", 100, false, false},
        {"MP3 Year", 50, false, false},      {"MP3 Comment", 100, false, false},
        {"MP3 Genre", 75, false, false},     {"Filename", 75, false, false},
        {"Path", 250, false, false},
    };
    ASSERT_EQ(FList.columnCount(), ResultColumnCount);
    for (int column = 0; column < ResultColumnCount; ++column) {
        SCOPED_TRACE(column);
        const TResultColumnInfo& info = ResultColumnInfo(column);
        EXPECT_STREQ(info.Caption, expected[column].Caption);
        EXPECT_EQ(info.Width, expected[column].Width);
        EXPECT_EQ(info.RightAligned, expected[column].Right);
        // VisibleAtFirstStart is a separate setting from IsColumnVisible: Extension, for one, is
        // off at first start yet visible in this list.
        EXPECT_EQ(info.VisibleAtFirstStart, expected[column].FirstStart);
        EXPECT_EQ(FList.headerData(column, Qt::Horizontal).toString(),
                  QString::fromLatin1(expected[column].Caption));
        const int alignment = FList.headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt();
        // Header alignment must match the table's RightAligned flag in both directions.
        EXPECT_EQ((alignment & Qt::AlignRight) != 0, expected[column].Right);
        // The list's own definitions show all but Filename and Path.
        EXPECT_EQ(FList.IsColumnVisible(column), column != RC_Filename && column != RC_Path);
    }
    EXPECT_STREQ(ResultColumnInfo(-1).Caption, "Full Filename");
    EXPECT_FALSE(FList.IsColumnVisible(-1));
    EXPECT_FALSE(FList.IsColumnVisible(ResultColumnCount));

    QSignalSpy visibility(&FList, &TResultList::ColumnVisibilityChanged);
    FList.SetColumnVisible(RC_Path, true);
    // A second identical call must not signal again; together with the out-of-range call, that
    // leaves exactly one signal.
    FList.SetColumnVisible(RC_Path, true);
    FList.SetColumnVisible(ResultColumnCount, true);
    EXPECT_TRUE(FList.IsColumnVisible(RC_Path));
    ASSERT_EQ(visibility.count(), 1);
    EXPECT_EQ(visibility[0][0].toInt(), int(RC_Path));
}

TEST_F(ResultListTest, CellTextsOfFilesAndFolders) {
    auto file = File(QStringLiteral("/data/docs/report.final.TXT"), 1234567, 0x21);
    file->DOSFilename = QStringLiteral("REPORT~1.TXT");
    file->Streams = 2;
    file->Hash = QStringLiteral("ABC123");
    file->Version = QStringLiteral("1.2.3.4");
    // Genre byte 17 is shown as "Rock" in the expected texts.
    file->MP3 = Tag("Song ", "1999", 17);
    FList.AddRow(std::move(file));
    auto folder = Folder(QStringLiteral("/data/docs/sub/"));
    folder->Streams = 1;
    FList.AddRow(std::move(folder));
    FList.AddRow(File(QStringLiteral("/data/empty"), 0));
    FList.AddRow(Folder(QStringLiteral("/data/big/"), 4096));
    FList.AddRow(File(QStringLiteral("/data/.profile"), -5));

    // The extension runs from the last dot, and filename and path split at the last slash; the
    // date slots are not compared here.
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
    // Column -1 reads as the full filename; past the end gives the empty text.
    EXPECT_EQ(FList.GetText(0, -1), fileTexts[0]);
    EXPECT_EQ(FList.GetText(0, ResultColumnCount), QString());
    EXPECT_EQ(TResultList::GetText(nullptr, 0), QString());

    // A folder row: no extension, no name, no size at 0, its own name as path.
    EXPECT_EQ(Shown(1, RC_Extension), QString());
    EXPECT_EQ(Shown(1, RC_Filename), QString());
    // A folder of size 0 shows no size, whereas the file of size 0 in row 2 shows "0".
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
    // The record's -5 bytes appear as "0".
    EXPECT_EQ(Shown(4, RC_Size), QStringLiteral("0"));
    // Everything from the leading dot counts as the extension.
    EXPECT_EQ(Shown(4, RC_Extension), QStringLiteral(".profile"));
    // Alignment follows the column.
    EXPECT_TRUE(FList.data(FList.index(0, RC_Size), Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    EXPECT_TRUE(FList.data(FList.index(0, RC_Hash), Qt::TextAlignmentRole).toInt() & Qt::AlignLeft);
}

TEST_F(ResultListTest, TagFieldsStopAtZeroAndReadAsLatin1) {
    auto file = File(QStringLiteral("/m/a.mp3"));
    file->MP3 = Tag("", "", 0);
    // The bytes are "Caf", 0xE9, a zero and "junk": the text ends at the zero, and 0xE9 reads as
    // Latin-1.
    std::memcpy(file->MP3->Title, "Caf\xe9\0junk", 9);
    std::memset(file->MP3->Comment, 'x', sizeof file->MP3->Comment); // fills the field, no zero
    FList.AddRow(std::move(file));
    EXPECT_EQ(Shown(0, RC_MP3Title), QStringLiteral("Caf\u00e9"));
    // With no zero byte, the cell holds the whole 30-byte field.
    EXPECT_EQ(Shown(0, RC_MP3Comment), QString(30, QLatin1Char('x')));
    EXPECT_EQ(Shown(0, RC_MP3Year), QString());
}

TEST_F(ResultListTest, DateTextsAreLocalShortDateAndLongTime) {
    // Every expectation below is derived from this offset, so no zone is written into the test.
    const int offset = CurrentUtcOffsetSeconds();
    const QDateTime utc(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC);
    const QDateTime local = utc.addSecs(offset);
    // Rebuilds the local wall time without a zone, then formats it the way the cell is expected to
    // appear.
    const QString expected = FormatDateTimeText(QDateTime(local.date(), local.time()));
    EXPECT_EQ(FileTimeToDisplayText(FileTimeOfUtc(utc)), expected);
    // The C locale's formats, spelt out once.
    EXPECT_EQ(expected,
              QStringLiteral("4 Mar 2021 %1:06:07").arg(local.time().hour(), 2, 10, QLatin1Char('0')));

    // Exactly midnight (local) leaves out the time.
    const QDateTime midnightUtc = QDateTime(QDate(2020, 12, 31), QTime(0, 0), Qt::UTC).addSecs(-offset);
    EXPECT_EQ(FileTimeToDisplayText(FileTimeOfUtc(midnightUtc)), QStringLiteral("31 Dec 2020"));

    // A wall-clock time that the local clocks skipped (the hour lost to
    // daylight saving in the tests' zone) is still written as it is.
    const QDateTime skippedUtc = QDateTime(QDate(2024, 3, 31), QTime(2, 30), Qt::UTC).addSecs(-offset);
    EXPECT_EQ(FileTimeToDisplayText(FileTimeOfUtc(skippedUtc)), QStringLiteral("31 Mar 2024 02:30:00"));

    // Values the system's conversion refuses give the empty text.
    EXPECT_EQ(FileTimeToDisplayText(FILETIME(0x8000000000000000ULL)), QString());
    // With a positive offset, INT64_MAX moved forward leaves the range the conversion accepts;
    // otherwise it still converts.
    if (offset > 0)
        EXPECT_EQ(FileTimeToDisplayText(FILETIME(INT64_MAX)), QString());
    else
        EXPECT_FALSE(FileTimeToDisplayText(FILETIME(INT64_MAX)).isEmpty());
    // Likewise, file time 0 moved back by a negative offset falls below that range, while a zero
    // or positive offset still gives a text.
    if (offset < 0)
        EXPECT_EQ(FileTimeToDisplayText(0), QString());
    else
        EXPECT_FALSE(FileTimeToDisplayText(0).isEmpty());

    auto file = File(QStringLiteral("/a"));
    file->TimeCreation = FileTimeOfUtc(utc);
    file->TimeLastWrite = FileTimeOfUtc(utc.addDays(1));
    file->TimeLastAccess = FileTimeOfUtc(utc.addDays(2));
    // Three dates a day apart, so any swap between the fields and the columns would show.
    FList.AddRow(std::move(file));
    EXPECT_EQ(Shown(0, RC_Created), FileTimeToDisplayText(FileTimeOfUtc(utc)));
    EXPECT_EQ(Shown(0, RC_Modified), FileTimeToDisplayText(FileTimeOfUtc(utc.addDays(1))));
    EXPECT_EQ(Shown(0, RC_Accessed), FileTimeToDisplayText(FileTimeOfUtc(utc.addDays(2))));
}

TEST_F(ResultListTest, Hints) {
    struct TCase {
        std::int64_t Size;
        const char* Hint;
    };
    // 10 bytes is 0.0098 KiB and shows "0.01 KiB"; 9 bytes (0.0088) shows nothing. 1234567 bytes
    // is 1205.63 KiB and 1.18 MiB. 9663677 is the first size here to reach 0.009 GiB and add a
    // third line.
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
        EXPECT_EQ(TResultList::GetHint(file.get(), RC_Size), QString::fromLatin1(c.Hint));
    }
    // Folder rows get the size hint too.
    const auto folder = Folder(QStringLiteral("/f/"), 2048);
    // 2048 bytes is exactly "2.00 KiB".
    EXPECT_EQ(TResultList::GetHint(folder.get(), RC_Size), QStringLiteral("2.00 KiB"));

    FList.AddRow(File(QStringLiteral("  /name with blanks  "), 100, 0x21));
    // Blanks around the name are trimmed in the tooltip.
    EXPECT_EQ(Shown(0, RC_FullFilename, Qt::ToolTipRole), QStringLiteral("/name with blanks"));
    EXPECT_EQ(Shown(0, RC_Attributes, Qt::ToolTipRole), AttributesToNames(0x21));
    EXPECT_FALSE(Shown(0, RC_Attributes, Qt::ToolTipRole).isEmpty());
    // Extension, DOS name, Created, Hash, Filename and Path have no tooltip.
    for (int column : {1, 2, 5, 9, 17, 18})
        EXPECT_FALSE(FList.data(FList.index(0, column), Qt::ToolTipRole).isValid()) << column;
    // A null record gives the empty hint.
    EXPECT_EQ(TResultList::GetHint(nullptr, 0), QString());
}

TEST(CompareLogicalTest, OrdersNamesLikeAPerson) {
    struct TCase {
        const char* A;
        const char* B;
        int Expected;
    };
    // Digit runs compare as numbers and letters ignore case, so "file2" sorts before "file10" and
    // "File2.txt" ties with "file2.TXT". The 23-digit names exceed a 64-bit number yet still
    // compare by value. "a-b/" sorts before "a/" because '-' (0x2D) is below '/' (0x2F). É and é
    // tie, so case folding reaches beyond ASCII here.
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
        // Each pair also runs the other way round, so the result must flip sign with the
        // arguments.
        EXPECT_EQ(CompareLogical(b, a), -c.Expected) << c.B << " vs " << c.A;
    }
}

TEST(CompareTextAsciiTest, FoldsOnlyAsciiLettersToUpperCase) {
    EXPECT_EQ(CompareTextAscii(u"abc", u"ABC"), 0);
    EXPECT_EQ(CompareTextAscii(u"a", u"_"), -1); // "A" (0x41) before "_" (0x5F)
    // 'é' (0xE9) is not folded and stays above 'É' (0xC9).
    EXPECT_EQ(CompareTextAscii(u"\u00e9", u"\u00c9"), 1);
    // Digits compare one character at a time, so '1' sorts before '9'.
    EXPECT_EQ(CompareTextAscii(u"file10", u"file9"), -1);
    // A prefix sorts before the longer text.
    EXPECT_EQ(CompareTextAscii(u"ab", u"abc"), -1);
    EXPECT_EQ(CompareTextAscii(u"", u""), 0);
}

// One comparison per column: row 1 against row 2 in ascending order.
TEST(CompareNodesTest, EveryColumn) {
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
        EXPECT_EQ(sign(TResultList::CompareNodes(a.get(), b.get(), c.Column)), c.Expected);
        // Swapping the records must flip the sign in every column.
        EXPECT_EQ(sign(TResultList::CompareNodes(b.get(), a.get(), c.Column)), -c.Expected);
    }
    // The year compares as a number difference.
    EXPECT_EQ(TResultList::CompareNodes(a.get(), b.get(), RC_MP3Year), 999 - 2000);
    // No record: equal.
    EXPECT_EQ(TResultList::CompareNodes(nullptr, b.get(), 0), 0);
    EXPECT_EQ(TResultList::CompareNodes(a.get(), nullptr, 3), 0);
}

TEST(CompareNodesTest, FoldersRowsAndMissingTags) {
    const auto folder = Folder(QStringLiteral("/d/sub/"));
    const auto file = File(QStringLiteral("/d/sub.zip"), 0);
    const auto noExt = File(QStringLiteral("/d/zzz"), 0);
    // Extension: a folder as first row is equal to anything; as second it
    // counts as having no extension.
    EXPECT_EQ(TResultList::CompareNodes(folder.get(), file.get(), RC_Extension), 0);
    EXPECT_GT(TResultList::CompareNodes(file.get(), folder.get(), RC_Extension), 0);
    EXPECT_EQ(TResultList::CompareNodes(noExt.get(), folder.get(), RC_Extension), 0);
    // Size and streams: a folder counts as -1, below an empty file.
    EXPECT_LT(TResultList::CompareNodes(folder.get(), file.get(), RC_Size), 0);
    EXPECT_LT(TResultList::CompareNodes(folder.get(), file.get(), RC_Streams), 0);
    // Filename: a folder has an empty name part.
    EXPECT_LT(TResultList::CompareNodes(folder.get(), file.get(), RC_Filename), 0);
    // Tag columns: no tag is empty text and year 0.
    auto tagged = File(QStringLiteral("/d/a.mp3"));
    tagged->MP3 = Tag("T", "19x9", 0);
    // A missing tag counts as an empty title, so "T" is greater.
    EXPECT_GT(TResultList::CompareNodes(tagged.get(), file.get(), RC_MP3Title), 0);
    // "19x9" is not a number and compares the same as the missing year, 0.
    EXPECT_EQ(TResultList::CompareNodes(tagged.get(), file.get(), RC_MP3Year), 0);
    // Genre 0 with a tag still ranks above having no tag at all.
    EXPECT_GT(TResultList::CompareNodes(tagged.get(), file.get(), RC_MP3Genre), 0);
}

TEST(CompareNodesTest, DatesBeyondTheCalendarComeFirst) {
    const auto old = File(QStringLiteral("/old"));
    const auto zero = File(QStringLiteral("/zero"));
    const auto recent = File(QStringLiteral("/recent"));
    old->TimeCreation = FileTimeOfUtc(QDateTime(QDate(1900, 5, 1), QTime(0, 0), Qt::UTC));
    zero->TimeCreation = 0;
    recent->TimeCreation = FileTimeOfUtc(QDateTime(QDate(2023, 1, 1), QTime(0, 0), Qt::UTC));
    // Both the 1900 date and file time 0 sort before 2023, and 0 sorts before 1900, so early dates
    // compare by their value.
    EXPECT_LT(TResultList::CompareNodes(old.get(), recent.get(), RC_Created), 0);
    EXPECT_LT(TResultList::CompareNodes(zero.get(), recent.get(), RC_Created), 0);
    EXPECT_LT(TResultList::CompareNodes(zero.get(), old.get(), RC_Created), 0);
}

TEST_F(ResultListTest, SortByFullNameGroupsFoldersAndOrdersNumbers) {
    for (const char* name : {"/a/b/x.txt", "/a/file10.txt", "/a/b/", "/a/File2.txt", "/a-b/z", "/a/"}) {
        const QString text = QString::fromLatin1(name);
        FList.AddRow(text.endsWith(u'/') ? Folder(text) : File(text));
    }
    // The default sort is full filename, ascending. "/a-b/z" comes first because '-' is below '/'.
    // Within "/a/", the folder row leads, then its files, then the subfolder "/a/b/" with its
    // contents, even though "b" is below "file".
    FList.SortRows();
    EXPECT_EQ(Names(),
              QStringList({"/a-b/z", "/a/", "/a/File2.txt", "/a/file10.txt", "/a/b/", "/a/b/x.txt"}));

    FList.SetResultSort(RC_FullFilename, Qt::DescendingOrder);
    FList.SortRows();
    // Descending is the exact reverse here, since no two names tie.
    EXPECT_EQ(Names(),
              QStringList({"/a/b/x.txt", "/a/b/", "/a/file10.txt", "/a/File2.txt", "/a/", "/a-b/z"}));
}

TEST_F(ResultListTest, SortIsStableInBothDirectionsAndKeepsSelectionIndexes) {
    // Sizes with ties; names record the order of insertion.
    const int sizes[] = {5, 1, 5, 3, 1, 5};
    for (int i = 0; i < 6; ++i)
        FList.AddRow(File(QStringLiteral("/r%1").arg(i), sizes[i]));
    const QPersistentModelIndex watched = FList.index(3, RC_Size); // "/r3", size 3

    FList.SetResultSort(RC_Size, Qt::AscendingOrder);
    FList.SortRows();
    // Sizes 1 (r1, r4), 3 (r3) and 5 (r0, r2, r5); ties keep insertion order.
    EXPECT_EQ(Names(), QStringList({"/r1", "/r4", "/r3", "/r0", "/r2", "/r5"}));
    // The persistent index from row 3 follows "/r3" to row 2, so sorting moves persistent indexes
    // along with their rows.
    EXPECT_EQ(watched.row(), 2);
    EXPECT_EQ(watched.column(), int(RC_Size));

    FList.SetResultSort(RC_Size, Qt::DescendingOrder);
    FList.SortRows();
    // Descending reverses the groups but not their members: r0, r2 and r5 keep insertion order.
    EXPECT_EQ(Names(), QStringList({"/r0", "/r2", "/r5", "/r3", "/r1", "/r4"}));
    // The index still points at "/r3", whose size shows as "3".
    EXPECT_EQ(watched.data().toString(), QStringLiteral("3"));
}

TEST_F(ResultListTest, SortByDateColumnsUsesWholeSeconds) {
    const QDateTime base(QDate(2019, 1, 1), QTime(8, 0), Qt::UTC);
    const qint64 offsets[] = {3000, 500, 0, -86400000, 2400};
    for (int i = 0; i < 5; ++i) {
        auto file = File(QStringLiteral("/t%1").arg(i));
        file->TimeLastWrite = FileTimeOfUtc(base.addMSecs(offsets[i]));
        FList.AddRow(std::move(file));
    }
    // Times less than a second apart tie, so t0 keeps its place before t4 although it is 0.6 s
    // later.
    FList.SetResultSort(RC_Modified, Qt::AscendingOrder);
    FList.SortRows();
    // t1 (0.5 s) and t2 (0 s) are equal and keep their order; t4 (2.4 s) and
    // t0 (3 s) are less than a second apart.
    EXPECT_EQ(Names(), QStringList({"/t3", "/t1", "/t2", "/t0", "/t4"}));
}

// Sorting takes shortcuts per column (keys copied out of the records); the
// order must still be the one the column's comparison gives, stable.
TEST_F(ResultListTest, SortRowsFollowsCompareNodesInEveryColumn) {
    const char* const names[] = {"/b/x10.TXT", "/a/x9.txt",  "/a/",         "/b/",
                                 "/a/X9.txt",  "/c/readme",  "/b/x010.txt", "/a/b/z.mp3",
                                 "/a/y.Mp3",   "/c/.hidden", "/b/x10.txt",  "/a/b/"};
    const QDateTime base(QDate(2022, 2, 2), QTime(2, 2), Qt::UTC);
    std::vector<std::unique_ptr<TTreeData>> reference;
    int n = 0;
    for (const char* name : names) {
        const QString text = QString::fromLatin1(name);
        // Folders get size 0 and only the directory attribute. Files get sizes (n*7)%5, which
        // repeat, and the read-only bit on every third row, so each column has ties. Every third
        // row has a tag, and some of those years are not numbers.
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
            // The list is refilled from fresh copies for each column and order, because AddRow
            // takes ownership and the reference records must stay intact to compute the expected
            // order.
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
            // stable_sort over insertion order, with the arguments swapped for descending, so ties
            // keep insertion order in both directions, as SortRows must.
            std::stable_sort(expected.begin(), expected.end(), [&](const TTreeData* a, const TTreeData* b) {
                return order == Qt::AscendingOrder ? TResultList::CompareNodes(a, b, column) < 0
                                                   : TResultList::CompareNodes(b, a, column) < 0;
            });
            QStringList expectedNames;
            for (const TTreeData* row : expected)
                expectedNames.append(row->Filename);
            FList.SetResultSort(column, order);
            FList.SortRows();
            // All twelve names differ, so comparing the names pins each row's place.
            EXPECT_EQ(Names(), expectedNames);
        }
    }
}

TEST_F(ResultListTest, SetResultSortAcceptsOnlyRealColumns) {
    QSignalSpy changed(&FList, &TResultList::SortChanged);
    // The defaults are column 0, ascending.
    EXPECT_EQ(FList.SortColumn(), 0);
    EXPECT_EQ(FList.SortDirection(), Qt::AscendingOrder);
    FList.SetResultSort(9, Qt::DescendingOrder);
    EXPECT_EQ(FList.SortColumn(), 9);
    EXPECT_EQ(FList.SortDirection(), Qt::DescendingOrder);
    // -1, 19 and 100 are ignored and leave column 9 descending in place.
    for (int column : {-1, 19, 100}) {
        FList.SetResultSort(column, Qt::AscendingOrder);
        EXPECT_EQ(FList.SortColumn(), 9);
        EXPECT_EQ(FList.SortDirection(), Qt::DescendingOrder);
    }
    // Only the one valid change emits SortChanged.
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ResultListTest, BulkUpdateAnnouncesAddedRowsOnceAtTheOutermostEnd) {
    FList.AddRow(File(QStringLiteral("/first")));
    // The first row is announced before the spy exists, so it is not counted.
    QSignalSpy inserted(&FList, &QAbstractItemModel::rowsInserted);
    FList.BeginBulkUpdate();
    FList.AddRow(File(QStringLiteral("/a")));
    FList.BeginBulkUpdate();
    FList.AddRow(File(QStringLiteral("/b")));
    // The null row is dropped: RowCount ends at 4, with "/c" at index 3.
    FList.AddRow(nullptr);
    // The inner End leaves the update open, so "/c", added after it, still waits.
    FList.EndBulkUpdate();
    FList.AddRow(File(QStringLiteral("/c")));
    EXPECT_EQ(FList.RowCount(), 4);
    // Views still see only the first row.
    EXPECT_EQ(FList.rowCount(), 1);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(FList.RowData(3)->Filename, QStringLiteral("/c"));
    FList.EndBulkUpdate();
    ASSERT_EQ(inserted.count(), 1);
    // A single insertion covering rows 1 to 3 arrives at the outermost End.
    EXPECT_EQ(inserted[0][1].toInt(), 1);
    EXPECT_EQ(inserted[0][2].toInt(), 3);
    EXPECT_EQ(FList.rowCount(), 4);
    FList.EndBulkUpdate(); // unbalanced: ignored
    // RowData outside the rows gives null.
    EXPECT_EQ(FList.RowData(4), nullptr);
    EXPECT_EQ(FList.RowData(-1), nullptr);
}

TEST_F(ResultListTest, RemovalsInsideABulkUpdateResetTheViewsAtTheEnd) {
    for (int i = 0; i < 5; ++i)
        FList.AddRow(File(QStringLiteral("/r%1").arg(i)));
    QSignalSpy reset(&FList, &QAbstractItemModel::modelReset);
    FList.BeginBulkUpdate();
    FList.DeleteRow(1); // r1 goes; r2 moves up at once
    EXPECT_EQ(FList.RowData(1)->Filename, QStringLiteral("/r2"));
    // After r1 has gone, row 3 holds r4, so this removes r0 and r4.
    FList.DeleteRows({FList.RowData(0), FList.RowData(3)}); // r0, r4
    FList.AddRow(File(QStringLiteral("/new")));
    EXPECT_EQ(FList.rowCount(), 5);    // views still see the old count...
    EXPECT_EQ(Shown(4, 0), QString()); // ...and nothing behind the rows held
    FList.EndBulkUpdate();
    // The removals end in one model reset rather than one removal signal per row.
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(Names(), QStringList({"/r2", "/r3", "/new"}));
    EXPECT_EQ(FList.rowCount(), 3);

    FList.BeginBulkUpdate();
    // Clear inside a bulk update also waits for the End, which gives the second reset.
    FList.Clear();
    FList.EndBulkUpdate();
    EXPECT_EQ(FList.rowCount(), 0);
    EXPECT_EQ(reset.count(), 2);
}

TEST_F(ResultListTest, DeleteRowsRemovesExactlyTheBatch) {
    const int count = 400;
    for (int i = 0; i < count; ++i)
        FList.AddRow(File(QStringLiteral("/r%1").arg(i)));
    // Few runs (announced one by one) and then many runs (one pass, reset).
    for (int step : {100, 3}) {
        std::vector<TTreeData*> batch;
        QStringList expected;
        // Step 100 takes rows 1, 101, 201 and 301. Step 3 then takes rows 1, 4, …, 394, which is
        // 132 of the remaining 396.
        for (int row = 0; row < FList.RowCount(); ++row) {
            if (row % step == 1)
                batch.push_back(FList.RowData(row));
            else
                expected.append(FList.RowData(row)->Filename);
        }
        // Not in the list, so it must leave the rows alone; the test keeps ownership of it.
        auto stranger = File(QStringLiteral("/not-in-the-list"));
        batch.push_back(stranger.get());
        batch.push_back(batch.front()); // listed twice, removed once
        FList.DeleteRows(batch);
        EXPECT_EQ(Names(), expected) << step;
        // The views' count matches the list after each batch, so the removals were announced.
        EXPECT_EQ(FList.rowCount(), FList.RowCount());
    }
    // Both out-of-range indexes are ignored.
    FList.DeleteRow(-1);
    FList.DeleteRow(FList.RowCount());
    const int before = FList.RowCount();
    FList.DeleteRow(0);
    EXPECT_EQ(FList.RowCount(), before - 1);
    // IndexOfRow gives a record's current row, and -1 for null.
    EXPECT_EQ(FList.IndexOfRow(FList.RowData(5)), 5);
    EXPECT_EQ(FList.IndexOfRow(nullptr), -1);
    FList.Clear();
    EXPECT_EQ(FList.RowCount(), 0);
    EXPECT_EQ(FList.rowCount(), 0);
}

TEST_F(ResultListTest, SortInsideABulkUpdateTakesInUnannouncedRows) {
    FList.AddRow(File(QStringLiteral("/b")));
    FList.BeginBulkUpdate();
    FList.AddRow(File(QStringLiteral("/a")));
    // SortRows inside the bulk update includes the unannounced "/a", and the End then announces
    // the sorted result.
    FList.SortRows();
    FList.EndBulkUpdate();
    EXPECT_EQ(Names(), QStringList({"/a", "/b"}));
    EXPECT_EQ(Shown(0, 0), QStringLiteral("/a"));
}

// Duplicate shading: rows sorted by hash, hash counts as the hashing leaves them.
class ShadingTest : public ResultListTest {
protected:
    // Rows are named "/f" plus their index, so the names differ; the hash and duplicate state are
    // set per row.
    void AddRows(const std::vector<std::pair<const char*, TCachedIsDupeStatus>>& rows) {
        for (const auto& [hash, dupe] : rows) {
            auto file = File(QStringLiteral("/f%1").arg(FList.RowCount()));
            file->Hash = QString::fromLatin1(hash);
            file->CachedIsDupe = dupe;
            FList.AddRow(std::move(file));
        }
    }
    // Asking for the background is what assigns a row's mark, as the next tests show.
    QColor Background(int row) const {
        return FList.data(FList.index(row, 0), Qt::BackgroundRole).value<QColor>();
    }

    // The list is handed over by pointer, so entries added after SetHashValues still take effect.
    TStringList FHashValues = TStringList::SortedList(true);
};

TEST_F(ShadingTest, GroupsAlternateLightAndDark) {
    AddRows({{"X", EDupe_Yes},
             {"X", EDupe_Yes},
             {"X", EDupe_Yes},
             {"Y", EDupe_Yes},
             {"Y", EDupe_Yes},
             {"Z", EDupe_Yes},
             {"n/a", EDupe_No},
             {"W", EDupe_Yes}});
    // The list is empty here; every row's state is already settled, so no counts are needed.
    FList.SetHashValues(&FHashValues);
    // The X rows are light (2), the Y rows dark (4), and Z light again. The "n/a" row is no
    // duplicate and gets 0. W follows an unshaded row and starts light. Mark 4 paints (0xCC, 0xA6,
    // 0x55) and mark 2 paints (0xFF, 0xD9, 0x88).
    const std::uint8_t marks[] = {2, 2, 2, 4, 4, 2, 0, 2};
    for (int row = 0; row < FList.RowCount(); ++row) {
        SCOPED_TRACE(row);
        const QColor color = Background(row);
        EXPECT_EQ(FList.ShadeMark(row), marks[row]);
        if (marks[row] == 0)
            EXPECT_FALSE(color.isValid());
        else
            EXPECT_EQ(color, marks[row] == 4 ? QColor(0xCC, 0xA6, 0x55) : QColor(0xFF, 0xD9, 0x88));
    }
}

TEST_F(ShadingTest, AnUnpaintedPreviousRowPassesOnMarkZero) {
    AddRows({{"X", EDupe_Yes}, {"X", EDupe_Yes}, {"Y", EDupe_Yes}});
    // Row 1 painted first: row 0 has the same hash and no mark yet.
    EXPECT_EQ(Background(1), QColor(0xFF, 0xD9, 0x88));
    // The row gets the light colour, but its mark stays none because the neighbour it depends on
    // has no mark yet.
    EXPECT_EQ(FList.ShadeMark(1), ShadeNone);
    // Row 2 follows a mark that is not light: light.
    EXPECT_EQ(Background(2), QColor(0xFF, 0xD9, 0x88));
    EXPECT_EQ(FList.ShadeMark(2), ShadeLight);
    // Painting top to bottom settles the marks.
    for (int row = 0; row < 3; ++row)
        FList.BeforeItemErase(row);
    // Painted in row order: row 0 becomes light, row 1 shares its hash and is light too, and row
    // 2, with a new hash after a light row, is dark.
    EXPECT_EQ(FList.ShadeMark(1), ShadeLight);
    EXPECT_EQ(FList.ShadeMark(2), ShadeDark);
}

TEST_F(ShadingTest, UnknownStateIsResolvedOnceFromTheHashCounts) {
    AddRows({{"A", EDupe_DontKnow}, {"B", EDupe_DontKnow}, {"C", EDupe_DontKnow}});
    // No counts yet: the state stays unknown and nothing is shaded.
    FList.SetHashValues(&FHashValues);
    EXPECT_FALSE(Background(0).isValid());
    EXPECT_EQ(FList.RowData(0)->CachedIsDupe, EDupe_DontKnow);

    FHashValues.AddObject(QStringLiteral("A"), 2);
    FHashValues.AddObject(QStringLiteral("B"), 1);
    FHashValues.AddObject(QStringLiteral("a"), 5); // case matters
    for (int row = 0; row < 3; ++row)
        FList.BeforeItemErase(row);
    // "A" has a count of 2 and is a duplicate; "B", with count 1, and "C", with no entry, are not.
    EXPECT_EQ(FList.RowData(0)->CachedIsDupe, EDupe_Yes);
    EXPECT_EQ(FList.RowData(1)->CachedIsDupe, EDupe_No);
    EXPECT_EQ(FList.RowData(2)->CachedIsDupe, EDupe_No);
    // Cached: later counts do not change a settled row.
    FHashValues.SetObject(FHashValues.IndexOf(QStringLiteral("A")), 1);
    // Row 0 keeps its settled state and stays light.
    EXPECT_EQ(Background(0), QColor(0xFF, 0xD9, 0x88));
}

TEST_F(ResultListTest, CompressedAndEncryptedNamesAreColoured) {
    FList.AddRow(File(QStringLiteral("/both"), 1, FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_ENCRYPTED));
    FList.AddRow(File(QStringLiteral("/encrypted"), 1, FILE_ATTRIBUTE_ENCRYPTED));
    FList.AddRow(File(QStringLiteral("/plain"), 1, FILE_ATTRIBUTE_ARCHIVE));
    const QColor blue(0, 0, 0xFF);
    const QColor green(0, 0x80, 0);
    for (int column = 0; column < ResultColumnCount; ++column) {
        SCOPED_TRACE(column);
        const QVariant both = FList.data(FList.index(0, column), Qt::ForegroundRole);
        const QVariant encrypted = FList.data(FList.index(1, column), Qt::ForegroundRole);
        // Only the name columns are coloured, and compressed takes precedence over encrypted.
        if (column == RC_FullFilename || column == RC_DOSFilename) {
            EXPECT_EQ(both.value<QColor>(), blue);
            EXPECT_EQ(encrypted.value<QColor>(), green);
        } else {
            EXPECT_FALSE(both.isValid());
            EXPECT_FALSE(encrypted.isValid());
        }
        // A row with only the archive bit has no colour.
        EXPECT_FALSE(FList.data(FList.index(2, column), Qt::ForegroundRole).isValid());
    }
}

TEST_F(ResultListTest, IncrementalSearchMatchesTheStartOfTheFullName) {
    FList.AddRow(File(QStringLiteral("/home/a.txt")));
    FList.AddRow(File(QStringLiteral("/Work/b.txt")));
    FList.AddRow(File(QStringLiteral("/work/c.txt")));
    // The prefix match ignores case and returns 0 on a match.
    EXPECT_EQ(TResultList::IncrementalSearch(FList.RowData(1), QStringLiteral("/wORK/")), 0);
    EXPECT_NE(TResultList::IncrementalSearch(FList.RowData(0), QStringLiteral("/w")), 0);
    // Only the shorter length counts.
    EXPECT_EQ(TResultList::IncrementalSearch(FList.RowData(0), QStringLiteral("/home/a.txt and more")), 0);
    // A folder name alone does not match names that start at the root.
    EXPECT_EQ(FList.FindIncremental(QStringLiteral("work"), 0), -1);
    // From row 0, "/w" finds "/Work" at row 1; from row 2, the start row itself matches.
    EXPECT_EQ(FList.FindIncremental(QStringLiteral("/w"), 0), 1);
    EXPECT_EQ(FList.FindIncremental(QStringLiteral("/w"), 2), 2);
    EXPECT_EQ(FList.FindIncremental(QStringLiteral("/h"), 1), 0); // wraps around
    // A null record never matches.
    EXPECT_NE(TResultList::IncrementalSearch(nullptr, QStringLiteral("/")), 0);
}

TEST_F(ResultListTest, NoIconsWithoutAGuiOrWhileSwitchedOff) {
    FList.AddRow(File(QStringLiteral("/a.txt")));
    EXPECT_EQ(FList.GetImageIndex(0, RC_FullFilename), -1);
    EXPECT_EQ(FList.RowData(0)->Icon, -2); // not fetched while icons are off
    FList.SetShowIcons(true);
    // A column other than the name returns -1 without fetching.
    EXPECT_EQ(FList.GetImageIndex(0, RC_Size), -1);
    EXPECT_EQ(FList.RowData(0)->Icon, -2);
    // This program has no GUI application object: no icon, and the failed
    // lookup is not repeated.
    EXPECT_EQ(FList.GetImageIndex(0, RC_FullFilename), -1);
    // The failed lookup stores -1, so it is not attempted again.
    EXPECT_EQ(FList.RowData(0)->Icon, -1);
    // The model supplies no decoration for the row.
    EXPECT_FALSE(FList.data(FList.index(0, 0), Qt::DecorationRole).isValid());
}

} // namespace
} // namespace trawlex
