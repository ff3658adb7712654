/*
 * Checks TScriptDetails, which compiles the memo's lines through an engine and records which
 * search entry points the script defines, a sorted table of its routines, an abort flag and the
 * constants offered for completion. The fixture joins one engine and one memo to a TScriptDetails
 * and counts compile errors. Compile loads a text into the memo and compiles it, and Flags turns
 * the seven Has answers into a string of digits. The tests check that an entry point needs the
 * right kind and number of parameters, that a failed compile clears everything, and when the abort
 * flag is reset.
 */
#include <gtest/gtest.h>

#include "scripting/ScrMemo.h"
#include "scripting/ScriptConstants.h"
#include "scripting/ScriptDefaults.h"
#include "scripting/ScriptDetails.h"
#include "scripting/engine/ScriptEngine.h"

using namespace trawlex;

namespace {

struct TDetailsFixture : testing::Test {
    TScriptEngine Engine;
    TScrMemo Memo;
    // Declared after Engine and Memo, so both members already exist when their addresses are taken
    // here.
    TScriptDetails Details{&Engine, &Memo};
    int CompileErrors = 0;

    TDetailsFixture() {
        // Counts compile errors, so a test can tell that a failed compile was reported only once.
        Engine.OnCompileError = [this](const TScriptErrorInfo&) { ++CompileErrors; };
    }
    bool Compile(const QString& aSource) {
        // The memo's lines are the source that Details.Compile reads.
        Memo.SetLines(aSource.split(u'\n'));
        return Details.Compile();
    }
    // The seven flags as a text, in the order Include, DoPostFiltering,
    // PostInclude, PostIncludeEx, SearchBegin, SearchEnd, __Test__.
    QString Flags() const {
        QString f;
        for (bool b : {Details.HasInclude(), Details.HasDoPostFiltering(), Details.HasPostInclude(),
                       Details.HasPostIncludeEx(), Details.HasSearchBegin(), Details.HasSearchEnd(),
                       Details.HasTestProcedure()})
            f += b ? u'1' : u'0';
        return f;
    }
};

struct TEntryCase {
    const char* Source;
    const char* Flags;
};

// Include and PostInclude count only with exactly these ten parameters; the nine-parameter Include
// below is not an entry point.
const QString TenParams = QStringLiteral("(a, b, c, d, e, f, g, h, i, j)");

TEST_F(TDetailsFixture, EntryPointsNeedTheirKindAndParameterCount) {
    // Names match without regard to case. Include, DoPostFiltering, PostInclude and PostIncludeEx
    // must be functions, and SearchBegin and SearchEnd procedures. PostIncludeEx takes one
    // parameter, with or without var, SearchBegin two, and DoPostFiltering and SearchEnd none.
    // __Test__ counts as either kind with any parameters. A declared result type is not required.
    const TEntryCase cases[] = {
        {"function Include%1; begin Result := True; end;", "1000000"},
        {"function INCLUDE%1; begin end;", "1000000"},
        {"procedure Include%1; begin end;", "0000000"},
        {"function Include(a, b, c, d, e, f, g, h, i); begin end;", "0000000"},
        {"function DoPostFiltering; begin end;", "0100000"},
        {"function DoPostFiltering(a); begin end;", "0000000"},
        {"procedure DoPostFiltering; begin end;", "0000000"},
        {"function PostInclude%1: Boolean; begin end;", "0010000"},
        {"function PostIncludeEx(var L); begin end;", "0001000"},
        {"function PostIncludeEx(L); begin end;", "0001000"},
        {"procedure PostIncludeEx(var L); begin end;", "0000000"},
        {"procedure SearchBegin(p: string; w: Boolean); begin end;", "0000100"},
        {"function SearchBegin(p, w); begin end;", "0000000"},
        {"procedure SearchEnd; begin end;", "0000010"},
        {"procedure SearchEnd(x); begin end;", "0000000"},
        {"procedure __Test__; begin end;", "0000001"},
        {"function __test__(a, b, c): Integer; begin end;", "0000001"},
        {"var x: Integer;", "0000000"},
    };
    for (const TEntryCase& c : cases) {
        SCOPED_TRACE(c.Source);
        // %1 becomes the ten parameters. Each case sets exactly its own flag, so a compile keeps
        // no flags from the case before it.
        ASSERT_TRUE(Compile(QString::fromLatin1(c.Source).replace(QStringLiteral("%1"), TenParams)));
        EXPECT_EQ(Flags(), QLatin1String(c.Flags));
    }
}

TEST_F(TDetailsFixture, RoutineTableCodesAndRecompiling) {
    const QString source = QStringLiteral("function Include%1; begin end;\n"
                                          "procedure Helper(x, y); begin end;\n"
                                          "function NoArgs; begin end;")
                               .arg(TenParams);
    // Two rounds show that recompiling rebuilds the routine table instead of adding to it, and
    // that Compile clears an abort flag set before it.
    for (int round = 0; round < 2; ++round) {
        Details.SetAborted();
        ASSERT_TRUE(Compile(source));
        EXPECT_FALSE(Details.Aborted());
        // Routines are sorted by name. Each object is the parameter count, plus 1000 for a
        // function: Helper, a procedure of two, gives 2; Include, a function of ten, gives 1010;
        // NoArgs gives 1000.
        const TStringList& procs = *Details.Procs();
        ASSERT_EQ(procs.Count(), 3);
        EXPECT_EQ(procs[0], QStringLiteral("Helper"));
        EXPECT_EQ(procs.Objects(0), 2);
        EXPECT_EQ(procs[1], QStringLiteral("Include"));
        EXPECT_EQ(procs.Objects(1), 1010);
        EXPECT_EQ(procs[2], QStringLiteral("NoArgs"));
        EXPECT_EQ(procs.Objects(2), 1000);
        EXPECT_EQ(Flags(), QStringLiteral("1000000"));
    }
}

TEST_F(TDetailsFixture, AFailedCompileLeavesNothingCompiled) {
    ASSERT_TRUE(Compile(QStringLiteral("procedure SearchEnd; begin end;")));
    EXPECT_TRUE(Details.Compiled());
    // x is not declared, so this compile fails, and the flags and the routine table from the
    // earlier good compile are cleared.
    EXPECT_FALSE(Compile(QStringLiteral("procedure SearchEnd; begin x := 1; end;")));
    EXPECT_EQ(CompileErrors, 1);
    EXPECT_FALSE(Details.Compiled());
    EXPECT_EQ(Flags(), QStringLiteral("0000000"));
    EXPECT_EQ(Details.Procs()->Count(), 0);
}

TEST(ScriptDetails, WithoutAnEngineNothingCompiles) {
    TScrMemo memo;
    TScriptDetails details(nullptr, &memo);
    // Without an engine, Compile fails, but Procs still gives an empty table rather than null.
    EXPECT_FALSE(details.Compile());
    ASSERT_NE(details.Procs(), nullptr);
    EXPECT_EQ(details.Procs()->Count(), 0);
    EXPECT_FALSE(details.Compiled());
    details.SetupEditor(); // no engine: nothing to register, no crash
}

TEST_F(TDetailsFixture, DefaultScriptOffersTheSixSearchEntryPoints) {
    QStringList lines;
    // The default script must compile with all six search entry points, but not __Test__.
    TScriptDefaults::DefaultScript(lines);
    ASSERT_EQ(lines.size(), 113);
    EXPECT_EQ(lines[23], QStringLiteral("  // --- Add filter code here ---"));
    // Worded for Linux: no Windows search, no drive letters.
    EXPECT_EQ(lines[9],
              QStringLiteral(
                  "// DOSfname = DOS (8.3) filename, only from an NTFS volume read directly (else empty)"));
    EXPECT_EQ(lines[92], QStringLiteral("// SearchPath = The folder being searched, e.g. /home/"));
    EXPECT_EQ(lines[93],
              QStringLiteral(
                  "// IsSlowSearch = TRUE if the folders are walked instead of reading the volume directly"));
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains(QStringLiteral("Windows"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("C:\\"))) << line.toStdString();
    }
    // Fourteen lines from index 65 repeat the fourteen from index 7 word for word.
    EXPECT_EQ(lines.mid(65, 14), lines.mid(7, 14));
    Memo.SetLines(lines);
    ASSERT_TRUE(Details.Compile());
    EXPECT_EQ(Flags(), QStringLiteral("1111110"));
}

TEST_F(TDetailsFixture, AbortSearchRaisesTheFlagUntilPrepareOrCompile) {
    // AbortSearch raises the flag without ending the routine, which is why 'after' is still
    // printed.
    ASSERT_TRUE(Compile(QStringLiteral("procedure SearchEnd; begin AbortSearch; WriteLn('after'); end;")));
    QStringList printed;
    Engine.OnPrint = [&](const QString& aLine) { printed << aLine; };
    ASSERT_TRUE(Engine.ExecuteSubroutine(QStringLiteral("SearchEnd")).Ok);
    EXPECT_TRUE(Details.Aborted());
    EXPECT_EQ(printed, QStringList{QStringLiteral("after")});
    // Prepare lowers the flag. Running SearchEnd again raises it, and Compile lowers it once more.
    Details.Prepare();
    EXPECT_FALSE(Details.Aborted());
    ASSERT_TRUE(Engine.ExecuteSubroutine(QStringLiteral("SearchEnd")).Ok);
    ASSERT_TRUE(Details.Compile());
    EXPECT_FALSE(Details.Aborted());
}

TEST_F(TDetailsFixture, ConstantsKeepTheirFullRangeAndFillTheWordList) {
    // INVALID_FILE_ATTRIBUTES equals 4294967295 but not -1, so it keeps its unsigned 32-bit value
    // rather than wrapping. The 64-bit limits print in full.
    ASSERT_TRUE(Compile(QStringLiteral(
        "procedure __Test__;\n"
        "begin\n"
        "  WriteLn(INVALID_FILE_ATTRIBUTES = 4294967295, ' ', INVALID_FILE_ATTRIBUTES = -1);\n"
        "  WriteLn(LessThanValue = -1, ' ', MinInt64, ' ', MaxInt64, ' ', MinInt);\n"
        "  WriteLn((FILE_ATTRIBUTE_HIDDEN or FILE_ATTRIBUTE_DIRECTORY) and FILE_ATTRIBUTE_DIRECTORY);\n"
        "  WriteLn(EFLT_JustFilenames, ' ', EHT_SHA2, ' ', EAttrs_NotExact, ' ', EFE_BigEndianUnicode);\n"
        "end;")));
    QStringList printed;
    Engine.OnPrint = [&](const QString& aLine) { printed << aLine; };
    ASSERT_TRUE(Engine.ExecuteSubroutine(QStringLiteral("__Test__")).Ok);
    EXPECT_EQ(printed,
              (QStringList{QStringLiteral("True False"),
                           QStringLiteral("True -9223372036854775808 9223372036854775807 -2147483648"),
                           QStringLiteral("16"), QStringLiteral("2 2 6 6")}));
    // Constants are read-only.
    EXPECT_FALSE(Compile(QStringLiteral("procedure X; begin MaxInt := 1; end;")));

    const QStringList& words = Memo.AutoCompletion();
    // Two compiles so far: the 45 names are in the list once.
    ASSERT_EQ(words.size(), 45);
    EXPECT_EQ(words[0], QStringLiteral("FILE_ATTRIBUTE_READONLY"));
    EXPECT_EQ(words[18], QStringLiteral("GreaterThanValue"));
    EXPECT_EQ(words[19], QStringLiteral("EFLT_None"));
    EXPECT_EQ(words[25], QStringLiteral("MaxInt"));
    EXPECT_EQ(words[31], QStringLiteral("EAttrs_DoNotCare"));
    EXPECT_EQ(words[44], QStringLiteral("EFE_BigEndianUnicode"));
}

// Either argument may be null: the words go after those already in the list (1 + 45 = 46), and the
// engine finds a constant without regard to case.
TEST(ScriptConstants, EitherArgumentMayBeMissing) {
    QStringList words{QStringLiteral("kept")};
    TScriptConstants::AddConstants(nullptr, &words);
    EXPECT_EQ(words.size(), 46);
    EXPECT_EQ(words[0], QStringLiteral("kept"));
    TScriptEngine engine;
    TScriptConstants::AddConstants(&engine, nullptr);
    ASSERT_NE(engine.FindConstant(QStringLiteral("efe_utf8")), nullptr);
    EXPECT_EQ(engine.FindConstant(QStringLiteral("EFE_UTF8"))->AsInt(), 4);
}

} // namespace
