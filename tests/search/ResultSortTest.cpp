// The orders of the result list: logical and text order, every column's
// comparison, and sorting the rows by it (also in a linguistic locale).
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "common/Printers.h"
#include "core/AttributeTexts.h"
#include "core/LocaleFormats.h"

#include "ResultRowsFixture.h"

namespace trawlex::test {
namespace {

// Used where rows are held and sorted; the comparison-only tests below need no model and use a
// standalone TResultRows.
class ResultSortTest : public TResultRowsFixture {};

TEST(CompareLogicalTest, OrdersNamesLikeAPerson) {
    struct TCase {
        const char* A;
        const char* B;
        int Expected;
    };
    // Numbers compare by value (2 before 10, v1.9 before v1.10), and letters that differ only in
    // case compare equal, É and é included. A 23-digit run, longer than a 64-bit integer holds,
    // still orders by its last digit.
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
        // The mirrored call must give exactly the negated value, so for these inputs
        // CompareLogical returns only -1, 0 or 1, never a difference.
        EXPECT_EQ(CompareLogical(b, a), -c.Expected) << c.B << " vs " << c.A;
    }
}

TEST(CompareTextAsciiTest, FoldsOnlyAsciiLettersToUpperCase) {
    EXPECT_EQ(CompareTextAscii(u"abc", u"ABC"), 0);
    EXPECT_EQ(CompareTextAscii(u"a", u"_"), -1); // "A" (0x41) before "_" (0x5F)
    // É and é are not folded, so their code units decide: U+00E9 is above U+00C9.
    EXPECT_EQ(CompareTextAscii(u"\u00e9", u"\u00c9"), 1);
    // Digits are plain characters here: '1' is below '9', so file10 precedes file9, unlike in the
    // logical order.
    EXPECT_EQ(CompareTextAscii(u"file10", u"file9"), -1);
    EXPECT_EQ(CompareTextAscii(u"ab", u"abc"), -1);
    EXPECT_EQ(CompareTextAscii(u"", u""), 0);
}

// One comparison per column: row 1 against row 2 in ascending order.
TEST(CompareNodesTest, EveryColumn) {
    // CompareNodes works on the records it is given, so an empty, const list is enough.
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
    // Modified times are exactly one second apart, and Accessed times five seconds apart the other
    // way, so b is the older there.
    b->TimeLastWrite = time(1000);
    a->TimeLastAccess = time(5000);
    b->TimeLastAccess = time(0);
    a->Streams = 3;
    b->Streams = 1;
    a->Hash = QStringLiteral("abc");
    b->Hash = QStringLiteral("ABD");
    a->Version = QStringLiteral("1.10.0.0");
    b->Version = QStringLiteral("1.9.0.0");
    // Year text " 999" with a leading space against "2000"; title "Zeta" against lower-case
    // "alpha"; genre 0 against 1.
    a->MP3 = Tag("Zeta", " 999", 0);
    b->MP3 = Tag("alpha", "2000", 1);

    struct TCase {
        int Column;
        int Expected; // sign
    };
    // Column -1 still orders a before b, while column 25 compares equal; only signs are checked
    // here, and the year's exact value is checked below.
    const TCase cases[] = {
        {-1, -1}, {0, -1},  {1, 0},   {2, -1},  {3, -1}, {4, -1}, {5, 0},  {6, -1},
        {7, 1},   {8, 1},   {9, -1},  {10, -1}, {11, 1}, {12, 0}, {13, 0}, {14, -1},
        {15, 0},  {16, -1}, {17, -1}, {18, -1}, {19, 0}, {25, 0},
    };
    // Some columns return a difference rather than -1, 0 or 1, like the year's 999 - 2000 = -1001,
    // so only the sign is compared.
    auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Column);
        EXPECT_EQ(sign(rows.CompareNodes(a.get(), b.get(), c.Column)), c.Expected);
        // Each column is also checked with the rows swapped, which requires its result to flip
        // sign.
        EXPECT_EQ(sign(rows.CompareNodes(b.get(), a.get(), c.Column)), -c.Expected);
    }
    // The year compares as a number difference.
    EXPECT_EQ(rows.CompareNodes(a.get(), b.get(), RC_MP3Year), 999 - 2000);
    // No record: equal.
    EXPECT_EQ(rows.CompareNodes(nullptr, b.get(), 0), 0);
    // A null record on either side gives 0, whatever the column.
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
    // Swapped, the folder counts as having no extension and the file's .zip sorts above it, so
    // this column is not antisymmetric.
    EXPECT_GT(rows.CompareNodes(file.get(), folder.get(), RC_Extension), 0);
    // A file without an extension equals the folder when the folder is the second row.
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
    // Equality here means the year text 19x9 compares like a missing tag's year 0.
    EXPECT_EQ(rows.CompareNodes(tagged.get(), file.get(), RC_MP3Year), 0);
    // Genre 0 sorts above a missing tag.
    EXPECT_GT(rows.CompareNodes(tagged.get(), file.get(), RC_MP3Genre), 0);
}

TEST(CompareNodesTest, DatesBeyondTheCalendarComeFirst) {
    const TResultRows rows;
    const auto old = File(QStringLiteral("/old"));
    const auto zero = File(QStringLiteral("/zero"));
    const auto recent = File(QStringLiteral("/recent"));
    // 1900 lies before the Unix epoch, so FileTimeFromUnix receives negative seconds here.
    old->TimeCreation = FileTimeOfUtc(QDateTime(QDate(1900, 5, 1), QTime(0, 0), Qt::UTC));
    zero->TimeCreation = 0;
    recent->TimeCreation = FileTimeOfUtc(QDateTime(QDate(2023, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_LT(rows.CompareNodes(old.get(), recent.get(), RC_Created), 0);
    EXPECT_LT(rows.CompareNodes(zero.get(), recent.get(), RC_Created), 0);
    // A zero FILETIME sorts before even the 1900 time.
    EXPECT_LT(rows.CompareNodes(zero.get(), old.get(), RC_Created), 0);
}

TEST_F(ResultSortTest, SortByFullNameGroupsFoldersAndOrdersNumbers) {
    // Rows are given out of order; names ending in '/' become folders.
    for (const char* name : {"/a/b/x.txt", "/a/file10.txt", "/a/b/", "/a/File2.txt", "/a-b/z", "/a/"}) {
        const QString text = QString::fromLatin1(name);
        FList.AddRow(text.endsWith(u'/') ? Folder(text) : File(text));
    }
    FList.SortRows();
    // Ascending puts /a-b/z before /a/, as in the CompareLogical case for a/ and a-b/. Each folder
    // precedes its entries, files in a folder come before its subfolder, and File2 precedes file10
    // by number.
    EXPECT_EQ(Names(),
              QStringList({"/a-b/z", "/a/", "/a/File2.txt", "/a/file10.txt", "/a/b/", "/a/b/x.txt"}));

    FList.SetResultSort(RC_FullFilename, Qt::DescendingOrder);
    FList.SortRows();
    // No two names tie, so descending is the exact reverse.
    EXPECT_EQ(Names(),
              QStringList({"/a/b/x.txt", "/a/b/", "/a/file10.txt", "/a/File2.txt", "/a/", "/a-b/z"}));
}

TEST_F(ResultSortTest, SortIsStableInBothDirectionsAndKeepsSelectionIndexes) {
    // Sizes with ties; names record the order of insertion.
    const int sizes[] = {5, 1, 5, 3, 1, 5};
    for (int i = 0; i < 6; ++i)
        FList.AddRow(File(QStringLiteral("/r%1").arg(i), sizes[i]));
    // A persistent index on /r3: the sort has to carry it along to the record's new row.
    const QPersistentModelIndex watched = FModel.index(3, RC_Size); // "/r3", size 3

    FList.SetResultSort(RC_Size, Qt::AscendingOrder);
    FList.SortRows();
    // Ties keep insertion order: size 1 gives r1, r4; size 3 gives r3; size 5 gives r0, r2, r5.
    EXPECT_EQ(Names(), QStringList({"/r1", "/r4", "/r3", "/r0", "/r2", "/r5"}));
    EXPECT_EQ(watched.row(), 2);
    EXPECT_EQ(watched.column(), int(RC_Size));

    FList.SetResultSort(RC_Size, Qt::DescendingOrder);
    FList.SortRows();
    // Descending reverses the groups but not the ties, so this is not the ascending list reversed;
    // r3 is now row 3.
    EXPECT_EQ(Names(), QStringList({"/r0", "/r2", "/r5", "/r3", "/r1", "/r4"}));
    // The index still points at r3, which shows size 3 in the Size column.
    EXPECT_EQ(watched.data().toString(), QStringLiteral("3"));
}

TEST_F(ResultSortTest, SortByDateColumnsUsesWholeSeconds) {
    const QDateTime base(QDate(2019, 1, 1), QTime(8, 0), Qt::UTC);
    // Offsets are in milliseconds; t3 lies one day earlier.
    const qint64 offsets[] = {3000, 500, 0, -86400000, 2400, 3999, 2000};
    for (int i = 0; i < 7; ++i) {
        auto file = File(QStringLiteral("/t%1").arg(i));
        file->TimeLastWrite = FileTimeOfUtc(base.addMSecs(offsets[i]));
        FList.AddRow(std::move(file));
    }
    FList.SetResultSort(RC_Modified, Qt::AscendingOrder);
    // Apart from t3, the times fall into whole seconds 0, 2 and 3 after the base.
    FList.SortRows();
    // Times of one second (t1 0.5 s and t2 0 s; t4 2.4 s and t6 2 s; t0 3 s
    // and t5 3.999 s) are equal and keep their order; a second or more
    // apart, the earlier comes first.
    EXPECT_EQ(Names(), QStringList({"/t3", "/t1", "/t2", "/t4", "/t6", "/t0", "/t5"}));
    // Descending again keeps each second's rows in insertion order, t1 before t2.
    FList.SetResultSort(RC_Modified, Qt::DescendingOrder);
    FList.SortRows();
    EXPECT_EQ(Names(), QStringList({"/t0", "/t5", "/t4", "/t6", "/t1", "/t2", "/t3"}));
}

// Sorting takes shortcuts per column (keys copied out of the records); the
// order must still be the one the column's comparison gives, stable.
TEST_F(ResultSortTest, SortRowsFollowsCompareNodesInEveryColumn) {
    // The names mix case, a leading zero, folders, nested paths, a name with no extension and one
    // starting with a dot.
    const char* const names[] = {"/b/x10.TXT", "/a/x9.txt",  "/a/",         "/b/",
                                 "/a/X9.txt",  "/c/readme",  "/b/x010.txt", "/a/b/z.mp3",
                                 "/a/y.Mp3",   "/c/.hidden", "/b/x10.txt",  "/a/b/"};
    const QDateTime base(QDate(2022, 2, 2), QTime(2, 2), Qt::UTC);
    std::vector<std::unique_ptr<TTreeData>> reference;
    int n = 0;
    for (const char* name : names) {
        const QString text = QString::fromLatin1(name);
        // Folders (n = 2, 3, 11) get size 0 and the directory attribute. Files get (n*7)%5 as
        // size, so n = 4 gives 3, and attribute 0x21 when n is a multiple of 3.
        auto row = text.endsWith(u'/') ? Folder(text) : File(text, (n * 7) % 5, (n % 3) ? 0x20 : 0x21);
        row->DOSFilename = QStringLiteral("N%1").arg(n % 4);
        row->Streams = n % 2;
        row->Hash = QStringLiteral("h%1").arg(n % 3);
        // Every fourth row gets an empty version.
        row->Version = n % 4 ? QStringLiteral("1.%1").arg(n % 3) : QString();
        // Created steps by 0.4 s and Modified by 0.7 s over five values, so several rows share a
        // second; Accessed falls by one second per row.
        row->TimeCreation = FileTimeOfUtc(base.addMSecs(n * 400));
        row->TimeLastWrite = FileTimeOfUtc(base.addMSecs((n % 5) * 700));
        row->TimeLastAccess = FileTimeOfUtc(base.addSecs(-n));
        // Only rows 0, 3, 6 and 9 get tags: titles A and b alternate with years 20x and 1999, and
        // the genres are n%4.
        if (n % 3 == 0)
            row->MP3 = Tag(n % 2 ? "b" : "A", n % 2 ? "1999" : "20x", std::uint8_t(n % 4));
        reference.push_back(std::move(row));
        ++n;
    }
    for (int column = 0; column < ResultColumnCount; ++column) {
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            SCOPED_TRACE(testing::Message() << "column " << column << (order ? " descending" : " ascending"));
            // Each pass starts from fresh copies in insertion order, while expected holds the
            // reference records in that same order.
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
                // The tag is deep-copied, since the record owns it through a unique_ptr.
                if (row->MP3)
                    copy->MP3 = std::make_unique<TID3v1Tag>(*row->MP3);
                FList.AddRow(std::move(copy));
                expected.push_back(row.get());
            }
            // Descending swaps the arguments instead of negating the result, so equal rows stay in
            // insertion order, as SortRows keeps them.
            const auto before = [&](const TTreeData* a, const TTreeData* b) {
                return order == Qt::AscendingOrder ? FList.CompareNodes(a, b, column) < 0
                                                   : FList.CompareNodes(b, a, column) < 0;
            };
            FList.SetResultSort(column, order);
            FList.SortRows();
            // In the pairwise check, for each i < j the later row may not compare strictly before
            // the earlier one.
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
            // The reference order depends only on the record values, and it is what the sort's
            // per-column shortcuts must reproduce.
            std::stable_sort(expected.begin(), expected.end(), before);
            QStringList expectedNames;
            for (const TTreeData* row : expected)
                expectedNames.append(row->Filename);
            // Rows are compared by name; all names in the table differ, if only in case.
            EXPECT_EQ(Names(), expectedNames);
        }
    }
}

TEST_F(ResultSortTest, SetResultSortAcceptsOnlyRealColumns) {
    QSignalSpy changed(&FModel, &TResultModel::SortChanged);
    // The defaults are column 0, ascending.
    EXPECT_EQ(FList.SortColumn(), 0);
    EXPECT_EQ(FList.SortDirection(), Qt::AscendingOrder);
    FList.SetResultSort(9, Qt::DescendingOrder);
    EXPECT_EQ(FList.SortColumn(), 9);
    EXPECT_EQ(FList.SortDirection(), Qt::DescendingOrder);
    // Column 19 is already rejected, as are negative columns; a rejected call keeps both the
    // column and the direction.
    for (int column : {-1, 19, 100}) {
        FList.SetResultSort(column, Qt::AscendingOrder);
        EXPECT_EQ(FList.SortColumn(), 9);
        EXPECT_EQ(FList.SortDirection(), Qt::DescendingOrder);
    }
    // Only the accepted change emitted SortChanged.
    EXPECT_EQ(changed.count(), 1);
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
    // The C rows show the fallback: Ä is U+00C4, above 'Z', so Äpfel sorts last. Swedish collation
    // also puts Ä after Z, while German and US English sort it with A.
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
        // GTEST_SKIP ends the whole test, so a missing collation for one locale leaves later cases
        // unchecked too; the C locale itself never triggers it.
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
TEST_F(ResultSortTest, SortFollowsTheLocaleInEveryNameColumn) {
    const char* const names[] = {
        "/Zulu/b10.txt", "/\u00c4pfel/a.TXT",       "/zulu/B2.txt", "/apfel/",       "/\u00c4pfel/\u00e4.txt",
        "/Zulu/b2.Txt",  "/\u00e9t\u00e9/x.\u00e4", "/Apfel/z",     "/Zulu/\u00e4rm"};
    // The locale is set on the list before the rows are added; the same skip rule as above
    // applies.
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
                    // DOSFilename is the last path part upper-cased, with a folder's slash kept.
                    // For /apfel/, the search for '/' before the trailing one finds index 0 and
                    // gives APFEL/; /Zulu/b10.txt gives B10.TXT.
                    row->DOSFilename = text.mid(text.lastIndexOf(u'/', text.size() - 2) + 1).toUpper();
                    // The raw pointer is taken before the move; the list then owns the record and
                    // keeps it alive for the comparisons.
                    expected.push_back(row.get());
                    FList.AddRow(std::move(row));
                }
                const auto before = [&](const TTreeData* a, const TTreeData* b) {
                    return order == Qt::AscendingOrder ? FList.CompareNodes(a, b, column) < 0
                                                       : FList.CompareNodes(b, a, column) < 0;
                };
                FList.SetResultSort(column, order);
                FList.SortRows();
                // Extension again gets only the pairwise check.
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
    // This runs only if en_US passed the skip check in the loop, since a skip ends the test there.
    FList.SetSortLocale(QLocale(QStringLiteral("en_US")));
    for (const char* name : {"/d/Zulu", "/d/\u00c4pfel", "/d/apple"})
        FList.AddRow(File(QString::fromUtf8(name)));
    // In en_US, Ä sorts with A: Äpfel comes ahead of apple, since f is below p, and Zulu comes
    // last, in both the name and the full-name column.
    for (int column : {int(RC_Filename), int(RC_FullFilename)}) {
        FList.SetResultSort(column, Qt::AscendingOrder);
        FList.SortRows();
        EXPECT_EQ(Names(), QStringList({"/d/\u00c4pfel", "/d/apple", "/d/Zulu"})) << column;
    }
}

} // namespace
} // namespace trawlex::test
