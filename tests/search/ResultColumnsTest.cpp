// What a row shows in each column: captions, cell texts, tag fields, dates,
// hints and font colours, through the item model.
#include <gtest/gtest.h>

#include <QSet>
#include <QSignalSpy>

#include "common/Printers.h"
#include "core/AttributeTexts.h"
#include "core/LocaleFormats.h"

#include "ResultRowsFixture.h"

namespace trawlex::test {
namespace {

class ResultColumnsTest : public TResultRowsFixture {};

TEST_F(ResultColumnsTest, HeaderShowsTheColumnsAndNumbersAlignRight) {
    ASSERT_EQ(FModel.columnCount(), ResultColumnCount);
    QSet<QString> captions;
    for (int column = 0; column < ResultColumnCount; ++column) {
        SCOPED_TRACE(column);
        const QString caption = FModel.headerData(column, Qt::Horizontal).toString();
        EXPECT_FALSE(caption.isEmpty());
        captions.insert(caption);
        // Header and cells share the alignment; only the counts are right-aligned.
        const int header = FModel.headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt();
        // Only RC_Size and RC_Streams may carry the right flag in the header, so a new numeric
        // column needs this condition extended or the test fails for it.
        EXPECT_EQ((header & Qt::AlignRight) != 0, column == RC_Size || column == RC_Streams);
        // The list's own definitions show all but Filename and Path.
        EXPECT_EQ(FList.IsColumnVisible(column), column != RC_Filename && column != RC_Path);
    }
    // The set keeps one entry per distinct caption, so matching ResultColumnCount proves that no
    // two columns share a caption.
    EXPECT_EQ(captions.size(), ResultColumnCount);
    EXPECT_EQ(FModel.headerData(RC_Hash, Qt::Horizontal).toString(), QStringLiteral("Hash"));
    EXPECT_EQ(FModel.headerData(RC_Size, Qt::Horizontal).toString(), QStringLiteral("Size (bytes)"));
    // There is no header data past the last column or on the vertical header, so a view gets no
    // row numbers and no extra caption.
    EXPECT_FALSE(FModel.headerData(ResultColumnCount, Qt::Horizontal).isValid());
    EXPECT_FALSE(FModel.headerData(0, Qt::Vertical).isValid());
    // ResultColumnInfo answers -1 with the first column's entry, whereas IsColumnVisible says no
    // to both -1 and ResultColumnCount.
    EXPECT_STREQ(ResultColumnInfo(-1).Caption, "Full Filename");
    EXPECT_FALSE(FList.IsColumnVisible(-1));
    EXPECT_FALSE(FList.IsColumnVisible(ResultColumnCount));

    // The spy sits on the model while the calls go to the list, so a change made through the list
    // must surface as the model's signal.
    QSignalSpy visibility(&FModel, &TResultModel::ColumnVisibilityChanged);
    FList.SetColumnVisible(RC_Path, true);
    FList.SetColumnVisible(RC_Path, true);
    // The repeated call and the out-of-range column must both stay silent: only the first call
    // changes anything, which the count of 1 below checks.
    FList.SetColumnVisible(ResultColumnCount, true);
    EXPECT_TRUE(FList.IsColumnVisible(RC_Path));
    ASSERT_EQ(visibility.count(), 1);
    EXPECT_EQ(visibility[0][0].toInt(), int(RC_Path));
}

TEST_F(ResultColumnsTest, CellTextsOfFilesAndFolders) {
    // 0x21 is the read-only bit plus the archive bit, which the attributes column writes as "AR".
    auto file = File(QStringLiteral("/data/docs/report.final.TXT"), 1234567, 0x21);
    file->DOSFilename = QStringLiteral("REPORT~1.TXT");
    file->Streams = 2;
    file->Hash = QStringLiteral("ABC123");
    file->Version = QStringLiteral("1.2.3.4");
    // Genre byte 17 appears as "Rock", and the title keeps its trailing blank in the cell.
    file->MP3 = Tag("Song ", "1999", 17);
    FList.AddRow(std::move(file));
    auto folder = Folder(QStringLiteral("/data/docs/sub/"));
    folder->Streams = 1;
    FList.AddRow(std::move(folder));
    FList.AddRow(File(QStringLiteral("/data/empty"), 0));
    FList.AddRow(Folder(QStringLiteral("/data/big/"), 4096));
    // A negative cached size, which the size column must show as "0".
    FList.AddRow(File(QStringLiteral("/data/.profile"), -5));

    // One expected text per column, in column order; the three date slots are empty and the loop
    // skips them. The extension is the part from the last dot with its case kept, and Filename and
    // Path split the name at the last slash.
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
        // Relies on Created, Modified and Accessed having consecutive column numbers.
        if (column >= RC_Created && column <= RC_Accessed)
            continue; // the date texts have their own test
        EXPECT_EQ(Shown(0, column), fileTexts[column]);
    }
    // GetText treats column -1 as the full filename and gives the empty text past the last column.
    EXPECT_EQ(FList.GetText(0, -1), fileTexts[0]);
    EXPECT_EQ(FList.GetText(0, ResultColumnCount), QString());
    // The static form takes a record pointer, and a null record yields the empty text.
    EXPECT_EQ(TResultRows::GetText(nullptr, 0), QString());

    // A folder row: no extension, no name, no size at 0, its own name as path.
    EXPECT_EQ(Shown(1, RC_Extension), QString());
    // "/data/docs/sub/" ends in a slash, so nothing follows the last slash: the name part is empty
    // and the path is the whole name.
    EXPECT_EQ(Shown(1, RC_Filename), QString());
    // A folder of size 0 shows nothing here, while the file of size 0 in row 2 shows "0".
    EXPECT_EQ(Shown(1, RC_Size), QString());
    EXPECT_EQ(Shown(1, RC_Path), QStringLiteral("/data/docs/sub/"));
    EXPECT_EQ(Shown(1, RC_Streams), QStringLiteral("1"));
    // The folder has only the directory bit, which is written as "D".
    EXPECT_EQ(Shown(1, RC_Attributes), QStringLiteral("D"));
    // Without a tag the tag columns stay empty.
    for (int column = RC_MP3Title; column <= RC_MP3Genre; ++column)
        EXPECT_EQ(Shown(1, column), QString()) << column;
    // Sizes: 0 shows "0", a folder with a size shows it, a negative size "0".
    EXPECT_EQ(Shown(2, RC_Size), QStringLiteral("0"));
    EXPECT_EQ(Shown(2, RC_Extension), QString());
    // 4096 gets the thousands separator, just as 1234567 did in row 0.
    EXPECT_EQ(Shown(3, RC_Size), QStringLiteral("4,096"));
    EXPECT_EQ(Shown(4, RC_Size), QStringLiteral("0"));
    // The name part ".profile" starts with a dot, and all of it counts as the extension.
    EXPECT_EQ(Shown(4, RC_Extension), QStringLiteral(".profile"));
    // Alignment follows the column.
    EXPECT_TRUE(FModel.data(FModel.index(0, RC_Size), Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    EXPECT_TRUE(FModel.data(FModel.index(0, RC_Hash), Qt::TextAlignmentRole).toInt() & Qt::AlignLeft);
}

TEST_F(ResultColumnsTest, TagFieldsStopAtZeroAndReadAsLatin1) {
    auto file = File(QStringLiteral("/m/a.mp3"));
    file->MP3 = Tag("", "", 0);
    // Nine bytes: "Caf", byte 0xE9, a zero byte, then "junk". The cell must stop at the zero and
    // read 0xE9 as Latin-1, which gives "Café".
    std::memcpy(file->MP3->Title, "Caf\xe9\0junk", 9);
    std::memset(file->MP3->Comment, 'x', sizeof file->MP3->Comment); // fills the field, no zero
    FList.AddRow(std::move(file));
    EXPECT_EQ(Shown(0, RC_MP3Title), QStringLiteral("Caf\u00e9"));
    // With no zero byte, the text runs to the end of the 30-byte field and no further.
    EXPECT_EQ(Shown(0, RC_MP3Comment), QString(30, QLatin1Char('x')));
    // Tag got an empty year, so the field is all zeros and the cell stays empty.
    EXPECT_EQ(Shown(0, RC_MP3Year), QString());
}

TEST_F(ResultColumnsTest, DateTextsAreLocalShortDateAndLongTime) {
    // The tests run in Berlin: each time with the offset in force at that
    // moment (winter +1, summer +2), whatever the offset is today.
    const struct {
        // Utc is the stored moment, and Shown is the expected cell text in local time.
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
    // Worked example: 4 Mar 2021 05:06:07 UTC plus the winter hour is 06:06:07. 30 Dec 2020 23:00
    // UTC is 31 Dec 00:00:00 local, so only the date shows. 21:59:59.999 UTC on 15 Jul is
    // 23:59:59.999 local, and the milliseconds are dropped rather than rounded into the next day.
    for (const auto& c : cases)
        EXPECT_EQ(FileTimeToDisplayText(FileTimeOfUtc(c.Utc)), QString::fromUtf8(c.Shown)) << c.Shown;
    const QDateTime utc = cases[0].Utc;

    // Values the system's conversion refuses give the empty text.
    EXPECT_EQ(FileTimeToDisplayText(FILETIME(0x8000000000000000ULL)), QString());
    EXPECT_EQ(FileTimeToDisplayText(FILETIME(INT64_MAX)), QString());
    // File time 0 is accepted and yields some date text.
    EXPECT_FALSE(FileTimeToDisplayText(0).isEmpty());

    auto file = File(QStringLiteral("/a"));
    file->TimeCreation = FileTimeOfUtc(utc);
    // The three dates lie a day apart, so any mix-up between the date fields and their columns
    // would show.
    file->TimeLastWrite = FileTimeOfUtc(utc.addDays(1));
    file->TimeLastAccess = FileTimeOfUtc(utc.addDays(2));
    FList.AddRow(std::move(file));
    EXPECT_EQ(Shown(0, RC_Created), FileTimeToDisplayText(FileTimeOfUtc(utc)));
    EXPECT_EQ(Shown(0, RC_Modified), FileTimeToDisplayText(FileTimeOfUtc(utc.addDays(1))));
    EXPECT_EQ(Shown(0, RC_Accessed), FileTimeToDisplayText(FileTimeOfUtc(utc.addDays(2))));
}

// DetailsUnknown blanks the size and the three dates, even though a size of 0 would otherwise show
// "0".
TEST_F(ResultColumnsTest, DetailsThatCouldNotBeReadShowEmpty) {
    auto file = File(QStringLiteral("/locked/x"), 0);
    file->DetailsUnknown = true;
    FList.AddRow(std::move(file));
    for (const int column : {RC_Size, RC_Created, RC_Modified, RC_Accessed})
        EXPECT_EQ(Shown(0, column), QString()) << column;
    EXPECT_EQ(Shown(0, RC_FullFilename), QStringLiteral("/locked/x"));
}

TEST_F(ResultColumnsTest, Hints) {
    struct TCase {
        std::int64_t Size;
        const char* Hint;
    };
    // Per these cases, a unit's line appears once the size reaches 0.009 of that unit. 9 bytes is
    // 0.0088 KiB and gives nothing, while 10 bytes is 0.0098 KiB and shows "0.01 KiB". 9437 and
    // 9438 bytes land just under and just over 0.009 MiB. Values carry two decimals, and lines are
    // joined by CR LF.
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
    // 2048 bytes is exactly 2 KiB, and folders get the same hint as files.
    EXPECT_EQ(TResultRows::GetHint(folder.get(), RC_Size), QStringLiteral("2.00 KiB"));

    FList.AddRow(File(QStringLiteral("  /name with blanks  "), 100, 0x21));
    // The tooltip trims the blanks around the name.
    EXPECT_EQ(Shown(0, RC_FullFilename, Qt::ToolTipRole), QStringLiteral("/name with blanks"));
    EXPECT_EQ(Shown(0, RC_Attributes, Qt::ToolTipRole), AttributesToNames(0x21));
    // Guards the line above: AttributesToNames(0x21) is not empty, so the two sides cannot match
    // merely by both being empty.
    EXPECT_FALSE(Shown(0, RC_Attributes, Qt::ToolTipRole).isEmpty());
    // Columns 1, 2, 5, 9, 17 and 18 (extension, DOS name, created, hash, filename and path) carry
    // no tooltip.
    for (int column : {1, 2, 5, 9, 17, 18})
        EXPECT_FALSE(FModel.data(FModel.index(0, column), Qt::ToolTipRole).isValid()) << column;
    EXPECT_EQ(TResultRows::GetHint(nullptr, 0), QString());
}

TEST_F(ResultColumnsTest, CompressedAndEncryptedNamesAreColoured) {
    FList.AddRow(File(QStringLiteral("/both"), 1, FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_ENCRYPTED));
    FList.AddRow(File(QStringLiteral("/encrypted"), 1, FILE_ATTRIBUTE_ENCRYPTED));
    FList.AddRow(File(QStringLiteral("/plain"), 1, FILE_ATTRIBUTE_ARCHIVE));
    const QColor blue(0, 0, 0xFF);
    const QColor green(0, 0x80, 0);
    for (int column = 0; column < ResultColumnCount; ++column) {
        SCOPED_TRACE(column);
        const QVariant both = FModel.data(FModel.index(0, column), Qt::ForegroundRole);
        const QVariant encrypted = FModel.data(FModel.index(1, column), Qt::ForegroundRole);
        // Only the two name columns are coloured. With both bits set, compressed wins and gives
        // blue; encryption alone gives green.
        if (column == RC_FullFilename || column == RC_DOSFilename) {
            EXPECT_EQ(both.value<QColor>(), blue);
            EXPECT_EQ(encrypted.value<QColor>(), green);
        } else {
            EXPECT_FALSE(both.isValid());
            EXPECT_FALSE(encrypted.isValid());
        }
        // The archive bit alone gives no colour in any column.
        EXPECT_FALSE(FModel.data(FModel.index(2, column), Qt::ForegroundRole).isValid());
    }
}

} // namespace
} // namespace trawlex::test
