// The search as command-line options: which options, in which order, the
// text form's quoting, and the reader giving back the same search.
#include <gtest/gtest.h>

#include "common/CommandLineRoundTrip.h"
#include "common/Printers.h"
#include "criteria/logic/CommandLineWriter.h"
#include "platform/FileTimes.h"

using namespace trawlex;
using namespace trawlex::test;

namespace {

// The two locales decide how date options are written: English gives month/day/year without
// leading zeros (3/9/2024), German gives day.month.year with leading zeros (09.03.2024).
const QLocale English(QLocale::English, QLocale::UnitedStates);
const QLocale German(QLocale::German, QLocale::Germany);

// A record as the search window leaves it: reset, then filled.
TSearchSettings Record() {
    TSearchSettings settings;
    ResetSearchSettings(settings);
    // The path list is emptied after the reset, so each test adds only the paths it names; a
    // record left like this writes no arguments at all, as WhatIsLeftOut checks.
    settings.SearchPath.clear();
    return settings;
}

// An MD5 hash is written as the bare "-hash" option, while SHA2 gets its own "-sha2" option in the
// full-order test below.
TEST(CommandLineArguments, ExpertSearchOfOneDrive) {
    TSearchSettings s = Record();
    s.SearchPath = {"/"};
    s.FilenameFilter = "*.log";
    s.HaveMaxSize = true;
    s.MaxSizeBytes = 1048576;
    s.HashType = EHT_MD5;
    s.OnlyDupes = true;
    const QStringList args = CommandLineArguments(s, English);
    EXPECT_EQ(args, QStringList({"-path", "/", "-fname", "*.log", "-maxsize", "1048576", "-hash", "-dupes"}));
    // In the text form only "*.log" is quoted, because of its asterisk; "/", option names and
    // plain numbers stay bare, and tokens are joined by single spaces.
    EXPECT_EQ(CommandLineText(args), "-path / -fname \"*.log\" -maxsize 1048576 -hash -dupes");
    // An empty result means that reading the written arguments back gave the same search.
    EXPECT_EQ(CommandLineRoundTripFailure(s, English), QString());
}

// Fixes the complete option order with every option set. Each value follows its own option as a
// separate token.
TEST(CommandLineArguments, EveryOptionInItsOrder) {
    TSearchSettings s = Record();
    // Each folder gets its own "-path" pair, in list order.
    s.SearchPath = {"/", "/media/usb/", "/home/ann/"};
    s.RegExDrives = "CD";
    s.FilenameFilter = "a b";
    s.PathFilter = "src";
    // SlowSearch is written as "-winsearch".
    s.SlowSearch = true;
    s.DrivesAB = true;
    s.HaveMaxSize = true;
    s.MaxSizeBytes = 2048;
    s.HaveMinSize = true;
    s.MinSizeBytes = 10;
    s.HaveMaxMDate = true;
    s.MaxMDate = EncodeTDate(QDate(2024, 3, 9));
    s.HaveMinMDate = true;
    s.MinMDate = EncodeTDate(QDate(2001, 2, 3));
    s.HaveMaxCDate = true;
    s.MaxCDate = EncodeTDate(QDate(2020, 12, 31));
    s.HaveMinCDate = true;
    s.MinCDate = EncodeTDate(QDate(1999, 1, 1));
    // The extensions come out as "doc,txt", so the written list is sorted and not kept in typed
    // order.
    s.ExtInc.SetCommaText("txt,doc");
    s.ExtExc.SetCommaText("tmp");
    s.AttribsChoice = EAttrsMustHaveAllOf;
    // The attribute rule is written as "-attrshow 3" and the mask as decimal text, so 0x22 becomes
    // "34".
    s.Attribs = 0x22;
    s.IgnoreFolders = true;
    s.IgnoreFiles = true;
    s.HashType = EHT_SHA2;
    s.OnlyDupes = true;
    // The search text is written after its "-case", "-deep" and "-regex" flags and before "-ver"
    // and "-mp3".
    s.SearchString = "alpha";
    s.CaseSensitive = true;
    s.IsDeepSearch = true;
    s.IsRegEx = true;
    s.GetVersion = true;
    s.GetMp3 = true;
    EXPECT_EQ(CommandLineArguments(s, German), QStringList({"-path",
                                                            "/",
                                                            "-path",
                                                            "/media/usb/",
                                                            "-path",
                                                            "/home/ann/",
                                                            "-pathregexdrives",
                                                            "CD",
                                                            "-fname",
                                                            "a b",
                                                            "-pname",
                                                            "src",
                                                            "-winsearch",
                                                            "-drivesab",
                                                            "-maxsize",
                                                            "2048",
                                                            "-minsize",
                                                            "10",
                                                            "-maxmdate",
                                                            "09.03.2024",
                                                            "-minmdate",
                                                            "03.02.2001",
                                                            "-maxcdate",
                                                            "31.12.2020",
                                                            "-mincdate",
                                                            "01.01.1999",
                                                            "-incext",
                                                            "doc,txt",
                                                            "-excext",
                                                            "tmp",
                                                            "-attrshow",
                                                            "3",
                                                            "-attrs",
                                                            "34",
                                                            "-nofolders",
                                                            "-nofiles",
                                                            "-sha2",
                                                            "-dupes",
                                                            "-case",
                                                            "-deep",
                                                            "-regex",
                                                            "alpha",
                                                            "-ver",
                                                            "-mp3"}));
    EXPECT_EQ(CommandLineRoundTripFailure(s, German), QString());
    // With path expressions on, the single path is written as "-pathregex" instead of "-path", and
    // it leads the list ahead of "-pathregexdrives".
    s.SearchPathIsRegEx = true;
    s.SearchPath = {".*\\.log$"};
    const QStringList regex = CommandLineArguments(s, English);
    EXPECT_EQ(regex.mid(0, 4), QStringList({"-pathregex", ".*\\.log$", "-pathregexdrives", "CD"}));
    // Switching to the English locale changes the date text as well: 9 March 2024 is written as
    // 3/9/2024.
    EXPECT_TRUE(regex.contains("3/9/2024"));
    EXPECT_EQ(CommandLineRoundTripFailure(s, English), QString());
}

// A default record written out gives an empty list.
TEST(CommandLineArguments, WhatIsLeftOut) {
    // A default record writes nothing at all.
    EXPECT_EQ(CommandLineArguments(Record(), English), QStringList());

    TSearchSettings s = Record();
    // Empty and blank-only folders are dropped, and only "/data/" is written.
    s.SearchPath = {"", " \t", "/data/"}; // nothing to search, and the root folder to the reader
    s.CaseSensitive = true;               // case, deep and regex need a search text
    s.IsDeepSearch = true;
    s.IsRegEx = true;
    s.OnlyDupes = true; // duplicates need a hash
    s.Attribs = 0x20;   // a mask needs its rule
    // A size or date that has a value but no matching Have flag is not written.
    s.MaxSizeBytes = 100;
    s.MinMDate = EncodeTDate(QDate(2020, 1, 1));
    // File kinds never appear in the expected arguments, so kind choices are not written as
    // options.
    s.ShowFileKinds = {"Documents"};
    s.ScanAllFileKinds = true;
    EXPECT_EQ(CommandLineArguments(s, English), QStringList({"-path", "/data/"}));
    EXPECT_EQ(CommandLineRoundTripFailure(s, English), QString());

    // Drive letters for path expressions only with paths.
    TSearchSettings drives = Record();
    // Drive letters set with no paths produce no "-pathregexdrives" option.
    drives.RegExDrives = "C";
    EXPECT_EQ(CommandLineArguments(drives, English), QStringList());
}

TEST(CommandLineArguments, HostileValuesReadBackAsTheSameSearch) {
    // The characters 0xDCE9 and 0xDCFF are unpaired UTF-16 low surrogates, so this path is not
    // well-formed UTF-16 text; it is used both as a value and as a folder.
    const QString escaped = QStringLiteral("/data/caf") + QChar(0xDCE9) + QStringLiteral("/") + QChar(0xDCFF);
    const struct {
        const char* Name;
        QString Value;
    } values[] = {
        {"double quote", "say \"hi\" -fname x"},
        {"lone quote", "\""},
        {"blank inside", "two words"},
        {"leading dash", "-exit"},
        {"option name", "-path"},
        {"per cent", "100% %1 %s %f"},
        {"newline inside", "line one\nline two"},
        {"backslash and dollar", "C:\\x $HOME `id` \\\""},
        {"escaped bytes", escaped},
        {"comma and quotes", "a,\"b c\",d"},
    };
    for (const auto& v : values) {
        for (const QLocale& locale : {English, German}) {
            // Variants 0 and 2 switch every option on. Variants 1 and 3 switch them off, but
            // variant 1 keeps a SHA2 hash without the duplicates flag. Only variant 3 turns on
            // path expressions and puts the hostile value into the drive letters.
            for (int variant = 0; variant < 4; ++variant) {
                TSearchSettings s = Record();
                s.SearchPath = {"/", v.Value, escaped + "/"};
                s.FilenameFilter = v.Value;
                s.PathFilter = v.Value;
                s.SearchString = v.Value;
                s.RegExDrives = variant == 3 ? v.Value : QString();
                s.SearchPathIsRegEx = variant == 3;
                s.ExtInc.SetCommaText(v.Value);
                // The excluded list also gets a space-padded entry and an empty entry next to the
                // hostile value.
                s.ExtExc.AddStrings(QStringList{v.Value, " padded ", ""});
                // Every option on, then every option off.
                const bool on = variant % 2 == 0;
                s.SlowSearch = s.DrivesAB = s.IgnoreFolders = s.IgnoreFiles = on;
                s.CaseSensitive = s.IsDeepSearch = s.IsRegEx = s.GetVersion = s.GetMp3 = on;
                s.HashType = on ? EHT_MD5 : (variant == 1 ? EHT_SHA2 : EHT_None);
                s.OnlyDupes = on;
                s.HaveMaxSize = s.HaveMinSize = on;
                // The size bounds sit at the extremes of int64, and the dates reach the years 9999
                // and 1899, so range limits have to survive the round trip too.
                s.MaxSizeBytes = std::numeric_limits<std::int64_t>::max();
                s.MinSizeBytes = 1;
                s.HaveMaxMDate = s.HaveMinMDate = s.HaveMaxCDate = s.HaveMinCDate = on;
                s.MaxMDate = EncodeTDate(QDate(9999, 12, 31));
                s.MinMDate = EncodeTDate(QDate(1899, 12, 31));
                s.AttribsChoice = on ? EAttrsNotExact : EAttrsDoNotCare;
                // With the choice EAttrsNotExact, -1 sets every bit of the mask.
                s.Attribs = on ? -1 : 0;
                EXPECT_EQ(CommandLineRoundTripFailure(s, locale), QString())
                    << v.Name << " " << locale.name().toStdString() << " variant " << variant;
            }
        }
    }
}

TEST(CommandLineArguments, ValuesComeBackTrimmedAndFoldersLiteral) {
    // The reader trims every token, as the search window trims these texts
    // when a search starts; folders come back as the folder list holds them,
    // with every character Linux allows in a name.
    TSearchSettings s = Record();
    // Both folders come back trimmed, with a trailing slash added: " /data/a\"b*c " becomes
    // "/data/a\"b*c/" and "/srv/x\n" becomes "/srv/x/". The quote and asterisk stay as written.
    s.SearchPath = {" /data/a\"b*c ", "/srv/x\n"};
    s.FilenameFilter = "\t*.txt ";
    s.SearchString = "\nalpha\n";
    const TReadBack back = ReadBackCommandLine(CommandLineArguments(s, English), English);
    EXPECT_EQ(back.Settings.SearchPath, QStringList({"/data/a\"b*c/", "/srv/x/"}));
    EXPECT_EQ(back.Settings.FilenameFilter, "*.txt");
    EXPECT_EQ(back.Settings.SearchString, "alpha");
    // An empty difference shows that the comparison treats these trimmed texts as the same search
    // as the untrimmed originals.
    EXPECT_EQ(CommandLineDifference(s, back.Settings), QString());
}

// Each case shows one argument next to its text form and then splits that text back to check it.
// Plain tokens stay bare, and the empty string becomes a pair of quotes. Any blank, quote,
// apostrophe, backslash, dollar, backtick, wildcard, redirection, tilde, separator, hash or
// parenthesis causes double quoting, and inside the quotes the characters ", \, $ and ` are
// escaped with a backslash.
TEST(CommandLineText, QuotesWhatAShellOrAnExecLineWouldRead) {
    const struct {
        QString Argument;
        QString Text;
    } cases[] = {
        {"-path", "-path"},
        {"/media/usb/", "/media/usb/"},
        {"100%", "100%"}, // field codes are the shortcut's business
        {"", "\"\""},
        {"a b", "\"a b\""},
        {"a\tb", "\"a\tb\""},
        {"a\nb", "\"a\nb\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"it's", "\"it's\""},
        {"C:\\dir", "\"C:\\\\dir\""},
        {"$HOME", "\"\\$HOME\""},
        {"`id`", "\"\\`id\\`\""},
        {"*.log", "\"*.log\""},
        {"a?b", "\"a?b\""},
        {"x>y<z", "\"x>y<z\""},
        {"~", "\"~\""},
        {"a|b&c;d", "\"a|b&c;d\""},
        {"#1", "\"#1\""},
        {"(x)", "\"(x)\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommandLineText({c.Argument}), c.Text) << c.Argument.toStdString();
        QStringList split;
        // Splitting the quoted text has to give back exactly the one original argument.
        EXPECT_TRUE(SplitCommandLineText(c.Text, split));
        EXPECT_EQ(split, QStringList{c.Argument});
    }
    const QStringList args = {"-fname", "", "two words", "-search", "\"", "\\", "x"};
    // With several arguments, each is quoted on its own: the lone quote becomes "\"" and the lone
    // backslash becomes "\\".
    EXPECT_EQ(CommandLineText(args), "-fname \"\" \"two words\" -search \"\\\"\" \"\\\\\" x");
    QStringList split;
    EXPECT_TRUE(SplitCommandLineText(CommandLineText(args), split));
    EXPECT_EQ(split, args);
    // An empty argument list gives an empty text, not a pair of quotes.
    EXPECT_EQ(CommandLineText({}), QString());
}

TEST(SplitCommandLineText, ReadsAnySpacingAndRefusesOpenQuotes) {
    QStringList split;
    EXPECT_TRUE(SplitCommandLineText("  -path   /  -ver ", split));
    EXPECT_EQ(split, QStringList({"-path", "/", "-ver"}));
    // Quoted and bare parts that touch each other join into one token, so a"b c"d reads as "ab
    // cd".
    EXPECT_TRUE(SplitCommandLineText("a\"b c\"d", split));
    EXPECT_EQ(split, QStringList({"ab cd"}));
    EXPECT_TRUE(SplitCommandLineText(QString(), split));
    EXPECT_TRUE(split.isEmpty());
    // The list starts with stale content to show that a failed split leaves it empty rather than
    // partly filled.
    split = {"stale"};
    EXPECT_FALSE(SplitCommandLineText("-fname \"open", split));
    EXPECT_TRUE(split.isEmpty());
    // The backslash escapes the final quote, so the quote stays open and the split fails.
    EXPECT_FALSE(SplitCommandLineText("\"ends in a backslash\\\"", split));
}

} // namespace
