/*
 * Checks that a search record saved to disk comes back field for field, and how loading copes with
 * older formats, damaged files and foreign encodings. Sample builds a record with every stored
 * field off its default. SampleLines saves that record and returns its lines. A test edits entries
 * by index or marker, writes them back with WriteLines and loads them into a record whose fields
 * were set beforehand. A field that keeps its preset value shows the load never touched it.
 * ExpectStoredFieldsEqual compares only the fields a saved search carries.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QTime>

#include "common/Printers.h"
#include "common/TempTree.h"
#include "core/DateTimeText.h"
#include "core/FileBytes.h"
#include "core/LineFiles.h"
#include "core/SavedSearch.h"
#include "core/StoredSamples.h"
#include "platform/FileTimes.h"

using namespace trawlex;
using trawlex::test::ReadBytes;
using trawlex::test::TTempTree;
using trawlex::test::Utf16WithMark;

namespace {

// Failing to read only marks the test failed; the caller still gets whatever lines were filled,
// possibly none.
QStringList ReadLines(const QString& fileName) {
    QStringList lines;
    EXPECT_TRUE(ReadLineFile(fileName, lines));
    return lines;
}

// Lines go through EncodeLines, so a hand-edited list is written the same way a save writes it.
QString WriteLines(TTempTree& tree, const QString& name, const QStringList& lines) {
    return tree.CreateFile(name, EncodeLines(lines));
}

// Tests load into this record so that fields a load leaves alone have a known value.
TSearchSettings Reset() {
    TSearchSettings s;
    ResetSearchSettings(s);
    return s;
}

// A record with every stored field away from its default.
TSearchSettings Sample() {
    TSearchSettings s = Reset();
    // The reset value of DrivesAB is kept so it can be flipped below whatever the reset gives on
    // this machine.
    const bool resetDrivesAB = s.DrivesAB;
    test::SetEveryStoredField(s);
    s.DrivesAB = !resetDrivesAB;
    return s;
}

// FilenameFilters and PathFilters are not compared; the string lists are compared by contents
// only, not by their sort or case options.
void ExpectStoredFieldsEqual(const TSearchSettings& a, const TSearchSettings& b) {
    EXPECT_EQ(a.SearchPath, b.SearchPath);
    EXPECT_EQ(a.SearchPathIsRegEx, b.SearchPathIsRegEx);
    EXPECT_EQ(a.RegExDrives, b.RegExDrives);
    EXPECT_EQ(a.FilenameFilter, b.FilenameFilter);
    EXPECT_EQ(a.PathFilter, b.PathFilter);
    EXPECT_EQ(a.SlowSearch, b.SlowSearch);
    EXPECT_EQ(a.DrivesAB, b.DrivesAB);
    EXPECT_EQ(a.MinSizeBytes, b.MinSizeBytes);
    EXPECT_EQ(a.MaxSizeBytes, b.MaxSizeBytes);
    EXPECT_EQ(a.HaveMinSize, b.HaveMinSize);
    EXPECT_EQ(a.HaveMaxSize, b.HaveMaxSize);
    EXPECT_EQ(a.MinMDate, b.MinMDate);
    EXPECT_EQ(a.MaxMDate, b.MaxMDate);
    EXPECT_EQ(a.HaveMinMDate, b.HaveMinMDate);
    EXPECT_EQ(a.HaveMaxMDate, b.HaveMaxMDate);
    EXPECT_EQ(a.MinCDate, b.MinCDate);
    EXPECT_EQ(a.MaxCDate, b.MaxCDate);
    EXPECT_EQ(a.HaveMinCDate, b.HaveMinCDate);
    EXPECT_EQ(a.HaveMaxCDate, b.HaveMaxCDate);
    EXPECT_EQ(a.ScanAllFileKinds, b.ScanAllFileKinds);
    EXPECT_EQ(a.ExtInc.ToQStringList(), b.ExtInc.ToQStringList());
    EXPECT_EQ(a.ExtExc.ToQStringList(), b.ExtExc.ToQStringList());
    EXPECT_EQ(a.ShowFileKinds, b.ShowFileKinds);
    EXPECT_EQ(a.DontShowFileKinds, b.DontShowFileKinds);
    EXPECT_EQ(a.HashType, b.HashType);
    EXPECT_EQ(a.OnlyDupes, b.OnlyDupes);
    EXPECT_EQ(a.Attribs, b.Attribs);
    EXPECT_EQ(a.AttribsChoice, b.AttribsChoice);
    EXPECT_EQ(a.SearchString, b.SearchString);
    EXPECT_EQ(a.IsRegEx, b.IsRegEx);
    EXPECT_EQ(a.IsDeepSearch, b.IsDeepSearch);
    EXPECT_EQ(a.CaseSensitive, b.CaseSensitive);
    EXPECT_EQ(a.GetVersion, b.GetVersion);
    EXPECT_EQ(a.GetMp3, b.GetMp3);
    EXPECT_EQ(a.IgnoreFolders, b.IgnoreFolders);
    EXPECT_EQ(a.IgnoreFiles, b.IgnoreFiles);
    EXPECT_EQ(a.TotalExtInc.ToQStringList(), b.TotalExtInc.ToQStringList());
    EXPECT_EQ(a.TotalExtExc.ToQStringList(), b.TotalExtExc.ToQStringList());
}

// The lines of a saved Sample, for files built by hand.
QStringList SampleLines(TTempTree& tree) {
    // The returned lines are the saved layout of Sample, ready to be edited by index and written
    // back with WriteLines.
    const QString name = tree.Path("sample.srch");
    EXPECT_TRUE(SaveSearchSettings(name, Sample()));
    return ReadLines(name);
}

} // namespace

TEST(SavedSearch, WritesTheLayout) {
    TTempTree tree;
    const TSearchSettings s = Sample();
    const QString name = tree.Path("a.srch");
    ASSERT_TRUE(SaveSearchSettings(name, s));
    const QStringList lines = ReadLines(name);
    // The first entry is the format number 5; true and false are written as "-1" and "0", as the
    // DrivesAB entry below shows.
    const QStringList head = {"5",  "-1", "*.txt;report?", "\\bsrc\\b", "5000000000", "9223372036854775807",
                              "-1", "-1"};
    EXPECT_EQ(lines.mid(0, 8), head);
    EXPECT_EQ(lines[8], EncodeDateTimeText(s.MinMDate));
    // The entry at index 16 is only a true/false MD5 flag; the real hash type of a format-5 file
    // comes later, in the Version5 block.
    EXPECT_EQ(lines[16], "0") << "MD5 flag: SHA-256 is no MD5";
    EXPECT_EQ(lines.mid(17, 13), QStringList({"-1", "4294967329", "6", "needle \u00e4\u00f6\u00fc", "-1",
                                              "-1", "-1", "-1", "-1", "-1", "-1", "0", "0"}));
    // From index 30 each section is a marker line followed by its entries. The extension lists
    // come out sorted. "::Version4::x" is not exactly a marker, so it stays a search path entry.
    // The Version4 block holds three flags, DrivesAB in the middle, and the Version5 block follows
    // it.
    const QStringList tail = {"::ShowFileKinds::",
                              "Music",
                              "Video",
                              "::DontShowFileKinds::",
                              "Programs",
                              "::ExtInc::",
                              ".doc",
                              ".txt",
                              "::ExtExc::",
                              ".bak",
                              "::TotalExtInc::",
                              ".a",
                              ".b",
                              "::TotalExtExc::",
                              ".c",
                              "::SearchPath::",
                              "/data/",
                              "/home/user/My Files/",
                              "::Version4::x",
                              "::Version4::",
                              "-1",
                              s.DrivesAB ? "-1" : "0",
                              "-1",
                              "::Version5::",
                              "2",
                              "CDE"};
    EXPECT_EQ(lines.mid(30), tail);
    const QByteArray bytes = ReadBytes(name);
    // Every line ends in CR LF, the last one too, and no byte order mark comes before the first.
    EXPECT_TRUE(bytes.startsWith("5\r\n-1\r\n"));
    EXPECT_TRUE(bytes.endsWith("CDE\r\n"));
}

TEST(SavedSearch, RoundTripReproducesEveryStoredField) {
    TTempTree tree;
    const TSearchSettings s = Sample();
    const QString name = tree.Path("a.srch");
    ASSERT_TRUE(SaveSearchSettings(name, s));
    TSearchSettings loaded = Reset();
    ASSERT_TRUE(LoadSearchSettings(name, loaded));
    ExpectStoredFieldsEqual(loaded, s);

    // The reset record itself round-trips too (empty lists, MD5).
    TSearchSettings plain = Reset();
    // A negative size and MD5 are stored too. Loading into Sample shows a load overwrites every
    // stored field, lists included, even where the file holds empty ones.
    plain.HashType = EHT_MD5;
    plain.MinSizeBytes = -1;
    ASSERT_TRUE(SaveSearchSettings(name, plain));
    TSearchSettings back = Sample();
    ASSERT_TRUE(LoadSearchSettings(name, back));
    ExpectStoredFieldsEqual(back, plain);
}

// A shortcut's kept filter script follows the search and comes back as
// written (line breaks as line feeds); a file without one gives a null text,
// and the search reads the same either way.
TEST(SavedSearch, AKeptScriptTravelsAfterTheSearch) {
    TTempTree tree;
    const QString name = tree.Path("a.data");
    // The cases cover a null script against an empty one, CR LF turned into LF, and script text
    // that contains section markers without being taken for them.
    const struct {
        QString Written, Read;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral(""), QStringLiteral("")},
        {QStringLiteral("begin\r\n  x := '::Script::';\r\nend;\n"), QStringLiteral("begin\n  x := '::Script::';\nend;\n")},
        {QStringLiteral("::SearchPath::\n::Version4::"), QStringLiteral("::SearchPath::\n::Version4::")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Written.toStdString());
        ASSERT_TRUE(SaveSearchSettings(name, Sample(), c.Written));
        TSearchSettings loaded = Reset();
        // Starting from "stale" shows the load always sets the script, to a null text when the
        // file holds none.
        QString script = QStringLiteral("stale");
        ASSERT_TRUE(LoadSearchSettings(name, loaded, &script));
        ExpectStoredFieldsEqual(loaded, Sample());
        EXPECT_EQ(script, c.Read);
        EXPECT_EQ(script.isNull(), c.Read.isNull());
    }
}

TEST(SavedSearch, LoadedListsKeepTheirOptions) {
    TTempTree tree;
    QStringList lines = SampleLines(tree);
    const qsizetype extInc = lines.indexOf("::ExtInc::");
    // ".TXT" now comes before ".txt", so the loaded list keeps ".TXT" and drops the later ".txt"
    // as a case-blind duplicate.
    lines.insert(extInc + 1, ".TXT");
    TSearchSettings s = Reset();
    ASSERT_TRUE(LoadSearchSettings(WriteLines(tree, "x.srch", lines), s));
    EXPECT_TRUE(s.ExtInc.Sorted());
    EXPECT_EQ(s.ExtInc.ToQStringList(), QStringList({".doc", ".TXT"}))
        << "sorted, case-blind duplicate ignored";
}

TEST(SavedSearch, MissingEmptyOrUnreadableFileLeavesTheRecord) {
    TTempTree tree;
    const TSearchSettings sample = Sample();
    const QString big = tree.CreateFile("big.srch", "5\r\n");
    // Growing the file to one byte past MaxLineFileSize makes it too big to read, whatever its
    // contents.
    ASSERT_EQ(truncate(QFile::encodeName(big).constData(), MaxLineFileSize + 1), 0);
    // The files are missing, empty, a UTF-8 byte order mark with no lines, a directory, and too
    // big. Each load fails and leaves the record exactly as it was, with no partial update.
    const QString names[] = {tree.Path("missing.srch"), tree.CreateFile("empty.srch", ""),
                             tree.CreateFile("bom.srch", "\xEF\xBB\xBF"), tree.CreateDir("dir.srch"), big};
    for (const QString& name : names) {
        TSearchSettings s = sample;
        EXPECT_FALSE(LoadSearchSettings(name, s)) << name.toStdString();
        ExpectStoredFieldsEqual(s, sample);
    }
}

TEST(SavedSearch, FormatThreeLeavesTheLaterFields) {
    TTempTree tree;
    QStringList lines = SampleLines(tree);
    // In format 3 the true entry at index 16 means MD5. Fields from the later version blocks keep
    // their preset values, but the marked sections are still read.
    lines[0] = "3";
    lines[16] = "-1";
    TSearchSettings s = Reset();
    s.SlowSearch = false;
    s.DrivesAB = true;
    s.IsDeepSearch = false;
    s.RegExDrives = "Q";
    ASSERT_TRUE(LoadSearchSettings(WriteLines(tree, "v3.srch", lines), s));
    EXPECT_FALSE(s.SlowSearch);
    EXPECT_TRUE(s.DrivesAB);
    EXPECT_FALSE(s.IsDeepSearch);
    EXPECT_EQ(s.RegExDrives, "Q");
    EXPECT_EQ(s.HashType, EHT_MD5) << "from line 16 only";
    EXPECT_EQ(s.SearchPath, Sample().SearchPath) << "the sections are read";
}

TEST(SavedSearch, FormatFiveHashTypeOverridesTheMd5Line) {
    TTempTree tree;
    QStringList lines = SampleLines(tree);
    // With format 5 the Version5 hash type wins over a true MD5 flag.
    lines[16] = "-1";
    TSearchSettings s = Reset();
    ASSERT_TRUE(LoadSearchSettings(WriteLines(tree, "h.srch", lines), s));
    EXPECT_EQ(s.HashType, EHT_SHA2);

    // " 4 " is read as 4, so spaces around the number are ignored. Format 4 reads the Version4
    // block but not Version5, so the MD5 flag decides the hash.
    lines[0] = " 4 ";
    lines[16] = "-1";
    TSearchSettings four = Reset();
    ASSERT_TRUE(LoadSearchSettings(WriteLines(tree, "h4.srch", lines), four));
    EXPECT_EQ(four.HashType, EHT_MD5) << "format 4 has no hash-type block";
    EXPECT_TRUE(four.SlowSearch) << "but the format-4 block is read";
    EXPECT_EQ(four.RegExDrives, "");
}

TEST(SavedSearch, MissingMarkerTakesTheRestAsEntries) {
    TTempTree tree;
    QStringList lines = SampleLines(tree);
    // With the DontShowFileKinds marker gone, ShowFileKinds runs to the end of the file and
    // swallows every later marker and entry. Later sections and both version blocks are then never
    // found.
    lines.removeAt(lines.indexOf("::DontShowFileKinds::"));
    TSearchSettings s = Reset();
    s.SlowSearch = false;
    s.HashType = EHT_None;
    ASSERT_TRUE(LoadSearchSettings(WriteLines(tree, "m.srch", lines), s));
    EXPECT_EQ(s.ShowFileKinds, lines.mid(31));
    EXPECT_TRUE(s.ShowFileKinds.contains("::ExtInc::"));
    EXPECT_TRUE(s.DontShowFileKinds.isEmpty());
    EXPECT_TRUE(s.ExtInc.IsEmpty()) << "the later sections are not there";
    EXPECT_EQ(s.SearchPath, Reset().SearchPath);
    EXPECT_FALSE(s.SlowSearch);
    EXPECT_EQ(s.HashType, EHT_None) << "line 16 false, no format-5 values";
}

TEST(SavedSearch, MisplacedSectionIsSkippedAndTheNextLookedForThere) {
    TTempTree tree;
    QStringList lines = SampleLines(tree);
    // Without its ShowFileKinds section the file goes straight to DontShowFileKinds.
    const qsizetype dont = lines.indexOf("::DontShowFileKinds::");
    // Removes the ShowFileKinds marker and its entries. The loader finds DontShowFileKinds where
    // ShowFileKinds should start, so it leaves ShowFileKinds alone and reads on from there.
    lines.erase(lines.begin() + 30, lines.begin() + dont);
    TSearchSettings s = Reset();
    s.ShowFileKinds = {"kept"};
    ASSERT_TRUE(LoadSearchSettings(WriteLines(tree, "s.srch", lines), s));
    EXPECT_EQ(s.ShowFileKinds, QStringList({"kept"}));
    EXPECT_EQ(s.DontShowFileKinds, QStringList({"Programs"}));
    EXPECT_EQ(s.SearchPath, Sample().SearchPath);
    EXPECT_EQ(s.HashType, EHT_SHA2);

    // A marker that repeats within its own section is an entry.
    QStringList repeated = SampleLines(tree);
    // The extra marker sits right after the real one, so it becomes the first entry.
    repeated.insert(31, "::ShowFileKinds::");
    TSearchSettings r = Reset();
    ASSERT_TRUE(LoadSearchSettings(WriteLines(tree, "r.srch", repeated), r));
    EXPECT_EQ(r.ShowFileKinds, QStringList({"::ShowFileKinds::", "Music", "Video"}));

    // A section marker out of order is taken as an entry of the section it stands in.
    QStringList early = SampleLines(tree);
    // Only the next expected marker ends a section, so an early SearchPath marker is an entry. The
    // real SearchPath section further on is still read.
    early.insert(31, "::SearchPath::");
    TSearchSettings e = Reset();
    ASSERT_TRUE(LoadSearchSettings(WriteLines(tree, "e.srch", early), e));
    EXPECT_EQ(e.ShowFileKinds, QStringList({"::SearchPath::", "Music", "Video"}));
    EXPECT_EQ(e.SearchPath, Sample().SearchPath);
}

TEST(SavedSearch, ShortFileReadsWhatItHas) {
    TTempTree tree;
    // Only the first 20 lines are kept, through index 19. The attributes at index 18 and their
    // choice at index 19 are read, but the search string at index 20 is not.
    const QStringList lines = SampleLines(tree).mid(0, 20);
    TSearchSettings s = Reset();
    s.HashType = EHT_SHA2;
    s.SearchString = "kept";
    ASSERT_TRUE(LoadSearchSettings(WriteLines(tree, "20.srch", lines), s));
    EXPECT_EQ(s.AttribsChoice, EAttrsNotExact) << "line 19 read";
    EXPECT_EQ(s.Attribs, Sample().Attribs);
    EXPECT_EQ(s.SearchString, "kept") << "line 20 is not there";
    EXPECT_EQ(s.HashType, EHT_None) << "line 16 is 0";
    EXPECT_EQ(s.ShowFileKinds, QStringList());

    TSearchSettings tiny = Reset();
    tiny.HashType = EHT_SHA2;
    // A file holding just the format number has no MD5 flag at index 16, so hashing is off.
    ASSERT_TRUE(LoadSearchSettings(WriteLines(tree, "1.srch", {"5"}), tiny));
    EXPECT_EQ(tiny.HashType, EHT_None) << "fewer than 17 lines: no hashing";
    EXPECT_EQ(tiny.FilenameFilter, "");
}

TEST(SavedSearch, BadValuesTakeTheirDefaults) {
    TTempTree tree;
    QStringList lines = SampleLines(tree);
    // "five" gives format 0, so neither version block is read. "maybe" reads as false. Sizes that
    // overflow or carry a unit become 0. Dates that fail to parse fall back: the lower bounds at
    // indices 8 and 12 become 0.0, the upper bounds at 9 and 13 become now. A non-numeric
    // attribute value becomes 0.
    lines[0] = "five";
    lines[1] = "maybe";
    lines[4] = "99999999999999999999";
    lines[5] = "12 MB";
    lines[8] = "abc";
    lines[9] = "1 2 3";
    lines[12] = "";
    lines[13] = ScrambleText("2023022912000000000", true);
    lines[18] = "-";
    TSearchSettings s = Sample();
    // The current date is taken before and after the load, so the "now" fallback must lie between
    // them.
    const TDate before = DateTimeToTDate(QDateTime::currentDateTime());
    ASSERT_TRUE(LoadSearchSettings(WriteLines(tree, "bad.srch", lines), s));
    const TDate after = DateTimeToTDate(QDateTime::currentDateTime());
    EXPECT_FALSE(s.SearchPathIsRegEx);
    EXPECT_EQ(s.MinSizeBytes, 0);
    EXPECT_EQ(s.MaxSizeBytes, 0);
    EXPECT_EQ(s.MinMDate, 0.0) << "lower bounds fall back to 1899-12-30";
    EXPECT_EQ(s.MinCDate, 0.0);
    EXPECT_GE(s.MaxMDate, before) << "upper bounds fall back to now";
    EXPECT_LE(s.MaxMDate, after);
    EXPECT_GE(s.MaxCDate, before);
    EXPECT_EQ(s.Attribs, 0);
    EXPECT_TRUE(s.SlowSearch) << "format 0: no version blocks, the field keeps its value";
    EXPECT_EQ(s.HashType, EHT_None);
}

// Choice ordinals 0 to 6 map to their values; anything above, negative or non-numeric gives
// EAttrsDoNotCare. The record starts at EAttrsExact so a fallback can be seen.
TEST(SavedSearch, OrdinalsOutOfRange) {
    TTempTree tree;
    const struct {
        const char* Attribs;
        EAttribsChoice Expected;
    } choices[] = {{"0", EAttrsDoNotCare}, {"3", EAttrsMustHaveAllOf}, {"6", EAttrsNotExact},
                   {"7", EAttrsDoNotCare}, {"-1", EAttrsDoNotCare},    {"x", EAttrsDoNotCare}};
    for (const auto& c : choices) {
        QStringList lines = SampleLines(tree);
        lines[19] = c.Attribs;
        TSearchSettings s = Reset();
        s.AttribsChoice = EAttrsExact;
        ASSERT_TRUE(LoadSearchSettings(WriteLines(tree, "o.srch", lines), s));
        EXPECT_EQ(s.AttribsChoice, c.Expected) << c.Attribs;
    }
    const struct {
        const char* Hash;
        THashTypes Expected;
    } hashes[] = {{"0", EHT_None}, {"1", EHT_MD5}, {"2", EHT_SHA2}, {"3", EHT_None}, {"-1", EHT_None}};
    for (const auto& c : hashes) {
        QStringList lines = SampleLines(tree);
        lines[lines.indexOf("::Version5::") + 1] = c.Hash;
        TSearchSettings s = Reset();
        ASSERT_TRUE(LoadSearchSettings(WriteLines(tree, "h.srch", lines), s));
        EXPECT_EQ(s.HashType, c.Expected) << c.Hash;
    }
}

TEST(SavedSearch, ReadsMarksAndForeignLineEnds) {
    TTempTree tree;
    const QStringList lines = SampleLines(tree);
    // The three variants are a UTF-8 mark with CR-only line ends, UTF-16 with a mark, and plain
    // UTF-8 with LF. All three must load to the same record.
    const QByteArray variants[] = {QByteArray("\xEF\xBB\xBF") + lines.join(u'\r').toUtf8(),
                                   Utf16WithMark(lines.join(u'\n'), false), lines.join(u'\n').toUtf8()};
    for (const QByteArray& bytes : variants) {
        TSearchSettings s = Reset();
        ASSERT_TRUE(LoadSearchSettings(tree.CreateFile("v.srch", bytes), s));
        ExpectStoredFieldsEqual(s, Sample());
    }
}

TEST(SavedSearch, WriteFailureReportsAndKeepsTheOldFile) {
    TTempTree tree;
    const QString name = tree.CreateFile("keep.srch", "5\r\n");
    // Saving fails when the parent folder does not exist and when the name is an existing
    // directory. Both report false, and the file written earlier keeps its single line.
    EXPECT_FALSE(SaveSearchSettings(tree.Path("no/folder/x.srch"), Sample()));
    EXPECT_FALSE(SaveSearchSettings(tree.CreateDir("d.srch").chopped(1), Sample()));
    EXPECT_EQ(ReadLines(name), QStringList({"5"}));
}
