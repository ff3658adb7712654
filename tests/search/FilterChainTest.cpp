/*
 * Tests the filter chain that decides which walked entries become result rows, and in what order
 * it applies its tests. ChainOverTree builds a real folder tree on disk and runs whole searches,
 * then checks the sorted rows and the chain's file and folder counts. ChainOnEntries and
 * ChainOnPendingEntries skip the walk and hand made-up TTreeData entries straight to FilterEntry
 * with a chosen base path. Settings, Run, Tree, Grep, Script, List and Sink come from the shared
 * TSearchRunTest base, and each case sets Settings just before the search or entry it applies to.
 * A last stand-alone test builds a chain by hand to check PathWithoutDrive.
 */
#include <sys/stat.h>

#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include <QDateTime>

#include "SearchFakes.h"
#include "common/Printers.h"
#include "platform/DirectoryListing.h"
#include "platform/FileTimes.h"
#include "platform/PathCodec.h"

using namespace trawlex;
using trawlex::test::TFakeProgressSink;

namespace {

// The UTC instant at which a file time reads as this local wall-clock time
// (the offset in force at that moment, as the conversion applies it).
QDateTime LocalWall(int year, int month, int day, int h, int m, int s) {
    // The date is built as local time and then turned to UTC, so a file stamped with it falls on
    // the intended local day in whatever time zone the tests run.
    return QDateTime(QDate(year, month, day), QTime(h, m, s), Qt::LocalTime).toUTC();
}

FILETIME FileTimeOf(const QDateTime& utc) {
    // Whole seconds only: the sub-second part is zero, unlike the case near midnight further down
    // that adds almost a full second.
    return FileTimeFromUnix(utc.toSecsSinceEpoch(), 0);
}

TDate DateOf(int year, int month, int day, double fraction = 0) {
    // The fraction is a part of the day added to the day number. For example, 0.25 lies a quarter
    // into the day and 0.99 lies just before its end.
    return EncodeTDate(QDate(year, month, day)) + fraction;
}

TStringList Masks(std::initializer_list<QString> masks) {
    // Masks keep the order given, so the chain sees them as listed.
    TStringList list;
    for (const QString& m : masks)
        list.Add(m);
    return list;
}

class FilterChainFixture : public trawlex::test::TSearchRunTest {
protected:
    // Rows of a folder-walk search of the tree, relative to its root, sorted.
    QStringList Search() {
        // Rows are sorted before they are returned, so comparisons do not depend on the order in
        // which the walk meets entries.
        EXPECT_TRUE(Run.RunSearch(true));
        QStringList names = RowNames();
        names.sort();
        return names;
    }
};

// a.txt, B.TXT, readme, ro.dat (read-only), .hid (hidden), .hidro (both),
// docs/report.pdf, docs/notes.txt, docs/sub/deep.log, pics/photo.JPG, pics/photo2.png.
class ChainOverTree : public FilterChainFixture {
protected:
    void SetUp() override {
        // The times straddle the edges of 10 March: a.txt is one second after its midnight, B.TXT
        // one second before the next, readme exactly at 11 March and ro.dat at midday on 9 March.
        // The date cases rely on these edges.
        Tree.CreateFile(QStringLiteral("a.txt"), QByteArray(10, 'a'), LocalWall(2024, 3, 10, 0, 0, 1));
        Tree.CreateFile(QStringLiteral("B.TXT"), QByteArray(20, 'b'), LocalWall(2024, 3, 10, 23, 59, 59));
        Tree.CreateFile(QStringLiteral("readme"), QByteArray(), LocalWall(2024, 3, 11, 0, 0, 0));
        const QString ro =
            Tree.CreateFile(QStringLiteral("ro.dat"), QByteArray(30, 'r'), LocalWall(2024, 3, 9, 12, 0, 0));
        Tree.CreateFile(QStringLiteral(".hid"), QByteArray(40, 'h'));
        const QString hidro = Tree.CreateFile(QStringLiteral(".hidro"), QByteArray(45, 'h'));
        Tree.CreateFile(QStringLiteral("docs/report.pdf"), QByteArray(100, 'p'));
        Tree.CreateFile(QStringLiteral("docs/notes.txt"), QByteArray(5, 'n'));
        Tree.CreateFile(QStringLiteral("docs/sub/deep.log"), QByteArray(1000, 'd'));
        Tree.CreateFile(QStringLiteral("pics/photo.JPG"), QByteArray(50, 'j'));
        Tree.CreateFile(QStringLiteral("pics/photo2.png"), QByteArray(60, 'g'));
        // Mode 0444 is what the attribute cases read as FILE_ATTRIBUTE_READONLY, while the leading
        // dot is what makes .hid and .hidro count as hidden.
        chmod(EncodeFileName(ro).constData(), 0444);
        chmod(EncodeFileName(hidro).constData(), 0444);
    }
};

// Kept in QString's case-sensitive sort order (dot, then upper case, then lower case), so it
// compares directly with Search(). Folders carry a trailing slash.
const QStringList AllFiles{".hid",
                           ".hidro",
                           "B.TXT",
                           "a.txt",
                           "docs/notes.txt",
                           "docs/report.pdf",
                           "docs/sub/deep.log",
                           "pics/photo.JPG",
                           "pics/photo2.png",
                           "readme",
                           "ro.dat"};
const QStringList AllFolders{"docs/", "docs/sub/", "pics/"};

QStringList Sorted(QStringList names) {
    names.sort();
    return names;
}

QStringList AllEntries() {
    return Sorted(AllFiles + AllFolders);
}

// Removing names from the sorted list keeps it sorted, so no re-sort is needed unless folders are
// appended.
QStringList FilesExcept(const QStringList& left) {
    QStringList names = AllFiles;
    for (const QString& n : left)
        names.removeAll(n);
    return names;
}

// Name labels failures, Set applies the case to a freshly reset TSearchSettings, and Expected is
// sorted before comparison.
struct TChainCase {
    const char* Name;
    std::function<void(TSearchSettings&)> Set;
    QStringList Expected;
};

TEST_F(ChainOverTree, EachTestOfTheChain) {
    const std::uint32_t ro = FILE_ATTRIBUTE_READONLY, hid = FILE_ATTRIBUTE_HIDDEN;
    // Folders are ignored so that only files compete. As the exact-folder-bit case shows, folders
    // carry the directory bit, which would otherwise mix into every attribute rule.
    const auto attrs = [](EAttribsChoice choice, std::int64_t mask) {
        return [=](TSearchSettings& s) {
            s.IgnoreFolders = true;
            s.AttribsChoice = choice;
            s.Attribs = mask;
        };
    };
    const TChainCase cases[] = {
        {"nothing set", [](TSearchSettings&) {}, AllEntries()},
        {"files left out", [](TSearchSettings& s) { s.IgnoreFiles = true; }, AllFolders},
        {"folders left out", [](TSearchSettings& s) { s.IgnoreFolders = true; }, AllFiles},
        {"name masks with both kinds: no folder passes",
         [](TSearchSettings& s) { s.FilenameFilters = Masks({"*.txt"}); },
         {"B.TXT", "a.txt", "docs/notes.txt"}},
        {"name masks with files left out: folders by their own name",
         [](TSearchSettings& s) {
             // With the mask "*o*", docs/ passes and sub does not; "p?cs" lets pics/ pass by its
             // own name, without the slash.
             s.IgnoreFiles = true;
             s.FilenameFilters = Masks({"*o*", "p?cs"});
         },
         {"docs/", "pics/"}},
        {"name masks with folders left out: files by their name",
         [](TSearchSettings& s) {
             s.IgnoreFolders = true;
             s.FilenameFilters = Masks({"*o*"});
         },
         {".hidro", "docs/notes.txt", "docs/report.pdf", "docs/sub/deep.log", "pics/photo.JPG",
          "pics/photo2.png", "ro.dat"}},
        {"name mask matches the whole name only",
         [](TSearchSettings& s) {
             // "ro" does not match "ro.dat", and with both kinds searched no folder passes a name
             // mask, so nothing is left.
             s.FilenameFilters = Masks({"docs*", "ro"});
         },
         {}},
        {"path masks",
         [](TSearchSettings& s) { s.PathFilters = Masks({"*/docs/*"}); },
         {"docs/", "docs/notes.txt", "docs/report.pdf", "docs/sub/", "docs/sub/deep.log"}},
        {"sizes, both bounds inclusive",
         [](TSearchSettings& s) {
             // Worked numbers: .hid 40, .hidro 45, B.TXT 20, photo.JPG 50, photo2.png 60 and
             // ro.dat 30 pass. a.txt 10, notes.txt 5, readme 0, report.pdf 100 and deep.log 1000
             // fail, and so do folders, because they count as size 0.
             s.HaveMinSize = true;
             s.MinSizeBytes = 20;
             s.HaveMaxSize = true;
             s.MaxSizeBytes = 60;
         },
         {".hid", ".hidro", "B.TXT", "pics/photo.JPG", "pics/photo2.png", "ro.dat"}},
        {"maximum size 0 keeps empty files and folders",
         [](TSearchSettings& s) {
             // Folders pass here with empty readme, which shows that the size test treats them as
             // 0 bytes.
             s.HaveMaxSize = true;
             s.MaxSizeBytes = 0;
         },
         Sorted(QStringList{"readme"} + AllFolders)},
        {"latest modification day, its time of day plays no part",
         [](TSearchSettings& s) {
             // B.TXT, stamped at 23:59:59 on 10 March, passes although the limit is 06:00. Only
             // the day is compared, so readme at midnight on 11 March is the first to fail.
             s.HaveMaxMDate = true;
             s.MaxMDate = DateOf(2024, 3, 10, 0.25);
         },
         {"B.TXT", "a.txt", "ro.dat"}},
        {"earliest modification day",
         [](TSearchSettings& s) {
             // a.txt, at 00:00:01, passes a limit of 0.99 into the same day, and only ro.dat from
             // 9 March drops out.
             s.HaveMinMDate = true;
             s.MinMDate = DateOf(2024, 3, 10, 0.99);
         },
         FilesExcept({"ro.dat"}) + AllFolders},
        {"excluded extension, letter case ignored",
         [](TSearchSettings& s) { s.TotalExtExc = Masks({".txt"}); },
         Sorted(FilesExcept({"a.txt", "B.TXT", "docs/notes.txt"}) + AllFolders)},
        {"included extensions: folders have none",
         [](TSearchSettings& s) {
             // Extension matching ignores letter case, so ".jpg" takes photo.JPG.
             s.TotalExtInc = Masks({".jpg", ".png"});
         },
         {"pics/photo.JPG", "pics/photo2.png"}},
        {"included empty extension lets folders and names without dot pass",
         [](TSearchSettings& s) {
             // An empty mask in the include list stands for "no extension", which is how readme
             // and every folder get through.
             s.TotalExtInc = Masks({".pdf", ""});
         },
         Sorted(QStringList{"docs/report.pdf", "readme"} + AllFolders)},
        {"a dot name is all extension",
         [](TSearchSettings& s) { s.TotalExtInc = Masks({".hid*"}); },
         {".hid", ".hidro"}},
        {"exclusion wins over inclusion",
         [](TSearchSettings& s) {
             // notes.txt, a.txt and B.TXT match both lists and are dropped, which leaves only
             // deep.log.
             s.TotalExtInc = Masks({".txt", ".log"});
             s.TotalExtExc = Masks({".T?T"});
         },
         {"docs/sub/deep.log"}},
        {"attributes: don't care", attrs(EAttrsDoNotCare, ro | hid), AllFiles},
        {"attributes: must have one of", attrs(EAttrsMustHaveOneOf, ro | hid), {".hid", ".hidro", "ro.dat"}},
        {"attributes: must not have one of", attrs(EAttrsMustNotHaveOneOf, ro | hid),
         FilesExcept({".hid", ".hidro", "ro.dat"})},
        {"attributes: must have all of", attrs(EAttrsMustHaveAllOf, ro | hid), {".hidro"}},
        {"attributes: must not have all of", attrs(EAttrsMustNotHaveAllOf, ro | hid),
         FilesExcept({".hidro"})},
        {"attributes: exact", attrs(EAttrsExact, ro), {"ro.dat"}},
        {"attributes: not exact", attrs(EAttrsNotExact, 0), {".hid", ".hidro", "ro.dat"}},
        {"attributes: rule out of range", attrs(EAttribsChoice(7), ro | hid), AllFiles},
        {"attributes: exact folder bit",
         [](TSearchSettings& s) {
             // Only folders pass, so plain files do not carry the directory bit and folders carry
             // no other bit.
             s.AttribsChoice = EAttrsExact;
             s.Attribs = FILE_ATTRIBUTE_DIRECTORY;
         },
         AllFolders},
    };
    // Settings are rebuilt for each case, so no field set by an earlier case leaks into the next.
    for (const TChainCase& c : cases) {
        Settings = TSearchSettings();
        Settings.SearchPath = QStringList{Tree.Root()};
        c.Set(Settings);
        EXPECT_EQ(Search(), Sorted(c.Expected)) << c.Name;
        // Every entry was seen and counted, rejected or not (path masks skip files, see below).
        if (Settings.PathFilters.IsEmpty()) {
            EXPECT_EQ(Run.FilterChain().TotalFiles(), AllFiles.size()) << c.Name;
        }
        // Folder counting is the same in every case, path masks included.
        EXPECT_EQ(Run.FilterChain().TotalFolders(), AllFolders.size()) << c.Name;
    }
}

TEST_F(ChainOverTree, ScriptDecidesLastAndOnlyOnEntriesThatPassedTheOtherTests) {
    // Only B.TXT, a.txt and docs/notes.txt survive the kind and extension tests. The script is
    // then asked exactly those three times and rejects a.txt, so it runs last and never on entries
    // already rejected.
    Settings.IgnoreFolders = true;
    Settings.TotalExtInc = Masks({".txt"});
    // The suffix test is case-sensitive, so B.TXT does not end with "a.txt" and is kept.
    Script.Include = [](const TTreeData& d) { return !d.Filename.endsWith(QStringLiteral("a.txt")); };
    EXPECT_EQ(Search(), (QStringList{"B.TXT", "docs/notes.txt"}));
    EXPECT_EQ(Script.Includes, 3);
}

TEST_F(ChainOverTree, AFileFailingThePathMasksSkipsTheOtherFilesOfItsFolder) {
    // The count 1 + 2 + 1 + 1 is the root's first file, docs/'s two files, deep.log in docs/sub/
    // and pics/'s first file.
    Settings.PathFilters = Masks({"*/docs/*"});
    Search();
    // Of the root's six files and the two of pics/ only the first of each is
    // reported; the subfolders are still tested one by one.
    EXPECT_EQ(Run.FilterChain().TotalFiles(), 1 + 2 + 1 + 1);
    EXPECT_EQ(Run.FilterChain().TotalFolders(), 3);
}

TEST_F(ChainOverTree, PathExpressionsReplaceTheBasePathTest) {
    // With plain search paths the expression is never asked.
    Grep.SetRegExPattern(QStringLiteral("no such name"));
    Settings.IgnoreFolders = true;
    EXPECT_EQ(Search(), AllFiles);
}

// The chain on entries made up for the test, as the snapshot walk hands them over.
class ChainOnEntries : public FilterChainFixture {
protected:
    bool Passes(const QString& name, std::uint32_t attr = 0, std::int64_t size = 0, FILETIME written = 0,
                FILETIME created = 0, const QString& base = QStringLiteral("/base/")) {
        // The entry is moved into the chain, so the chain takes ownership whether it keeps it as a
        // row or drops it.
        auto data = std::make_unique<TTreeData>();
        data->Filename = name;
        data->Attr = attr;
        data->CachedSize = size;
        data->TimeLastWrite = written;
        data->TimeCreation = created;
        return Run.FilterChain().FilterEntry(std::move(data), base);
    }
};

TEST_F(ChainOnEntries, BasePathIsOnePatternAndCaseBlind) {
    // The base path is matched against the start of the full name, with letter case ignored.
    EXPECT_TRUE(Passes(QStringLiteral("/base/x.txt")));
    EXPECT_TRUE(Passes(QStringLiteral("/BASE/x.txt")));
    EXPECT_FALSE(Passes(QStringLiteral("/other/x.txt")));
    // The ';' in "/a;b/" does not split it into two bases, so "/b/x.txt" fails.
    EXPECT_TRUE(Passes(QStringLiteral("/a;b/x.txt"), 0, 0, 0, 0, QStringLiteral("/a;b/")));
    EXPECT_FALSE(Passes(QStringLiteral("/b/x.txt"), 0, 0, 0, 0, QStringLiteral("/a;b/")));
}

// The base test is settled once per folder where the folder part decides it;
// a base reaching into the names is still tested on every full name. In this
// order each entry follows one of the same folder with the other answer.
TEST_F(ChainOnEntries, BasePathTestPerFolderAgreesWithTheFullName) {
    struct TCase {
        const char* Name;
        const char* Base;
        bool Passes;
    };
    // The base "/r/a" reaches into names, so "/r/ab.txt" and "/r/A.txt" pass and "/r/zz.txt"
    // fails. "/r?/" takes "/rx/" but not "/r/", and "/r/s*b" takes "/r/sub/" and "/r/sib.txt" but
    // not "/r/sa.txt".
    const TCase cases[] = {
        {"/r/zz.txt", "/r/a", false},   {"/r/ab.txt", "/r/a", true}, {"/r/zz.txt", "/r/a", false},
        {"/r/a/x.txt", "/r/a", true},   {"/r/A.txt", "/r/a", true},  {"/rx/b.txt", "/r?/", true},
        {"/r/b.txt", "/r?/", false},    {"/rx/c.txt", "/r?/", true}, {"/r/", "/r/", true},
        {"/q/", "/r/", false},          {"/r/sub/", "/r/s*b", true}, {"/r/sib.txt", "/r/s*b", true},
        {"/r/sa.txt", "/r/s*b", false}, {"/r/sb", "/r/s*b", true},
    };
    const QString folderR = QStringLiteral("/r/");
    for (const TCase& c : cases) {
        const QString name = QString::fromLatin1(c.Name);
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Passes(name, name.endsWith(u'/') ? FILE_ATTRIBUTE_DIRECTORY : 0, 0, 0, 0,
                         QString::fromLatin1(c.Base)),
                  c.Passes);
        // The same entry with its folder part shared, as the walk makes it.
        if (name.startsWith(folderR) && !name.endsWith(u'/') && name.lastIndexOf(u'/') == 2) {
            auto data = std::make_unique<TTreeData>();
            data->Filename.Set(folderR, QStringView(name).sliced(3));
            EXPECT_EQ(Run.FilterChain().FilterEntry(std::move(data), QString::fromLatin1(c.Base)), c.Passes);
        }
    }
}

TEST_F(ChainOnEntries, PathExpressionsDecideInPlaceOfTheBasePath) {
    // With path expressions on, the regex alone decides: "/elsewhere/" passes despite the base,
    // "/base/other.txt" fails despite it, and a pattern that does not compile rejects everything.
    Settings.SearchPathIsRegEx = true;
    Grep.SetRegExPattern(QStringLiteral("notes"));
    EXPECT_TRUE(Passes(QStringLiteral("/elsewhere/notes.txt")));
    EXPECT_FALSE(Passes(QStringLiteral("/base/other.txt")));
    Grep.SetRegExPattern(QStringLiteral("(unclosed"));
    EXPECT_FALSE(Passes(QStringLiteral("/base/notes.txt")));
}

TEST_F(ChainOnEntries, CreationDaysAndLimits) {
    // FarAhead is two days' worth of 100 ns ticks below the largest 64-bit value (864000000000
    // ticks per day), so it stays a valid but very distant time.
    constexpr FILETIME FarAhead = FILETIME(std::numeric_limits<std::int64_t>::max()) - 864000000000ULL * 2;
    const FILETIME morning = FileTimeOf(LocalWall(2024, 3, 10, 0, 0, 0));
    const FILETIME night = FileTimeOf(LocalWall(2024, 3, 10, 23, 59, 59));
    Settings.HaveMaxCDate = true;
    // Both limits lie on 10 March, and their fractions are dropped, so the whole local day from
    // 00:00:00 to 23:59:59 passes and one second outside either end fails.
    Settings.MaxCDate = DateOf(2024, 3, 10, 0.001);
    Settings.HaveMinCDate = true;
    Settings.MinCDate = DateOf(2024, 3, 10, 0.999);
    EXPECT_TRUE(Passes(QStringLiteral("/base/a"), 0, 0, 0, morning));
    EXPECT_TRUE(Passes(QStringLiteral("/base/a"), 0, 0, 0, night));
    EXPECT_FALSE(Passes(QStringLiteral("/base/a"), 0, 0, 0, night + FileTimeTicksPerSecond));
    EXPECT_FALSE(Passes(QStringLiteral("/base/a"), 0, 0, 0, morning - FileTimeTicksPerSecond));
    // A zero time reads as day 1; a time near the largest as a day far ahead.
    Settings = TSearchSettings();
    Settings.HaveMinMDate = true;
    // A zero time reads as day 1. The minimum 1.9 is cut to day 1 and passes, while 2 fails.
    Settings.MinMDate = 2;
    EXPECT_FALSE(Passes(QStringLiteral("/base/a"), 0, 0, 0));
    Settings.MinMDate = 1.9;
    EXPECT_TRUE(Passes(QStringLiteral("/base/a"), 0, 0, 0));
    Settings.HaveMaxMDate = true;
    Settings.MaxMDate = DateOf(9999, 12, 31);
    EXPECT_FALSE(Passes(QStringLiteral("/base/a"), 0, 0, FarAhead));
    // A maximum beyond any representable day accepts FarAhead, which the last day of 9999 rejects.
    Settings.MaxMDate = 1e300;
    EXPECT_TRUE(Passes(QStringLiteral("/base/a"), 0, 0, FarAhead));
}

// Summer files in winter and winter files in summer fall on their own local
// day, and a time just before midnight stays on its day, as it is shown.
TEST_F(ChainOnEntries, DaysInTheOffsetInForceAtThatMoment) {
    const struct {
        const char* Name;
        QDateTime Utc;
        TDate Day;
    } cases[] = {
        {"summer, just after midnight", LocalWall(2025, 7, 15, 0, 30, 0), DateOf(2025, 7, 15)},
        {"winter, just after midnight", LocalWall(2025, 1, 15, 0, 30, 0), DateOf(2025, 1, 15)},
        {"summer, just before midnight", LocalWall(2025, 7, 15, 23, 30, 0), DateOf(2025, 7, 15)},
        {"the last instant of a day", LocalWall(2025, 7, 15, 23, 59, 59), DateOf(2025, 7, 15)},
        {"the first hour of summer time", LocalWall(2024, 3, 31, 3, 0, 0), DateOf(2024, 3, 31)},
    };
    for (const auto& c : cases) {
        Settings = TSearchSettings();
        Settings.HaveMinMDate = Settings.HaveMaxMDate = true;
        Settings.MinMDate = Settings.MaxMDate = c.Day;
        // 100 ns short of the next second: the sub-second part never rounds up.
        const FILETIME time = FileTimeFromUnix(c.Utc.toSecsSinceEpoch(), 999999900);
        EXPECT_TRUE(Passes(QStringLiteral("/base/a"), 0, 0, time)) << c.Name;
        // The neighbouring days on either side must reject the same instant, so each case hits
        // exactly one day.
        Settings.MinMDate = Settings.MaxMDate = c.Day + 1;
        EXPECT_FALSE(Passes(QStringLiteral("/base/a"), 0, 0, time)) << c.Name;
        Settings.MinMDate = Settings.MaxMDate = c.Day - 1;
        EXPECT_FALSE(Passes(QStringLiteral("/base/a"), 0, 0, time)) << c.Name;
        // The shown date agrees.
        const TDate shown = DateTimeToTDate(FileTimeToLocalWallClock(time));
        EXPECT_EQ(std::trunc(shown), c.Day) << c.Name;
    }
}

TEST_F(ChainOnEntries, SizesAtTheirLimits) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    Settings.HaveMinSize = true;
    // The widest bounds accept both 0 and the largest size, which shows that the comparisons do
    // not overflow at the limits.
    Settings.MinSizeBytes = min;
    Settings.HaveMaxSize = true;
    Settings.MaxSizeBytes = max;
    EXPECT_TRUE(Passes(QStringLiteral("/base/a"), 0, max));
    EXPECT_TRUE(Passes(QStringLiteral("/base/a"), 0, 0));
    // With minimum and maximum both at the largest size, only that exact size passes, since both
    // bounds are inclusive.
    Settings.MinSizeBytes = max;
    EXPECT_TRUE(Passes(QStringLiteral("/base/a"), 0, max));
    EXPECT_FALSE(Passes(QStringLiteral("/base/a"), 0, max - 1));
    // The reset value -1 as a maximum rejects every size.
    Settings.MinSizeBytes = -1;
    Settings.MaxSizeBytes = -1;
    EXPECT_FALSE(Passes(QStringLiteral("/base/a"), 0, 0));
}

TEST_F(ChainOnEntries, AttributeRulesOnTheWholeMask) {
    Settings.AttribsChoice = EAttrsExact;
    Settings.Attribs = FILE_ATTRIBUTE_ARCHIVE;
    // Exact compares the whole mask, so an extra read-only bit fails.
    EXPECT_FALSE(Passes(QStringLiteral("/base/a"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(Passes(QStringLiteral("/base/a"), FILE_ATTRIBUTE_ARCHIVE));
    // Bits above the 32 of an entry's attributes can never be had.
    Settings.AttribsChoice = EAttrsMustHaveAllOf;
    // Bit 32 lies outside an entry's 32-bit attributes, so even 0xFFFFFFFF cannot have all of
    // these.
    Settings.Attribs = std::int64_t(0x100000000LL) | FILE_ATTRIBUTE_ARCHIVE;
    EXPECT_FALSE(Passes(QStringLiteral("/base/a"), 0xFFFFFFFFu));
    Settings.AttribsChoice = EAttrsMustNotHaveOneOf;
    // A mask of -1 sets every bit, so any attribute at all is forbidden and only 0 passes.
    Settings.Attribs = -1;
    EXPECT_FALSE(Passes(QStringLiteral("/base/a"), FILE_ATTRIBUTE_HIDDEN));
    EXPECT_TRUE(Passes(QStringLiteral("/base/a"), 0));
}

// An entry whose details could not be read (listed in a folder that may be
// read but not searched) has an unknown size, dates and attributes, not zero
// ones: every active size, date and attribute rule rejects it, even one that
// zeros would pass, while a known entry of zeros passes each of them.
TEST_F(ChainOnEntries, UnknownDetailsFailEveryActiveSizeDateAndAttributeRule) {
    // The entry has a name and kind only, with DetailsUnknown set in place of a size, dates and
    // attributes.
    const auto unknownPasses = [&](const QString& name, std::uint32_t attr) {
        auto data = std::make_unique<TTreeData>();
        data->Filename = name;
        data->Attr = attr;
        data->DetailsUnknown = true;
        return Run.FilterChain().FilterEntry(std::move(data), QStringLiteral("/base/"));
    };
    struct TCase {
        const char* Name;
        std::function<void(TSearchSettings&)> Set;
        bool UnknownPasses;
    };
    // The must-not rules and "not exactly" would pass an all-zero entry, yet still reject an
    // unknown one. Only the out-of-range rule is ignored, as it is over the tree.
    const TCase cases[] = {
        {"no rule", [](TSearchSettings&) {}, true},
        {"extensions only", [](TSearchSettings& s) { s.TotalExtInc = Masks({".txt"}); }, true},
        {"minimum size", [](TSearchSettings& s) { s.HaveMinSize = true, s.MinSizeBytes = 0; }, false},
        {"maximum size", [](TSearchSettings& s) { s.HaveMaxSize = true, s.MaxSizeBytes = 1000; }, false},
        {"earliest change", [](TSearchSettings& s) { s.HaveMinMDate = true, s.MinMDate = 0; }, false},
        {"latest change", [](TSearchSettings& s) { s.HaveMaxMDate = true, s.MaxMDate = 1e9; }, false},
        {"earliest creation", [](TSearchSettings& s) { s.HaveMinCDate = true, s.MinCDate = 0; }, false},
        {"latest creation", [](TSearchSettings& s) { s.HaveMaxCDate = true, s.MaxCDate = 1e9; }, false},
        {"must not have one of",
         [](TSearchSettings& s) {
             s.AttribsChoice = EAttrsMustNotHaveOneOf, s.Attribs = FILE_ATTRIBUTE_READONLY;
         },
         false},
        {"must not have all of",
         [](TSearchSettings& s) {
             s.AttribsChoice = EAttrsMustNotHaveAllOf, s.Attribs = FILE_ATTRIBUTE_SYSTEM;
         },
         false},
        {"not exactly", [](TSearchSettings& s) { s.AttribsChoice = EAttrsNotExact, s.Attribs = 1; }, false},
        {"attribute rule out of range", [](TSearchSettings& s) { s.AttribsChoice = EAttribsChoice(9); },
         true},
    };
    for (const TCase& c : cases) {
        Settings = TSearchSettings();
        c.Set(Settings);
        // Known entries of zeros (a file, a folder) pass.
        EXPECT_TRUE(Passes(QStringLiteral("/base/a.txt"))) << c.Name;
        EXPECT_EQ(unknownPasses(QStringLiteral("/base/a.txt"), 0), c.UnknownPasses) << c.Name;
        // A folder has no extension, so it would fail any include list; the folder half is skipped
        // for that case.
        if (!Settings.TotalExtInc.IsEmpty())
            continue;
        EXPECT_TRUE(Passes(QStringLiteral("/base/d/"), FILE_ATTRIBUTE_DIRECTORY)) << c.Name;
        EXPECT_EQ(unknownPasses(QStringLiteral("/base/d/"), FILE_ATTRIBUTE_DIRECTORY), c.UnknownPasses)
            << c.Name;
    }
}

TEST_F(ChainOnEntries, OddMasksAndEmptyLists) {
    // When several masks are given, "**" lets anything through. A list holding only an empty mask
    // passes nothing.
    Settings.FilenameFilters = Masks({QString(), QStringLiteral("**"), QStringLiteral("[x]")});
    EXPECT_TRUE(Passes(QStringLiteral("/base/anything")));
    Settings.FilenameFilters = Masks({QString()});
    EXPECT_FALSE(Passes(QStringLiteral("/base/anything")));
    // "[x]" is not a character class: it matches the literal name "[X]", ignoring case, and not
    // "x".
    Settings.FilenameFilters = Masks({QStringLiteral("[x]")});
    EXPECT_TRUE(Passes(QStringLiteral("/base/[X]")));
    EXPECT_FALSE(Passes(QStringLiteral("/base/x")));
}

TEST_F(ChainOnEntries, StatusEveryFiveThousandEntries) {
    // Every file is rejected yet still counted. A status line goes out on entries 5000 and 10000,
    // each with one pump, and the 10001st entry adds none.
    Settings.IgnoreFiles = true;
    for (int i = 1; i <= 10001; ++i)
        Passes(QStringLiteral("/base/f%1").arg(i));
    EXPECT_EQ(Sink.Statuses, (QStringList{"Filtering: /base/f5000...", "Filtering: /base/f10000..."}));
    EXPECT_EQ(Sink.Pumps, 2);
    EXPECT_EQ(Run.FilterChain().TotalFiles(), 10001);
    EXPECT_EQ(List.RowCount(), 0);
}

// The folder walk defers reading an entry's details until the chain needs them.
TEST_F(ChainOverTree, RowsOfTheDeferredWalkCarryTheFullDetails) {
    // Each row is checked against a fresh eager read of its entry, so details read late must equal
    // what an immediate query returns.
    Search();
    ASSERT_EQ(List.RowCount(), AllFiles.size() + AllFolders.size());
    for (int row = 0; row < List.RowCount(); ++row) {
        const TTreeData& data = *List.RowData(row);
        SCOPED_TRACE(data.Filename.toStdString());
        TFileEntryInfo eager;
        ASSERT_EQ(QueryEntry(data.Filename, eager), ERROR_SUCCESS);
        EXPECT_FALSE(data.DetailsPending);
        EXPECT_EQ(data.Attr, eager.Attr);
        EXPECT_EQ(data.CachedSize, eager.Size);
        EXPECT_EQ(data.TimeLastWrite, eager.LastWriteTime);
        EXPECT_EQ(data.TimeCreation, eager.CreationTime);
        // A folder's access time moves when the walk lists it.
        if (!(data.Attr & FILE_ATTRIBUTE_DIRECTORY)) {
            EXPECT_EQ(data.TimeLastAccess, eager.LastAccessTime);
        }
    }
}

// Entries as a deferring walk hands them over: name and kind only.
class ChainOnPendingEntries : public FilterChainFixture {
protected:
    ChainOnPendingEntries() {
        // The source records each entry it is asked about and fills in size 100, read-only, and
        // noon on 10 March. It clears DetailsPending and reports success.
        Run.FilterChain().SetDetailsSource([this](TTreeData& aData) {
            Asked << aData.Filename;
            aData.CachedSize = 100;
            aData.Attr |= FILE_ATTRIBUTE_READONLY;
            aData.TimeLastWrite = FileTimeOf(LocalWall(2024, 3, 10, 12, 0, 0));
            aData.DetailsPending = false;
            return true;
        });
    }
    bool Passes(const QString& name, std::uint32_t attr = 0) {
        auto data = std::make_unique<TTreeData>();
        data->Filename = name;
        data->Attr = attr;
        // DetailsPending marks that only the name and kind are known until the chain asks the
        // source.
        data->DetailsPending = true;
        return Run.FilterChain().FilterEntry(std::move(data), Tree.Root());
    }

    QStringList Asked; // the entries whose details were read
};

TEST_F(ChainOnPendingEntries, DetailsAreReadOnlyForEntriesPassingKindNameAndPath) {
    Settings.IgnoreFiles = false;
    Settings.IgnoreFolders = true;
    Settings.FilenameFilters = Masks({"*.txt"});
    Settings.PathFilters = Masks({"*/in/*"});
    // Each of these fails a test that needs no details: kind, name mask, path mask, or the base
    // path Tree.Root(). So the source must not have been asked yet.
    EXPECT_FALSE(Passes(Tree.Path("in/sub/"), FILE_ATTRIBUTE_DIRECTORY)); // kind
    EXPECT_FALSE(Passes(Tree.Path("in/a.log")));                          // name
    EXPECT_FALSE(Passes(Tree.Path("out/a.txt")));                         // path
    EXPECT_FALSE(Passes(QStringLiteral("/elsewhere/in/a.txt")));          // base path
    EXPECT_TRUE(Asked.isEmpty());

    // The size, date and attribute rules see the details read.
    Settings.HaveMinSize = true;
    Settings.MinSizeBytes = 100;
    Settings.HaveMinMDate = true;
    Settings.MinMDate = DateOf(2024, 3, 10);
    Settings.AttribsChoice = EAttrsMustHaveAllOf;
    Settings.Attribs = FILE_ATTRIBUTE_READONLY;
    EXPECT_TRUE(Passes(Tree.Path("in/a.txt")));
    EXPECT_EQ(Asked, QStringList{Tree.Path("in/a.txt")});
    ASSERT_EQ(List.RowCount(), 1);
    EXPECT_FALSE(List.RowData(0)->DetailsPending);
    EXPECT_EQ(List.RowData(0)->CachedSize, 100);
}

TEST(PathWithoutDrive, FolderPartWithoutTheDrivesMountPath) {
    TSearchSettings settings;
    TResultRows list;
    TGrepFilename grep(false);
    TFakeProgressSink sink;
    TScriptRunners script;
    // The chain is built directly on its collaborators without a search, to test only the path
    // helper.
    TFilterChain chain(settings, grep, list, sink, script);
    TDrive root, data;
    // The drive mounted at "/mnt/data" has its mount path stripped from names below it. Names
    // elsewhere fall back to "/" and keep their full folder part.
    root.Root = root.MountPath = QStringLiteral("/");
    data.Root = QStringLiteral("/mnt/data/");
    data.MountPath = QStringLiteral("/mnt/data");
    chain.SetDrives({root, data});
    const struct {
        QString Name, Expected;
    } cases[] = {
        {"/mnt/data/Data/Sub/file.txt", "/Data/Sub/"},
        {"/mnt/data/Data/Sub/", "/Data/Sub/"},
        {"/mnt/data/file", "/"},
        {"/mnt/database/file", "/mnt/database/"},
        {"/home/user/a:b.txt", "/home/user/"},
        {"/file", "/"},
        {"relative/folder/file", "relative/folder/"},
        {"file", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chain.PathWithoutDrive(c.Name), c.Expected) << c.Name.toStdString();
}

} // namespace
