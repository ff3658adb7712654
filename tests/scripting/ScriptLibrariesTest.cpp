// The seven script libraries, called from scripts as a user calls them.
// Each table row is a script expression and the text of its value, or the
// run-time error it raises ("!" followed by the message).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "common/FileSizeLimit.h"
#include "common/XdgEnvironment.h"
#include "core/SearchSettings.h"
#include "scripting/ScrMemo.h"
#include "scripting/ScriptDetails.h"
#include "scripting/ScriptLibraries.h"
#include "scripting/engine/ScriptEngine.h"

using namespace trawlex;

namespace {

// Each test drives the script libraries through a real TScriptEngine. The fixture puts source
// lines into a TScrMemo, TScriptDetails compiles them, and the engine runs a function F whose
// Variant result, or run-time error, comes back as text. Table-driven tests pass their rows to
// Check, or loop over them themselves when the rows need declarations or a folder path filled in.
// TFileFixture adds a fresh temporary folder per test, with helpers that seed files and read their
// raw bytes. Engine callbacks (OnCompileError, OnPrint, OnPoll) are set by the fixture or by
// single tests to capture compile messages, printed lines and stop requests.
struct TCase {
    const char* Expression;
    const char* Expected;
};

// Compiles and runs script text against one engine and one details object; the settings record is
// linked by pointer, so a test that changes Settings after construction is seen by the next script
// call.
struct TLibraryFixture : testing::Test {
    TScriptEngine Engine;
    TScrMemo Memo;
    // Members are built in declaration order, so Engine and Memo exist before Details is given
    // their addresses.
    TScriptDetails Details{&Engine, &Memo};
    TSearchSettings Settings;
    QString CompileError;

    TLibraryFixture() {
        // Starts from the reset defaults, which rows such as SS_MinSize and SS_MinModDate expect.
        ResetSearchSettings(Settings);
        Details.SetSearchSettings(&Settings);
        // Keeps only the last compile error's message; Eval and Run put it after "compile: ", so a
        // syntax slip shows up as a mismatching value rather than a crash.
        Engine.OnCompileError = [this](const TScriptErrorInfo& e) { CompileError = e.Message; };
    }

    bool Compile(const QString& aSource) {
        // Each compile replaces the memo's lines wholesale, split on newline only, so source from
        // an earlier call never lingers.
        Memo.SetLines(aSource.split(u'\n'));
        return Details.Compile();
    }

    // The value of the expression as text, or "!" and the error message.
    QString Eval(const QString& aExpression, const QString& aDeclarations = QString()) {
        // Declarations come first, ahead of F, so constants and uses clauses are in scope; the
        // seven locals y to z give DecodeDateTime rows variables to fill. For the expression "1 +
        // 2" the body becomes "Result := 1 + 2;".
        const QString source = aDeclarations + QStringLiteral("\nfunction F: Variant;\nvar y, m, d, h, n, s, z;\n"
                                                              "begin\n  Result := %1;\nend;")
                                                   .arg(aExpression);
        if (!Compile(source))
            return QStringLiteral("compile: ") + CompileError;
        const TScriptRunResult r = Engine.ExecuteSubroutine(QStringLiteral("F"), {}, false);
        // A leading "!" marks a raised error, so expected text can tell a value from a message.
        return r.Ok ? r.Value.ToString() : QStringLiteral("!") + r.Error.Message;
    }

    // Runs statements; the result is what the statements leave in Result.
    QString Run(const QString& aStatements) {
        // Unlike Eval, the statements must assign Result themselves; if they never do, the text of
        // the unassigned Variant comes back.
        const QString source = QStringLiteral("function F: Variant;\nvar y, m, d, h, n, s, z;\n"
                                              "begin\n%1\nend;")
                                   .arg(aStatements);
        if (!Compile(source))
            return QStringLiteral("compile: ") + CompileError;
        const TScriptRunResult r = Engine.ExecuteSubroutine(QStringLiteral("F"), {}, false);
        return r.Ok ? r.Value.ToString() : QStringLiteral("!") + r.Error.Message;
    }

    // Streams the expression on failure, so a broken row can be found among many.
    void Check(std::initializer_list<TCase> aCases) {
        for (const TCase& c : aCases)
            EXPECT_EQ(Eval(QString::fromUtf8(c.Expression)).toStdString(), std::string(c.Expected))
                << c.Expression;
    }
};

TEST_F(TLibraryFixture, RegistrationAddsEachLibraryOnceAndKeepsTheLastDetails) {
    const int before = Engine.LibraryCount();
    // Registering twice adds the seven libraries only once.
    TScriptLibraries::AddLibraries(&Engine, &Details);
    TScriptLibraries::AddLibraries(&Engine, &Details);
    EXPECT_EQ(Engine.LibraryCount(), before + 7);
    TScriptDetails other(&Engine, &Memo);
    // Registering with another details object keeps the count but repoints the library at the
    // newest details.
    TScriptLibraries::AddLibraries(&Engine, &other);
    EXPECT_EQ(Engine.LibraryCount(), before + 7);
    // Asking the engine again for the search-settings library returns the registered instance,
    // whose FScriptDetails shows which details it now holds.
    EXPECT_EQ(Engine.AddLibrary<TSearchSettingsLibrary>(true)->FScriptDetails, &other);
    // A null engine makes the call do nothing.
    TScriptLibraries::AddLibraries(nullptr, &Details); // nothing, no crash

    // Bare names and "uses" of every library both work.
    EXPECT_EQ(Eval(QStringLiteral("SameText('a', 'A')"),
                   QStringLiteral("uses DateUtils, StringUtils, VersionUtils, FilenameUtils, FileUtils, "
                                  "RegEx, SearchSettings;")),
              QLatin1String("True"));
    // Call tips list the parameters in order, with defaults written as "= value".
    EXPECT_EQ(Engine.CallTip(QStringLiteral("RegExContents")),
              QLatin1String("RegExPattern; Filename; DeepSearch = false; CaseSensitive = false"));
    EXPECT_EQ(Engine.CallTip(QStringLiteral("DecodeDateTime")),
              QLatin1String("DateTime; Month; Day; Hour; Minute; Second; Millisecond"));
}

TEST_F(TLibraryFixture, DateParts) {
    // Days of the week count from Monday as 1 (1 January 2024 is a Monday, 7 January a Sunday);
    // week numbers follow ISO rules, so 1 January 2021 falls in week 53 and 31 December 2024 in
    // week 1. For -1.25 the whole part -1 is 29 December 1899, one day before day 0, and the
    // fraction 0.25 is read as 6 hours rather than 18. Non-numeric text raises a conversion error
    // rather than counting as 0.
    Check({
        {"DayOfTheWeek(EncodeDateTime(2024, 1, 1, 0, 0, 0, 0))", "1"},
        {"DayOfTheWeek(EncodeDateTime(2024, 1, 7, 0, 0, 0, 0))", "7"},
        // ISO weeks at year ends.
        {"WeekOf(EncodeDateTime(2021, 1, 1, 0, 0, 0, 0))", "53"},
        {"WeekOfTheYear(EncodeDateTime(2021, 1, 1, 0, 0, 0, 0))", "53"},
        {"WeekOf(EncodeDateTime(2024, 12, 31, 0, 0, 0, 0))", "1"},
        {"WeekOf(EncodeDateTime(2026, 1, 4, 0, 0, 0, 0))", "1"},
        // 1 March 2024 is a Friday: its week's Thursday is in February.
        {"WeekOfTheMonth(EncodeDateTime(2024, 3, 1, 0, 0, 0, 0))", "5"},
        {"WeekOfTheMonth(EncodeDateTime(2024, 3, 7, 0, 0, 0, 0))", "1"},
        // 30 December 2024 is a Monday of a week whose Thursday is 2 January.
        {"WeekOfTheMonth(EncodeDateTime(2024, 12, 30, 0, 0, 0, 0))", "1"},
        {"YearOf(EncodeDateTime(1999, 12, 31, 23, 59, 59, 999))", "1999"},
        {"MonthOf(EncodeDateTime(1999, 12, 31, 0, 0, 0, 0))", "12"},
        {"MonthOfTheYear(EncodeDateTime(1999, 11, 30, 0, 0, 0, 0))", "11"},
        {"DayOf(EncodeDateTime(2024, 2, 29, 0, 0, 0, 0))", "29"},
        {"DayOfTheMonth(EncodeDateTime(2024, 2, 29, 0, 0, 0, 0))", "29"},
        {"DayOfTheYear(EncodeDateTime(2024, 12, 31, 0, 0, 0, 0))", "366"},
        {"HourOf(EncodeDateTime(2024, 5, 6, 13, 14, 15, 16))", "13"},
        {"MinuteOf(EncodeDateTime(2024, 5, 6, 13, 14, 15, 16))", "14"},
        {"SecondOf(EncodeDateTime(2024, 5, 6, 13, 14, 15, 16))", "15"},
        {"MilliSecondOf(EncodeDateTime(2024, 5, 6, 13, 14, 15, 16))", "16"},
        // Before day 0 the time of day is the fraction's magnitude.
        {"HourOf(-1.25)", "6"},
        {"DayOf(-1.25)", "29"},
        {"DateOf(EncodeDateTime(2024, 5, 6, 13, 0, 0, 0))", "2024-05-06 00:00:00"},
        {"TimeOf(EncodeDateTime(2024, 5, 6, 18, 0, 0, 0))", "1899-12-30 18:00:00"},
        {"Frac(Today) + Frac(Yesterday) + Frac(Tomorrow)", "0"},
        {"Tomorrow - Yesterday", "2"},
        {"YearOf('abc')", "!'abc' is not a valid floating point value"},
    });
}

TEST_F(TLibraryFixture, EncodeDateTimeRefusesPartsThatGiveNoDate) {
    // The message echoes the parts as given, so 1000 ms shows as ".1000". Cut to 16 bits, 67560
    // would become 2024 (67560 minus 65536), 65537 would become 1 and -1 would become 65535, each
    // giving a valid date; the rows expect refusals instead. The last row proves a valid
    // millisecond still passes.
    Check({
        {"EncodeDateTime(2024, 13, 1, 0, 0, 0, 0)", "!'2024-13-01 00:00:00.000' is not a valid date and time"},
        {"EncodeDateTime(2023, 2, 29, 0, 0, 0, 0)", "!'2023-02-29 00:00:00.000' is not a valid date and time"},
        {"EncodeDateTime(2024, 1, 1, 24, 0, 0, 0)", "!'2024-01-01 24:00:00.000' is not a valid date and time"},
        {"EncodeDateTime(2024, 1, 1, 0, 0, 0, 1000)", "!'2024-01-01 00:00:00.1000' is not a valid date and time"},
        // A 16-bit part does not wrap around to another date.
        {"EncodeDateTime(67560, 1, 1, 0, 0, 0, 0)", "!'67560-01-01 00:00:00.000' is not a valid date and time"},
        {"EncodeDateTime(2024, 1, 65537, 0, 0, 0, 0)", "!'2024-01-65537 00:00:00.000' is not a valid date and time"},
        {"EncodeDateTime(2024, -1, 1, 0, 0, 0, 0)", "!'2024--1-01 00:00:00.000' is not a valid date and time"},
        {"EncodeDateTime(2024, 1, 1, 0, 0, 0, 1)", "2024-01-01 00:00:00.001"},
    });
}

TEST_F(TLibraryFixture, DecodeDateTimeFillsYearFirst) {
    // DecodeDateTime fills its seven var parameters in the order year, month, day, hour, minute,
    // second, millisecond, so 2023-04-05 06:07:08.009 reads back as those seven numbers in turn.
    EXPECT_EQ(Run(QStringLiteral("DecodeDateTime(EncodeDateTime(2023, 4, 5, 6, 7, 8, 9), y, m, d, h, n, s, z);\n"
                                 "Result := IntToStr(y) + ' ' + IntToStr(m) + ' ' + IntToStr(d) + ' ' + IntToStr(h) + ' ' +"
                                 "IntToStr(n) + ' ' + IntToStr(s) + ' ' + IntToStr(z);")),
              QLatin1String("2023 4 5 6 7 8 9"));
    // Each part goes into a variable.
    EXPECT_TRUE(Run(QStringLiteral("DecodeDateTime(Now, 1, m, d, h, n, s, z);")).contains(QStringLiteral("Variable required")));
}

TEST_F(TLibraryFixture, DateComparisons) {
    // A is noon and B is 06:00, both on day 45000; C falls late on day 44999 and E just after
    // midnight of day 45000, so C and E are minutes apart yet on different dates.
    const QString decl = QStringLiteral("const A = 45000.5; B = 45000.25; C = 44999.999; E = 45000.001;");
    // A difference of 0.000000001 day is about 86 microseconds, below one millisecond, so
    // SameDateTime still counts A and A plus that as equal.
    const TCase cases[] = {
        {"CompareDateTime(A - 1/24, A)", "-1"},
        {"CompareDateTime(A, A)", "0"},
        {"CompareDateTime(A, A - 1/24)", "1"},
        // 23:58 the day before against 00:01.
        {"CompareDateTime(C, E)", "-1"},
        {"CompareDateTime(E, C)", "1"},
        {"CompareDate(C, E)", "-1"},
        {"CompareDate(A, B)", "0"},
        // The date is ignored: 10:00 against 09:00 on a later day.
        {"CompareTime(45000 + 10/24, 45003 + 9/24)", "1"},
        {"CompareTime(A, A + 7)", "0"},
        {"SameDate(A, B)", "True"},
        {"SameDate(C, E)", "False"},
        {"SameTime(A, A + 3)", "True"},
        {"SameTime(A, B)", "False"},
        {"SameDateTime(A, A + 0.000000001)", "True"},
        {"SameDateTime(A, A + 3)", "False"},
    };
    // These rows need the constants, so they go through Eval with the declarations rather than
    // through Check.
    for (const TCase& c : cases)
        EXPECT_EQ(Eval(QString::fromLatin1(c.Expression), decl).toStdString(), std::string(c.Expected))
            << c.Expression;
}

TEST_F(TLibraryFixture, Versions) {
    // The rows fix the parsing: a part without leading digits, such as "r1" or the empty part in
    // "1..3", counts 0; "$" and "x" read hexadecimal ($1F is 31, x10 is 16); "beta 3" supplies the
    // build number; a fifth part is ignored. All-zero parts, empty text, text without a number and
    // a leading minus each give -1. Four parts of 2147483647 would overflow a 32-bit sum and look
    // like zero, and 4294967296 is 2 to the 32nd, one past the 32-bit range.
    Check({
        {"MajorVersion('10.5')", "10"},
        {"MinorVersion('10.5')", "5"},
        {"ReleaseVersion('10.5')", "0"},
        {"BuildVersion('10.5')", "0"},
        {"BuildVersion('2.0 beta 3')", "3"},
        {"ReleaseVersion('2.0 beta 3')", "0"},
        {"MajorVersion('r1.2')", "0"},
        {"MinorVersion('r1.2')", "2"},
        {"MajorVersion('0.0.0.0')", "-1"},
        {"MinorVersion('')", "-1"},
        {"BuildVersion('abc')", "-1"},
        {"BuildVersion('1.2.3.4.5')", "4"},
        {"MinorVersion('1..3')", "0"},
        {"ReleaseVersion('1..3')", "3"},
        {"MajorVersion(' \"1.5\".2')", "0"},
        {"MinorVersion(' \"1.5\".2')", "2"},
        {"MajorVersion('$1F.x10')", "31"},
        {"MinorVersion('$1F.x10')", "16"},
        {"MajorVersion('-3.1')", "-1"},
        // Large parts are summed without overflow: the sum is above 0.
        {"MajorVersion('2147483647.2147483647.2147483647.2147483647')", "2147483647"},
        {"MinorVersion('2147483647.1')", "1"},
        // A part beyond 32 bits counts 0.
        {"MajorVersion('4294967296.1')", "0"},
    });
}

TEST_F(TLibraryFixture, FileNamesUseTheSlashOnly) {
    // Only "/" separates folders: a backslash or colon stays part of the name, so Windows-style
    // paths come back whole and the drive is always empty. The extension runs from the last dot of
    // the final name, so a dot in a folder gives none and ".bashrc" is wholly an extension.
    // ExtractParentDirectory ignores one trailing slash and keeps the parent's slash.
    // ExcludeTrailingBackslash removes just one slash. Random names are 12 characters with a dot
    // ninth; GUID names are 32 characters and differ per call; the shared-folder routines all
    // return empty text.
    Check({
        {"ExtractFileName('/home/u/notes.txt')", "notes.txt"},
        {"ExtractFileName('C:\\dir\\a.txt')", "C:\\dir\\a.txt"},
        {"ExtractFileName('a:b')", "a:b"},
        {"ExtractFileDir('/home/u/a.txt')", "/home/u"},
        {"ExtractFileDir('/a.txt')", "/"},
        {"ExtractFileDir('//a.txt')", "//"},
        {"ExtractFileDir('a.txt')", ""},
        {"ExtractFileDrive('/home/u/a.txt')", ""},
        {"ExtractFileDrive('C:\\a.txt')", ""},
        {"ExtractFileExt('archive.tar.gz')", ".gz"},
        {"ExtractFileExt('/dir.d/readme')", ""},
        {"ExtractFileExt('/home/.bashrc')", ".bashrc"},
        {"ExtractFileExt('a\\b.c')", ".c"},
        {"ExtractFilePath('/home/u/a.txt')", "/home/u/"},
        {"ExtractFilePath('a.txt')", ""},
        {"ExtractParentDirectory('/data/music/')", "/data/"},
        {"ExtractParentDirectory('/data/music')", "/data/"},
        {"ExtractParentDirectory('/data')", "/"},
        {"ExtractParentDirectory('/')", ""},
        {"ExtractParentDirectory('file')", ""},
        {"IncludeTrailingBackslash('')", "/"},
        {"IncludeTrailingBackslash('/a/')", "/a/"},
        {"IncludeTrailingBackslash('a\\')", "a\\/"},
        {"ExcludeTrailingBackslash('/a//')", "/a/"},
        {"ExcludeTrailingBackslash('a\\')", "a\\"},
        {"Length(GetRandomFileName)", "12"},
        {"Copy(GetRandomFileName, 9, 1)", "."},
        {"Length(GetGUIDFileName)", "32"},
        {"GetGUIDFileName = GetGUIDFileName", "False"},
        {"GetSharedDocumentsPath + GetSharedPicturesPath + GetSharedMusicPath + GetSharedMoviesPath + "
         "GetSharedCameraPath + GetPublicPath",
         ""},
    });
}

TEST_F(TLibraryFixture, UserFoldersFollowTheXdgVariables) {
    test::TXdgEnvironment xdg;
    const QString home = xdg.Home();
    // The file names each folder relative to $HOME, and the rows expect that variable expanded to
    // the test's home.
    xdg.Tree().CreateFile(QStringLiteral("home/.config/user-dirs.dirs"),
                          "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_MUSIC_DIR=\"$HOME/Tunes\"\n"
                          "XDG_PICTURES_DIR=\"$HOME/Pics\"\nXDG_VIDEOS_DIR=\"$HOME/Films\"\n");
    // GetHomePath is expected to give the config folder and GetCachePath the data folder; the
    // camera has no entry of its own and shares the pictures folder.
    const std::pair<const char*, QString> cases[] = {
        {"GetHomePath", xdg.ConfigHome()},
        {"GetCachePath", xdg.DataHome()},
        {"GetDocumentsPath", home + QStringLiteral("/Docs")},
        {"GetMusicPath", home + QStringLiteral("/Tunes")},
        {"GetPicturesPath", home + QStringLiteral("/Pics")},
        {"GetCameraPath", home + QStringLiteral("/Pics")},
        {"GetMoviesPath", home + QStringLiteral("/Films")},
    };
    // These routines take no arguments, so the bare name is the whole expression.
    for (const auto& [routine, expected] : cases)
        EXPECT_EQ(Eval(QString::fromLatin1(routine)), expected) << routine;
}

TEST_F(TLibraryFixture, TempFilesAreMadeInTheTemporaryFolder) {
    test::TXdgEnvironment xdg;
    const QString tmp = xdg.Tree().Path(QStringLiteral("tmp"));
    QDir().mkpath(tmp);
    xdg.Set("TMPDIR", tmp.toUtf8());
    // GetTempPath follows TMPDIR and adds one trailing slash.
    EXPECT_EQ(Eval(QStringLiteral("GetTempPath")), tmp + u'/');
    // Each call creates a new empty regular file whose name starts with "tmp" inside that folder,
    // and two calls in a row must give different names.
    const QString a = Eval(QStringLiteral("GetTempFileName"));
    const QString b = Eval(QStringLiteral("GetTempFileName"));
    EXPECT_NE(a, b);
    for (const QString& f : {a, b}) {
        EXPECT_TRUE(f.startsWith(tmp + QStringLiteral("/tmp"))) << f.toStdString();
        EXPECT_TRUE(QFileInfo(f).isFile());
        EXPECT_EQ(QFileInfo(f).size(), 0);
    }
    // A temporary folder that is not there: the call fails with the system's message.
    xdg.Set("TMPDIR", (tmp + QStringLiteral("/missing")).toUtf8());
    // The message is the system's text for the missing folder, not one made up by the library.
    EXPECT_EQ(Eval(QStringLiteral("GetTempFileName")), QLatin1String("!No such file or directory"));
}

TEST_F(TLibraryFixture, Strings) {
    // SameText folds only ASCII letters: Ä and ä stay different, and "[" and "{", 32 code points
    // apart just as an upper- and lower-case letter are, are not treated as a case pair. SameStr
    // compares case-sensitively.
    Check({
        {"SameText('ABC', 'abc')", "True"},
        {"SameText('ÄBC', 'äbc')", "False"},
        {"SameText('abc', 'abcd')", "False"},
        {"SameText('[', '{')", "False"},
        {"SameStr('abc', 'abc')", "True"},
        {"SameStr('abc', 'ABC')", "False"},
    });
}

TEST_F(TLibraryFixture, Masks) {
    // Matching ignores ASCII case only; "*.*" also matches a name with no dot; "?" needs exactly
    // one character; "[!...]" negates a set. A name holding "/" is refused as a path, and a
    // malformed set reports the 1-based position where the mask failed.
    Check({
        {"MatchesPattern('*.txt', 'notes.TXT')", "True"},
        {"MatchesPattern('*.*', 'README')", "True"},
        {"MatchesPattern('*.txt', 'notes.txt.bak')", "False"},
        {"MatchesPattern('[a-c]*', 'Beta.doc')", "True"},
        {"MatchesPattern('[!a-c]*', 'beta.doc')", "False"},
        {"MatchesPattern('[!a-c]*', 'delta.doc')", "True"},
        {"MatchesPattern('[xyz]?', 'y1')", "True"},
        {"MatchesPattern('a?c', 'ac')", "False"},
        // A ? after a * adds nothing to it.
        {"MatchesPattern('a*?', 'a')", "True"},
        {"MatchesPattern('ä*', 'Äb')", "False"},
        // On Linux ":" and "\" are name characters; only "/" makes a path.
        {"MatchesPattern('*.txt', 'C:\\notes.txt')", "True"},
        {"MatchesPattern('*.txt', '/tmp/notes.txt')", "!Invalid characters in path"},
        {"MatchesPattern('[abc', 'a')", "!'[abc' is an invalid mask at (5)"},
        {"MatchesPattern('[]', 'a')", "!'[]' is an invalid mask at (2)"},
        {"MatchesPattern('[-a]', 'a')", "!'[-a]' is an invalid mask at (2)"},
        {"MatchesPattern('*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a', 'x')", "False"},
    });
    // Each "*a" pair adds one star; 31 pairs make a 62-character mask whose 31st star sits at
    // position 61, where the error points, while the shorter mask in the table is still evaluated.
    QString many;
    for (int i = 0; i < 31; ++i)
        many += QStringLiteral("*a");
    EXPECT_EQ(Eval(QStringLiteral("MatchesPattern('%1', 'a')").arg(many)),
              QStringLiteral("!'%1' is an invalid mask at (61)").arg(many));
}

// Each test gets its own QTemporaryDir, removed with the fixture, so no test sees another test's
// files.
struct TFileFixture : TLibraryFixture {
    QTemporaryDir Dir;
    QString Path(const char* aName) const { return Dir.path() + u'/' + QString::fromUtf8(aName); }
    QByteArray Bytes(const char* aName) const {
        QFile f(Path(aName));
        // A file that cannot be opened reads as "<missing>", which matches no expected content, so
        // the comparison fails visibly.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void Write(const char* aName, const QByteArray& aBytes) const {
        QFile f(Path(aName));
        // ASSERT_TRUE inside a void helper leaves only Write; the test goes on and then fails on
        // the file's contents.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(aBytes);
    }
    // "%D" in a row stands for the temporary folder, so rows can be written as plain literals.
    QString Call(const QString& aCall) { return Eval(QString(aCall).replace(QStringLiteral("%D"), Dir.path())); }
};

TEST_F(TFileFixture, WritesCarryTheMarkOfTheirEncoding) {
    struct TEncodingCase {
        const char* Encoding;
        QByteArray Bytes;
    };
    // Each row pairs an optional encoding argument, placed after the text, with the exact bytes
    // expected on disk; the empty argument shows the default. 7, 260 and 'x' give the default's
    // bytes and 261 gives EFE_Unicode's, so a number or text in place of a named encoding is
    // accepted without error.
    const TEncodingCase cases[] = {
        {"", QByteArray("\xEF\xBB\xBF" "a\xC3\xA9", 6)},
        {", EFE_None", QByteArray("\xEF\xBB\xBF" "a\xC3\xA9", 6)},
        {", EFE_UTF8", QByteArray("\xEF\xBB\xBF" "a\xC3\xA9", 6)},
        {", 7", QByteArray("\xEF\xBB\xBF" "a\xC3\xA9", 6)},
        {", 260", QByteArray("\xEF\xBB\xBF" "a\xC3\xA9", 6)},
        {", 'x'", QByteArray("\xEF\xBB\xBF" "a\xC3\xA9", 6)},
        {", EFE_Unicode", QByteArray("\xFF\xFE" "a\0\xE9\0", 6)},
        {", 261", QByteArray("\xFF\xFE" "a\0\xE9\0", 6)},
        {", EFE_BigEndianUnicode", QByteArray("\xFE\xFF\0a\0\xE9", 6)},
        {", EFE_ASCII", QByteArray("a?")},
        {", EFE_ANSI", QByteArray("a\xC3\xA9")},
        {", EFE_UTF7", QByteArray("a+AOk-")},
    };
    for (const TEncodingCase& c : cases) {
        SCOPED_TRACE(c.Encoding);
        // ASSERT ends the loop on a failed write, since the byte and read-back checks would mean
        // nothing then.
        ASSERT_EQ(Run(QStringLiteral("WriteAllText('%1/f.txt', 'a' + Chr(233)%2); Result := 1;")
                          .arg(Dir.path(), QLatin1String(c.Encoding))),
                  QLatin1String("1"));
        // Comparing hex strings makes a byte difference readable in the failure message.
        EXPECT_EQ(Bytes("f.txt").toHex().toStdString(), c.Bytes.toHex().toStdString());
        // Read back in the same encoding, the text returns (ASCII loses the é).
        const QString expected = QString::fromLatin1(c.Encoding).contains(QLatin1String("ASCII"))
                                     ? QStringLiteral("a?")
                                     : QStringLiteral("a") + QChar(233);
        EXPECT_EQ(Eval(QStringLiteral("ReadAllText('%1/f.txt'%2)").arg(Dir.path(), QLatin1String(c.Encoding))),
                  expected);
    }
}

TEST_F(TFileFixture, ReadingSkipsOnlyTheMarkOfItsOwnEncoding) {
    Write("u8.txt", "\xEF\xBB\xBF" "ab");
    EXPECT_EQ(Call(QStringLiteral("ReadAllText('%D/u8.txt')")), QLatin1String("ab"));
    // Read as EFE_Unicode, the foreign mark is not skipped; it is decoded along with the text,
    // which comes back 3 characters long.
    EXPECT_EQ(Call(QStringLiteral("Length(ReadAllText('%D/u8.txt', EFE_Unicode))")), QLatin1String("3"));
    Write("le.txt", QByteArray("\xFF\xFE" "a\0", 4));
    EXPECT_EQ(Call(QStringLiteral("ReadAllText('%D/le.txt', EFE_Unicode)")), QLatin1String("a"));
    // Read big-endian, the little-endian mark does not match its own, so it stays, and both 16-bit
    // units come back as 2 characters.
    EXPECT_EQ(Call(QStringLiteral("Length(ReadAllText('%D/le.txt', EFE_BigEndianUnicode))")), QLatin1String("2"));
    Write("u7.txt", "1 +- 2");
    // In UTF-7, "+-" stands for a literal plus sign.
    EXPECT_EQ(Call(QStringLiteral("ReadAllText('%D/u7.txt', EFE_UTF7)")), QLatin1String("1 + 2"));
}

TEST_F(TFileFixture, AppendWritesNoMark) {
    // AppendAllText returns nothing, so Result keeps its empty value.
    ASSERT_EQ(Call(QStringLiteral("AppendAllText('%D/log.txt', 'one')")), QString());
    ASSERT_EQ(Call(QStringLiteral("AppendAllText('%D/log.txt', 'two', EFE_Unicode)")), QString());
    // Neither append adds a mark: "one" stays in single bytes and "two" follows directly as 16-bit
    // little-endian units.
    EXPECT_EQ(Bytes("log.txt"), QByteArray("onet\0w\0o\0", 9));
    Write("log2.txt", "x");
    ASSERT_EQ(Call(QStringLiteral("AppendAllText('%D/log2.txt', 'y')")), QString());
    // Appending to a file made outside the libraries joins the new text to the old.
    EXPECT_EQ(Call(QStringLiteral("ReadAllText('%D/log2.txt')")), QLatin1String("xy"));
}

TEST_F(TFileFixture, TextFileErrors) {
    Write("keep.txt", "old");
    QDir(Dir.path()).mkdir(QStringLiteral("folder"));
    // Empty paths, missing folders and missing files each raise their own message.
    const TCase cases[] = {
        {"WriteAllText('', 'x')", "!Path is empty"},
        {"ReadAllText('')", "!Path is empty"},
        {"WriteAllText('%D/no/such/f.txt', 'x')", "!The specified path was not found"},
        {"ReadAllText('%D/missing.txt')", "!The specified file was not found"},
        {"AppendAllText('%D/no/f.txt', 'x')", "!The specified path was not found"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Call(QString::fromLatin1(c.Expression)).toStdString(), std::string(c.Expected)) << c.Expression;
    // Only regular files are read or written: a pipe without a reader must
    // not hold the script, a device must not take the text.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe")).constData(), 0600), 0);
    // Every pairing of name and routine must fail with a message that starts with "Cannot ".
    for (const QString& name : {Path("pipe"), QStringLiteral("/dev/null")})
        for (const char* call : {"AppendAllText('%1', 'x')", "WriteAllText('%1', 'x')", "ReadAllText('%1')"}) {
            const QString result = Eval(QString::fromLatin1(call).arg(name));
            EXPECT_TRUE(result.startsWith(QLatin1String("!Cannot "))) << call << " " << name.toStdString() << ": "
                                                                     << result.toStdString();
        }
    // The append message names the file and gives the reason in full.
    EXPECT_EQ(Call(QStringLiteral("AppendAllText('%D/pipe', 'x')")),
              QStringLiteral("!Cannot open file \"%1\". It is not a regular file").arg(Path("pipe")));
    // The pipe is removed so that the folder listing below sees only keep.txt.
    ASSERT_TRUE(QFile::remove(Path("pipe")));
    // A name that is a folder cannot be written; nothing is left behind.
    EXPECT_TRUE(Call(QStringLiteral("WriteAllText('%D/folder', 'x')")).startsWith(QLatin1String("!Cannot create file")));
    // QDir::Hidden is included so that a hidden file left by the failed write would also show.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("keep.txt")});
}

TEST_F(TFileFixture, AFailedWriteKeepsTheOldFile) {
    Write("keep.txt", "old");
    {
        // Writes beyond a few bytes fail, as on a full disk.
        test::TFileSizeLimit limit(16);
        // The 100 characters go past the 16-byte limit.
        EXPECT_TRUE(Call(QStringLiteral("WriteAllText('%D/keep.txt', '%1')").arg(QString(100, u'x')))
                        .startsWith(QLatin1String("!Cannot create file")));
    }
    // The old bytes survive the failed write untouched.
    EXPECT_EQ(Bytes("keep.txt"), QByteArray("old"));
    // No partial or extra file is left beside the original.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("keep.txt")});
}

TEST_F(TFileFixture, FilesAndFolders) {
    Write("a.txt", "a");
    ASSERT_TRUE(QFile::link(Path("a.txt"), Path("link")));
    ASSERT_TRUE(QFile::link(Path("gone"), Path("dangling")));
    QDir(Dir.path()).mkdir(QStringLiteral("sub"));
    ASSERT_TRUE(QFile::link(Path("sub"), Path("sublink")));
    // The rows run in order on one folder and depend on each other. FileExists follows links and
    // is false for a folder or a dangling link; CreateDir makes one level only; ForceDirectories
    // makes the whole chain, fails under a file and raises an error on an empty path; RemoveDir
    // removes only an empty folder; a second DeleteFile of the same file reports False.
    const TCase cases[] = {
        {"FileExists('%D/a.txt')", "True"},
        {"FileExists('%D/link')", "True"},
        {"FileExists('%D/dangling')", "False"},
        {"FileExists('%D/sub')", "False"},
        {"DirectoryExists('%D/sub')", "True"},
        {"DirectoryExists('%D/sublink')", "True"},
        {"DirectoryExists('%D/a.txt')", "False"},
        {"CreateDir('%D/new')", "True"},
        {"CreateDir('%D/x/y')", "False"},
        {"ForceDirectories('%D/x/y/z/')", "True"},
        {"DirectoryExists('%D/x/y/z')", "True"},
        {"ForceDirectories('%D/a.txt/q')", "False"},
        {"ForceDirectories('')", "!Unable to create directory"},
        {"RemoveDir('%D/x')", "False"},
        {"RemoveDir('%D/x/y/z')", "True"},
        // A link goes, never what it points at; a folder is no file to delete.
        {"DeleteFile('%D/sublink')", "True"},
        {"DirectoryExists('%D/sub')", "True"},
        {"DeleteFile('%D/sub')", "False"},
        {"DeleteFile('%D/link')", "True"},
        {"FileExists('%D/a.txt')", "True"},
        {"DeleteFile('%D/a.txt')", "True"},
        {"DeleteFile('%D/a.txt')", "False"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Call(QString::fromLatin1(c.Expression)).toStdString(), std::string(c.Expected)) << c.Expression;
}

TEST_F(TFileFixture, RegularExpressionsOnNamesAndContents) {
    Write("mixed.txt", "Hello\nWorld");
    // This file holds "xHi" as 16-bit little-endian units with no mark.
    Write("utf16.txt", QByteArray("x\0H\0i\0", 6));
    // Matching is case-insensitive unless the fourth argument is True, and the third argument asks
    // for a deep search; an invalid pattern or a missing file gives False rather than an error.
    const TCase cases[] = {
        {"RegExFilename('^readme', 'README.TXT')", "True"},
        {"RegExFilename('^readme', 'my readme')", "False"},
        {"RegExFilename('(', 'a')", "False"},
        {"RegExContents('hello', '%D/mixed.txt')", "True"},
        {"RegExContents('hello', '%D/mixed.txt', False, True)", "False"},
        {"RegExContents('Hello', '%D/mixed.txt', False, True)", "True"},
        // Without a mark the UTF-16 text is found only by a deep search.
        {"RegExContents('Hi', '%D/utf16.txt')", "False"},
        {"RegExContents('Hi', '%D/utf16.txt', True)", "True"},
        {"RegExContents('hi', '%D/utf16.txt', True, True)", "False"},
        {"RegExContents('(', '%D/mixed.txt')", "False"},
        {"RegExContents('x', '%D/missing.txt')", "False"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Call(QString::fromLatin1(c.Expression)).toStdString(), std::string(c.Expected)) << c.Expression;
}

// A stop asked while a file's contents are searched ends the script: a
// search cut short is no "no match" for the script to act on.
TEST_F(TFileFixture, AStopDuringAContentSearchEndsTheScript) {
    // The file never contains "b", so a search that ran to its end would return False and print
    // "no match".
    Write("big.txt", QByteArray(8 * 1024 * 1024, 'a'));
    QStringList printed;
    Engine.OnPrint = [&](const QString& aLine) { printed << aLine; };
    int polls = 0;
    // The first question comes as the call begins; the stop, during the search.
    Engine.OnPoll = [&] { return ++polls >= 2; };
    ASSERT_TRUE(Compile(QStringLiteral("procedure __Test__;\nbegin\n  if not RegExContents('b', '%1') then\n"
                                       "    WriteLn('no match');\n  WriteLn('carried on');\nend;")
                            .arg(Path("big.txt"))));
    const TScriptRunResult r = Engine.ExecuteSubroutine(QStringLiteral("__Test__"), {}, false);
    // The run must end not OK and marked as stopped, with the error on row 3, the "if" line
    // holding the call, and with neither line printed.
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Stopped);
    EXPECT_EQ(r.Error.Row, 3);
    EXPECT_TRUE(printed.isEmpty()) << printed.join(u',').toStdString();
}

TEST_F(TLibraryFixture, SearchSettingsAreReadLiveWithTheirIndexAndCountRules) {
    Settings.SearchPath = {QStringLiteral("/a/"), QStringLiteral("/b/")};
    Settings.FilenameFilters.AddStrings({QStringLiteral("*.txt"), QStringLiteral("*.doc")});
    Settings.TotalExtInc.AddStrings({QStringLiteral("pas")});
    Settings.RegExDrives = QStringLiteral("CD");
    Settings.HaveMaxSize = true;
    Settings.MaxSizeBytes = 1048576;
    Settings.HashType = EHT_SHA2;
    Settings.SearchString = QStringLiteral("needle");
    // Indexes start at 0, and any index out of range, negative or equal to the count, gives empty
    // text. With no minimum set, SS_MinSize reports the smallest 64-bit value and the unset
    // minimum date is day 29221, in 1980; EHT_SHA2 shows as 2. Text given as an index raises a
    // conversion error.
    Check({
        {"SS_SearchPaths", "2"},
        {"SS_SearchPath(1)", "/b/"},
        {"SS_SearchPath(-1)", ""},
        {"SS_SearchPath(SS_SearchPaths)", ""},
        {"SS_FilenameFilters", "2"},
        {"SS_FilenameFilter(1)", "*.doc"},
        {"SS_FilenameFilter(2)", ""},
        {"SS_PathFilters", "0"},
        {"SS_PathFilter(0)", ""},
        {"SS_IncludeExtensions", "1"},
        {"SS_IncludeExtension(0)", "pas"},
        {"SS_ExcludeExtensions", "0"},
        {"SS_ExcludeExtension(0)", ""},
        // The drives show only while the paths are expressions.
        {"SS_RegExDrives", ""},
        {"SS_MinSize", "-9223372036854775808"},
        {"SS_MinSize = MinInt64", "True"},
        {"SS_MaxSize", "1048576"},
        {"SS_HaveMinSize", "False"},
        {"SS_HaveMaxSize", "True"},
        {"SS_MinModDate", "29221"},
        {"SS_HaveMinModDate", "False"},
        {"YearOf(SS_MinModDate)", "1980"},
        {"SS_HashType", "2"},
        {"SS_AttrsChoice", "0"},
        {"SS_SearchString", "needle"},
        {"SS_SearchStringIsRegEx", "False"},
        {"SS_SearchPath('x')", "!'x' is not a valid integer value"},
    });
    // Nothing is copied: a change of the record shows at the next call.
    Settings.SearchPathIsRegEx = true;
    Settings.SearchPath.clear();
    // With the paths made expressions and then emptied, the next call shows drives "CD" and zero
    // paths.
    EXPECT_EQ(Eval(QStringLiteral("SS_RegExDrives + IntToStr(SS_SearchPaths)")), QLatin1String("CD0"));
}

TEST_F(TLibraryFixture, AbortSearchRaisesTheFlagUntilTheNextSearch) {
    // AbortSearch only raises the flag and does not end the script, so "after" is still printed.
    ASSERT_TRUE(Compile(QStringLiteral("procedure __Test__; begin AbortSearch; WriteLn('after'); end;")));
    QStringList printed;
    Engine.OnPrint = [&](const QString& l) { printed << l; };
    EXPECT_FALSE(Details.Aborted());
    EXPECT_TRUE(Engine.ExecuteSubroutine(QStringLiteral("__Test__")).Ok);
    EXPECT_TRUE(Details.Aborted());
    EXPECT_EQ(printed, QStringList{QStringLiteral("after")});
    // Prepare lowers the flag before the next search.
    Details.Prepare();
    EXPECT_FALSE(Details.Aborted());
    // Running again raises the flag once more, so the check after the new compile shows that the
    // compile lowered it.
    EXPECT_TRUE(Engine.ExecuteSubroutine(QStringLiteral("__Test__")).Ok);
    // A new compile clears it too.
    ASSERT_TRUE(Compile(QStringLiteral("procedure __Test__; begin end;")));
    EXPECT_FALSE(Details.Aborted());
}

} // namespace
