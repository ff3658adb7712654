// The command line: both forms, every option's effect, values that do not
// read, the options without their value, "-exit" switching off the user for
// what follows, dates in two locales, and the extra columns.
#include <gtest/gtest.h>

#include "common/Printers.h"
#include "core/CommandLine.h"
#include "platform/FileTimes.h"

using namespace trawlex;

namespace {

// A fixed today is passed to every parse, so the example dates in the date warnings do not follow
// the clock.
const QDate Today(2026, 12, 13);

struct TParsed {
    TSearchSettings Settings;
    TCommandLineValues Values;
    TCommandLineResult Result;
};

// Starts from reset settings with no folder, and sets the column mask and sort column to known
// values so tests can see whether an option changed them. The mask 0x79 holds bits 0, 3, 4, 5 and
// 6.
TParsed Parse(const QStringList& aParams, const QLocale& aLocale = QLocale::c()) {
    TParsed parsed;
    ResetSearchSettings(parsed.Settings);
    parsed.Settings.SearchPath.clear();    // as the start-up does
    parsed.Values.ExportColumnMask = 0x79; // columns 0, 3, 4, 5, 6
    parsed.Values.SortColumn = 6;
    parsed.Result = ParseCommandLine(aParams, parsed.Settings, parsed.Values, aLocale, Today);
    return parsed;
}

// Renders each message as W or E, then "unattended" when that is set, then the text. For example,
// a warning after -exit gives "W unattended" followed by its text.
QStringList Texts(const TCommandLineResult& aResult) {
    QStringList texts;
    for (const TCommandLineMessage& m : aResult.Messages)
        texts << QStringLiteral("%1%2 %3").arg(m.IsWarning ? QStringLiteral("W") : QStringLiteral("E"),
                                               m.Unattended ? QStringLiteral(" unattended") : QString(),
                                               m.Text);
    return texts;
}

// An empty line is neither form. -data followed by a name gives the data form, and the name is
// kept exactly as given, blanks included.
TEST(CommandLine, TheTwoForms) {
    EXPECT_EQ(Parse({}).Result.Form, TCommandLineForm::None);

    TParsed data = Parse({"-data", " my search.srch ", "-showsearch"});
    EXPECT_EQ(data.Result.Form, TCommandLineForm::Data);
    EXPECT_EQ(data.Result.DataName, " my search.srch "); // not trimmed
    EXPECT_TRUE(data.Values.ShowSearch);
    EXPECT_TRUE(data.Result.Messages.empty());

    // Names ignore letter case in this form too.
    const TParsed capitals = Parse({"-Data", "x", "-ShowSearch"});
    EXPECT_EQ(capitals.Result.Form, TCommandLineForm::Data);
    EXPECT_TRUE(capitals.Values.ShowSearch);
    // After the name "-exit" ends the run when done, with or without the
    // search window; nothing else after the name is passed over unsaid.
    const TParsed exits = Parse({"-data", "x", "-exit"});
    EXPECT_TRUE(exits.Values.ExitWhenDone);
    EXPECT_FALSE(exits.Values.ShowSearch);
    EXPECT_TRUE(exits.Result.Messages.empty());
    const TParsed both = Parse({"-data", "x", "-exit", "-showsearch"});
    EXPECT_TRUE(both.Values.ExitWhenDone && both.Values.ShowSearch);
    EXPECT_TRUE(both.Result.Messages.empty());
    // A bare extra token after the name is refused. It is attended because no -exit came before
    // it.
    EXPECT_EQ(Texts(Parse({"-DATA", "x", "y"}).Result), QStringList{"E Unknown command line parameter: y"});
    // Only the first -exit counts. The second one and the token after it are reported as unknown,
    // unattended.
    EXPECT_EQ(Texts(Parse({"-data", "x", "-showsearch", "-exit", "-exit", "y"}).Result),
              (QStringList{"E unattended Unknown command line parameter: -exit",
                           "E unattended Unknown command line parameter: y"}));
    // "-data" alone is read as an option.
    EXPECT_EQ(Texts(Parse({"-data"}).Result),
              (QStringList{"E Unknown command line parameter: -data", "E " + SNoSearchPath}));
}

// Each case parses its own tokens, expects the options form, and runs its own check on the result.
TEST(CommandLine, OptionsAndTheirEffects) {
    struct TCase {
        const char* Name;
        QStringList Params;
        std::function<void(const TParsed&)> Check;
    };
    const TCase cases[] = {
        {"paths get a delimiter and stay plain",
         {"-path", "/data", "-PATH", " /tmp/x/ "},
         [](const TParsed& p) {
             // Leading and trailing blanks are trimmed and a missing trailing slash is added, but
             // a slash that is already there is not doubled.
             EXPECT_EQ(p.Settings.SearchPath, (QStringList{"/data/", "/tmp/x/"}));
             EXPECT_FALSE(p.Settings.SearchPathIsRegEx);
         }},
        {"paths are taken literally, wildcard and quote characters included",
         {"-path", "/data/What?", "-path", "*", "-path", "/a\"<b>|c"},
         [](const TParsed& p) {
             // Question marks, stars, quotes, bars and angle brackets pass through unchanged and
             // raise no message.
             EXPECT_EQ(p.Settings.SearchPath, (QStringList{"/data/What?/", "*/", "/a\"<b>|c/"}));
             EXPECT_TRUE(p.Result.Messages.empty());
         }},
        {"the last path option decides the kind",
         {"-path", "/a", "-pathregex", "^/b", "-pathregexdrives", "CD"},
         [](const TParsed& p) {
             // Both options add to the same list. The plain entry keeps its slash, the expression
             // gets none, and the last option makes the whole list expressions.
             EXPECT_EQ(p.Settings.SearchPath, (QStringList{"/a/", "^/b"}));
             EXPECT_TRUE(p.Settings.SearchPathIsRegEx);
             EXPECT_EQ(p.Settings.RegExDrives, "CD");
         }},
        {"-pathregexdrives last is empty",
         {"-pathregex", "^/b", "-pathregexdrives"},
         [](const TParsed& p) {
             // Unlike the other value options, -pathregexdrives with no token after it gives an
             // empty value and no message.
             EXPECT_EQ(p.Settings.RegExDrives, "");
             EXPECT_TRUE(p.Result.Messages.empty());
         }},
        {"a value may start with a dash",
         {"-fname", "-case", "-pname", "*/src/*", "-export", "-out.csv"},
         [](const TParsed& p) {
             // A value option takes the next token whatever it looks like. So -case here becomes a
             // file-name filter and does not switch on case.
             EXPECT_EQ(p.Settings.FilenameFilter, "-case");
             EXPECT_FALSE(p.Settings.CaseSensitive);
             EXPECT_EQ(p.Settings.PathFilter, "*/src/*");
             EXPECT_EQ(p.Values.ExportFileName, "-out.csv");
         }},
        {"export options",
         {"-exportcols", "512", "-exportsplit", "5000", "-noheader", "-stripbase", "/data"},
         [](const TParsed& p) {
             // Four export options in one line; -noheader switches the header row off.
             EXPECT_EQ(p.Values.ExportColumnMask, 512);
             EXPECT_EQ(p.Values.RowsPerFile, 5000);
             EXPECT_FALSE(p.Values.ExportHeader);
             EXPECT_EQ(p.Values.StripBase, "/data");
         }},
        {"a split of 0 rows is none",
         {"-exportsplit", "0"},
         [](const TParsed& p) { EXPECT_EQ(p.Values.RowsPerFile, NoRowLimit); }},
        {"sizes",
         {"-path", "/p", "-minsize", "10", "-maxsize", "9223372036854775807"},
         [](const TParsed& p) {
             // The largest 64-bit value reads without a warning and compares equal to NoRowLimit.
             EXPECT_EQ(p.Settings.MinSizeBytes, 10);
             EXPECT_TRUE(p.Settings.HaveMinSize);
             EXPECT_EQ(p.Settings.MaxSizeBytes, NoRowLimit);
             EXPECT_TRUE(p.Settings.HaveMaxSize);
             EXPECT_TRUE(p.Result.Messages.empty());
         }},
        {"sizes that do not read bound nothing and are warned about",
         {"-path", "/p", "-minsize", "abc", "-maxsize", "-5"},
         [](const TParsed& p) {
             // Text that does not read leaves the minimum at 0 with its bound still on. The
             // negative maximum keeps -5 but switches its bound off. Both produce a warning.
             EXPECT_EQ(p.Settings.MinSizeBytes, 0);
             EXPECT_TRUE(p.Settings.HaveMinSize);
             EXPECT_EQ(p.Settings.MaxSizeBytes, -5);
             EXPECT_FALSE(p.Settings.HaveMaxSize);
             EXPECT_EQ(Texts(p.Result),
                       (QStringList{"W " + SSizeNotANumber.arg("minimum", "abc"),
                                    "W " + SSizeNotANumber.arg("maximum", "-5")}));
         }},
        {"a size too large for 64 bits has no maximum",
         {"-path", "/p", "-exit", "-maxsize", "9223372036854775808"},
         [](const TParsed& p) {
             // One above the largest 64-bit value does not read. The maximum becomes NoRowLimit
             // with the bound on, and the warning is unattended because -exit came first.
             EXPECT_EQ(p.Settings.MaxSizeBytes, NoRowLimit);
             EXPECT_TRUE(p.Settings.HaveMaxSize);
             EXPECT_EQ(Texts(p.Result),
                       QStringList{"W unattended " + SSizeNotANumber.arg("maximum", "9223372036854775808")});
         }},
        {"contents",
         {"-search", "needle", "-case", "-deep"},
         [](const TParsed& p) {
             // -search gives a plain text search, and -case and -deep each set their flag.
             EXPECT_EQ(p.Settings.SearchString, "needle");
             EXPECT_FALSE(p.Settings.IsRegEx);
             EXPECT_TRUE(p.Settings.CaseSensitive);
             EXPECT_TRUE(p.Settings.IsDeepSearch);
         }},
        {"the last contents option wins",
         {"-search", "a", "-regex", "b+"},
         [](const TParsed& p) {
             // The later -regex replaces the text given to -search and makes it an expression.
             EXPECT_EQ(p.Settings.SearchString, "b+");
             EXPECT_TRUE(p.Settings.IsRegEx);
         }},
        {"-hash then -sha2",
         {"-hash", "-sha2"},
         [](const TParsed& p) {
             // -hash picks a hash without limiting the list to duplicates; -sha2 then changes its
             // kind.
             EXPECT_EQ(p.Settings.HashType, EHT_SHA2);
             EXPECT_FALSE(p.Settings.OnlyDupes);
         }},
        {"-dupes alone",
         {"-dupes"},
         [](const TParsed& p) {
             // -dupes alone turns on duplicates and picks MD5 as the hash.
             EXPECT_EQ(p.Settings.HashType, EHT_MD5);
             EXPECT_TRUE(p.Settings.OnlyDupes);
         }},
        {"-sha2 -dupes",
         {"-sha2", "-dupes"},
         [](const TParsed& p) {
             // With -sha2 the hash is SHA2 whichever of the two options comes first; the next case
             // swaps the order.
             EXPECT_EQ(p.Settings.HashType, EHT_SHA2);
             EXPECT_TRUE(p.Settings.OnlyDupes);
         }},
        {"-dupes -sha2",
         {"-dupes", "-sha2"},
         [](const TParsed& p) {
             EXPECT_EQ(p.Settings.HashType, EHT_SHA2);
             EXPECT_TRUE(p.Settings.OnlyDupes);
         }},
        {"flags",
         {"-nofolders", "-nofiles", "-ver", "-mp3", "-winsearch", "-drivesab", "-min", "-showsearch"},
         [](const TParsed& p) {
             // Each flag sets one value: -winsearch sets SlowSearch, -ver sets GetVersion,
             // -drivesab sets DrivesAB and -min sets StartMinimized.
             EXPECT_TRUE(p.Settings.IgnoreFolders);
             EXPECT_TRUE(p.Settings.IgnoreFiles);
             EXPECT_TRUE(p.Settings.GetVersion);
             EXPECT_TRUE(p.Settings.GetMp3);
             EXPECT_TRUE(p.Settings.SlowSearch);
             EXPECT_TRUE(p.Settings.DrivesAB);
             EXPECT_TRUE(p.Values.StartMinimized);
             EXPECT_TRUE(p.Values.ShowSearch);
         }},
        {"attributes",
         {"-attrs", "18", "-attrshow", "6"},
         [](const TParsed& p) {
             // The mask 18 is kept as given, and the rule value 6 reads as EAttrsNotExact.
             EXPECT_EQ(p.Settings.Attribs, 18);
             EXPECT_EQ(p.Settings.AttribsChoice, EAttrsNotExact);
         }},
        {"extension lists",
         {"-incext", ".txt, .doc \".a b\"", "-excext", ".bak"},
         [](const TParsed& p) {
             // Values split on commas and blanks, a quoted part stays whole, and the list comes
             // back sorted, so ".a b" comes first.
             EXPECT_EQ(p.Settings.ExtInc.ToQStringList(), (QStringList{".a b", ".doc", ".txt"}));
             EXPECT_EQ(p.Settings.ExtExc.ToQStringList(), QStringList{".bak"});
         }},
        {"sort",
         {"-sortcol", "18", "-sortdesc"},
         [](const TParsed& p) {
             // 18 is accepted as a sort column; 19 is refused in the next test.
             EXPECT_EQ(p.Values.SortColumn, 18);
             EXPECT_TRUE(p.Values.SortDescending);
         }},
        {"the last sort direction wins",
         {"-sortdesc", "-sortasc"},
         [](const TParsed& p) { EXPECT_FALSE(p.Values.SortDescending); }},
        {"tokens are trimmed of blanks and control characters",
         {" \t-Exit\r", "\x01-FNAME ", "  *.txt\n"},
         [](const TParsed& p) {
             // Blanks and control characters around each token are removed before matching, and
             // option names ignore letter case.
             EXPECT_TRUE(p.Values.ExitWhenDone);
             EXPECT_EQ(p.Settings.FilenameFilter, "*.txt");
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TParsed parsed = Parse(c.Params);
        EXPECT_EQ(parsed.Result.Form, TCommandLineForm::Options);
        c.Check(parsed);
    }
}

// A value that does not read or is out of range is refused with a line that
// names the option, what it takes and the value; the run value keeps its
// initial value.
TEST(CommandLine, ValuesThatCannotBeUsedAreRefused) {
    // Among the refused values: a column mask of 2147483648 (2^31) or with bit 19 set (524288 is
    // 2^19, past column 18), and row limits from 1 to 1023. Column 4294967299 is 2^32 + 3 and is
    // not cut down to 3.
    const struct {
        QStringList Params;
        QString Text;
    } cases[] = {
        {{"-exportcols", "x"}, "-exportcols: " + SBadColumnMask + ": x"},
        {{"-exportcols", "2147483648"}, "-exportcols: " + SBadColumnMask + ": 2147483648"},
        {{"-exportcols", "-1"}, "-exportcols: " + SBadColumnMask + ": -1"},
        {{"-exportcols", "524288"}, "-exportcols: " + SBadColumnMask + ": 524288"},
        {{"-exportcols", "0"}, "-exportcols: " + SBadColumnMask + ": 0"},
        {{"-exportcols", "6", "-exit"}, "-exportcols: " + SBadColumnMask + ": 6"},
        {{"-exportsplit", "9e9"}, "-exportsplit: " + SBadRowsPerFile + ": 9e9"},
        {{"-exportsplit", "9223372036854775808"}, "-exportsplit: " + SBadRowsPerFile + ": 9223372036854775808"},
        {{"-exportsplit", "1"}, "-exportsplit: " + SBadRowsPerFile + ": 1"},
        {{"-exportsplit", "1023"}, "-exportsplit: " + SBadRowsPerFile + ": 1023"},
        {{"-exportsplit", "-5"}, "-exportsplit: " + SBadRowsPerFile + ": -5"},
        {{"-attrs", "7z"}, "-attrs: " + SBadAttributeMask + ": 7z"},
        {{"-attrshow", "q"}, "-attrshow: " + SBadAttributeRule + ": q"},
        {{"-attrshow", "7"}, "-attrshow: " + SBadAttributeRule + ": 7"},
        {{"-attrshow", "259"}, "-attrshow: " + SBadAttributeRule + ": 259"},
        {{"-sortcol", "name"}, "-sortcol: " + SBadSortColumn + ": name"},
        {{"-sortcol", "19"}, "-sortcol: " + SBadSortColumn + ": 19"},
        {{"-sortcol", "-1"}, "-sortcol: " + SBadSortColumn + ": -1"},
        {{"-sortcol", "4294967299"}, "-sortcol: " + SBadSortColumn + ": 4294967299"},
        {{"-export", " "}, "-export: " + SEmptyExportFileName},
        {{"-maxmdate", "30 Dec 1899"}, "-maxmdate: " + SDateTooEarly + ": 30 Dec 1899"},
        {{"-maxcdate", "1 Jan 1601"}, "-maxcdate: " + SDateTooEarly + ": 1 Jan 1601"},
        {{"-minmdate", "29 Dec 1899"}, "-minmdate: " + SDateTooEarly + ": 29 Dec 1899"},
        {{"-mincdate", "30 Dec 1899"}, "-mincdate: " + SDateTooEarly + ": 30 Dec 1899"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Params.join(u' ').toStdString());
        // -path /p comes first so that no missing-folder error joins the single refusal.
        const TParsed p = Parse(QStringList{"-path", "/p"} + c.Params);
        ASSERT_EQ(p.Result.Messages.size(), 1u);
        EXPECT_EQ(p.Result.Messages[0].Text, c.Text);
        EXPECT_FALSE(p.Result.Messages[0].IsWarning);
        EXPECT_EQ(p.Values.ExportColumnMask, 0x79);
        EXPECT_EQ(p.Values.RowsPerFile, NoRowLimit);
        EXPECT_EQ(p.Values.SortColumn, 6);
        EXPECT_EQ(p.Values.ExportFileName, QString());
        EXPECT_EQ(p.Settings.Attribs, 0);
        EXPECT_EQ(p.Settings.AttribsChoice, EAttrsDoNotCare);
        EXPECT_FALSE(p.Settings.HaveMaxMDate || p.Settings.HaveMaxCDate || p.Settings.HaveMinMDate ||
                     p.Settings.HaveMinCDate);
    }
    // The first day the record holds is a bound like any other; no column
    // mask is refused when the search adds a column of its own.
    for (const QStringList& params : {QStringList{"-maxmdate", "31 Dec 1899"}, {"-exportcols", "0", "-hash"},
                                      {"-exportcols", "0", "-ver"}, {"-mp3", "-exportcols", "2"},
                                      {"-exportsplit", "1024"}})
        EXPECT_EQ(Texts(Parse(QStringList{"-path", "/p"} + params).Result), QStringList{})
            << params.join(u' ').toStdString();
    // The accepted first day does switch its bound on; it does not just pass without a message.
    EXPECT_TRUE(Parse({"-path", "/p", "-maxmdate", "31 Dec 1899"}).Settings.HaveMaxMDate);
}

TEST(CommandLine, ASearchNeedsAFolder) {
    // Options that search with no folder are refused with the no-folder error, unattended because
    // -exit came first.
    EXPECT_EQ(Texts(Parse({"-fname", "*", "-export", "x.csv", "-exit"}).Result),
              QStringList{"E unattended " + SNoSearchPath});
    // The search window alone needs none.
    EXPECT_EQ(Texts(Parse({"-showsearch"}).Result), QStringList{});
    // An empty or blank expression for -pathregex is refused with its own message instead.
    for (const char* value : {"", " "})
        EXPECT_EQ(Texts(Parse({"-pathregex", value}).Result),
                  QStringList{"E -pathregex: " + SEmptyCommandLinePath});
}

TEST(CommandLine, UnknownOptionsAndExit) {
    // Before "-exit" someone sees the complaint; after it no one does.
    TParsed p = Parse({"-bogus", "-exit", "-fname", "-path", "/x", "-fname"});
    EXPECT_EQ(Texts(p.Result), (QStringList{"E Unknown command line parameter: -bogus",
                                            "E unattended Unknown command line parameter: /x",
                                            "E unattended Unknown command line parameter: -fname",
                                            "E unattended " + SNoSearchPath}));
    // -exit takes effect even after an earlier unknown option.
    EXPECT_TRUE(p.Values.ExitWhenDone);
    EXPECT_EQ(p.Settings.FilenameFilter, "-path"); // "-fname" took "-path" as its value
    EXPECT_EQ(p.Settings.SearchPath, QStringList{});
    // Every value option without its value, except the drive letters of path expressions.
    for (const char* option :
         {"-path", "-pathregex", "-fname", "-pname", "-export", "-exportcols", "-exportsplit", "-minmdate",
          "-mincdate", "-maxmdate", "-maxcdate", "-minsize", "-maxsize", "-regex", "-search", "-stripbase",
          "-attrs", "-attrshow", "-incext", "-sortcol", "-excext"}) {
        // -path /p comes first, so the only message is the missing value, reported as an unknown
        // option and unattended after -exit.
        EXPECT_EQ(Texts(Parse({"-exit", "-path", "/p", option}).Result),
                  QStringList{QStringLiteral("E unattended Unknown command line parameter: %1").arg(option)})
            << option;
    }
    // A folder of blanks or nothing names no folder, and never the root.
    for (const char* value : {"", " ", "\t \n"}) {
        // A blank folder gives its own error, no no-folder error besides, and no stored path.
        const TParsed blank = Parse({"-exit", "-path", value});
        EXPECT_EQ(Texts(blank.Result),
                  QStringList{"E unattended -path: the folder to search is empty"})
            << "[" << value << "]";
        EXPECT_EQ(blank.Settings.SearchPath, QStringList{});
    }
    // Names are whole tokens: a prefix or a longer word is no option.
    EXPECT_EQ(
        Texts(Parse({"-path", "/p", "-pat", "-casey"}).Result),
        (QStringList{"E Unknown command line parameter: -pat", "E Unknown command line parameter: -casey"}));
}

TEST(CommandLine, DatesInTheUsersLocale) {
    struct TCase {
        const char* Locale;
        const char* Text;
        bool Valid;
        QDate Date;
    };
    // Short dates follow the locale's order: month first in en_US, day first in de_DE, where
    // one-digit day and month also read.
    const TCase cases[] = {
        {"en_US", "3/7/2025", true, {2025, 3, 7}},
        {"en_US", "12/31/1999", true, {1999, 12, 31}},
        {"en_US", "31/12/1999", false, {}},
        {"de_DE", "07.03.2025", true, {2025, 3, 7}},
        {"de_DE", "7.3.2025", true, {2025, 3, 7}},
        {"de_DE", "3/7/2025", false, {}},
        {"de_DE", "", false, {}},
        // ISO dates in any locale, with four-digit years and two-digit fields.
        {"de_DE", "2025-06-01", true, {2025, 6, 1}},
        {"en_US", "2025-06-01", true, {2025, 6, 1}},
        {"C", "1999-12-31", true, {1999, 12, 31}},
        {"en_US", "2025-13-45", false, {}},
        {"en_US", "2025-6-1", false, {}},
        {"en_US", "25-06-01", false, {}},
        {"en_US", "2025-06-01T10:00", false, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.Locale, c.Text).toStdString());
        const QLocale locale(QString::fromLatin1(c.Locale));
        // The same text goes to both a minimum and a maximum bound, so a bad text gives two
        // warnings, one per option.
        TParsed p = Parse({"-path", "/p", "-minmdate", c.Text, "-maxcdate", c.Text}, locale);
        EXPECT_EQ(p.Settings.HaveMinMDate, c.Valid);
        EXPECT_EQ(p.Settings.HaveMaxCDate, c.Valid);
        // A valid text sets both bounds to the encoded day and raises no message.
        if (c.Valid) {
            EXPECT_EQ(p.Settings.MinMDate, EncodeTDate(c.Date));
            EXPECT_EQ(p.Settings.MaxCDate, EncodeTDate(c.Date));
            EXPECT_TRUE(p.Result.Messages.empty());
        } else {
            ASSERT_EQ(p.Result.Messages.size(), 2u);
            EXPECT_TRUE(p.Result.Messages[0].IsWarning);
        }
    }
    // The warning names the bound, the format (four-digit years) and today as an example.
    const TParsed us = Parse({"-path", "/p", "-maxmdate", "soon"}, QLocale(QStringLiteral("en_US")));
    EXPECT_EQ(Texts(us.Result),
              QStringList{"W The maximum file modification date passed on the command line is in "
                          "the wrong format. The format is M/d/yyyy, e.g. 12/13/2026"});
    // In de_DE this text fails both the local form and the ISO form: it has one-digit fields and a
    // trailing letter.
    const TParsed de = Parse({"-path", "/p", "-mincdate", "2025-1-1x"}, QLocale(QStringLiteral("de_DE")));
    EXPECT_EQ(Texts(de.Result),
              QStringList{"W The minimum file creation date passed on the command line is in the "
                          "wrong format. The format is dd.MM.yyyy, e.g. 13.12.2026"});
    // A date that does not read leaves the value but switches the bound off.
    TSearchSettings settings;
    settings.MinMDate = 5;
    settings.HaveMinMDate = true;
    TCommandLineValues values;
    ParseCommandLine({"-minmdate", "x"}, settings, values, QLocale::c(), Today);
    EXPECT_EQ(settings.MinMDate, 5);
    EXPECT_FALSE(settings.HaveMinMDate);
}

TEST(CommandLine, ExtraColumnsForTheSearch) {
    struct TCase {
        const char* Name;
        QStringList Params;
        std::int32_t Mask;
        std::vector<int> VisibleBefore;
        std::int32_t ExpectedMask;
        std::vector<int> ExpectedVisible;
    };
    // The hash adds column 9, versions add column 10, and MP3 tags add columns 11 to 16 (0x1F800),
    // each to both the mask and the visible columns.
    const TCase cases[] = {
        {"nothing asked", {}, 0x79, {0, 3}, 0x79, {0, 3}},
        {"hash with an empty mask exports only the hash",
         {"-exportcols", "0", "-hash"},
         0,
         {0},
         1 << 9,
         {0, 9}},
        {"versions", {"-ver"}, 1, {0}, 1 | 1 << 10, {0, 10}},
        {"MP3 tags: all six", {"-mp3"}, 1, {0}, 1 | 0x1F800, {0, 11, 12, 13, 14, 15, 16}},
        {"MP3 tags: one shown and masked already", {"-mp3"}, 1 | 1 << 12, {0, 12}, 1 | 1 << 12, {0, 12}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TParsed p = Parse(c.Params);
        // A case that passes -exportcols uses the mask the parse read; the other cases use their
        // own mask.
        std::int32_t mask = c.Params.contains("-exportcols") ? p.Values.ExportColumnMask : c.Mask;
        // One entry per column, 0 to 18.
        bool visible[19] = {};
        for (int column : c.VisibleBefore)
            visible[column] = true;
        // Adds the requested columns in place. If one MP3 column is already masked and shown, the
        // other five are not added.
        AddRequestedColumns(p.Settings, mask, visible);
        EXPECT_EQ(mask, c.ExpectedMask);
        // Collects the visible columns in ascending order so they can be compared as a list.
        std::vector<int> shown;
        for (int i = 0; i < 19; ++i)
            if (visible[i])
                shown.push_back(i);
        EXPECT_EQ(shown, c.ExpectedVisible);
    }
}

} // namespace
