/*
 * Exercises TDriveScriptRunners, which calls the search entry points (SearchBegin, Include,
 * PostInclude, DoPostFiltering, PostIncludeEx, SearchEnd) of a script compiled through
 * TScriptDetails into a TScriptEngine. The fixture wires the engine's print and run-time error
 * callbacks into lists so tests can check what each call printed and reported. Each test compiles
 * first, which also runs ExecutePrepare to reset per-search state. Answers then runs the search
 * sequence in order, with begin first and end last, and encodes each runner's answer as one
 * letter.
 */
#include <gtest/gtest.h>

#include "platform/FileTimes.h"
#include "scripting/DriveScriptRunners.h"
#include "scripting/ScrMemo.h"
#include "scripting/ScriptClasses.h"
#include "scripting/ScriptDetails.h"
#include "scripting/engine/ScriptEngine.h"

using namespace trawlex;

namespace {

// Substituted for %1 in the sources below, so Include and PostInclude take the full ten-parameter
// list.
const QString TenParams =
    QStringLiteral("(fname, DOSfname, fsize, fattrs, fcreate, faccess, fmod, fstreams, fhash, fver)");

// Members initialise in declaration order, so Engine and Memo must stay above Details, and Details
// above Runners, which holds it.
struct TRunnersFixture : testing::Test {
    TScriptEngine Engine;
    TScrMemo Memo;
    TScriptDetails Details{&Engine, &Memo};
    bool Ticked = true;
    // The lambda reads Ticked on every call, so a test can switch the runners off and on without
    // rebuilding them.
    TDriveScriptRunners Runners{Details, [this] { return Ticked; }};
    QStringList Printed;
    std::vector<TScriptErrorInfo> Reported;
    TTreeData Item;

    TRunnersFixture() {
        Engine.OnPrint = [this](const QString& aLine) { Printed << aLine; };
        Engine.OnRuntimeError = [this](const TScriptErrorInfo& aError) { Reported.push_back(aError); };
        Item.Filename = QStringLiteral("/data/report.txt");
        Item.CachedSize = 1234;
        Item.Attr = 0x20;
        Item.Streams = 1;
        Item.Hash = QStringLiteral("abc");
    }
    // An ASSERT in a void helper returns only from this helper, so a failed compile does not stop
    // the calling test. ExecutePrepare follows so that failure counts and the abort flag start
    // fresh.
    void Compile(const QString& aSource) {
        Memo.SetLines(aSource.split(u'\n'));
        ASSERT_TRUE(Details.Compile());
        Runners.ExecutePrepare();
    }
    // Every runner's answer, in a fixed order, as one text.
    QString Answers() {
        // Five characters: Include, PostInclude, DoPostFiltering and PostIncludeEx as T or F, then
        // L if a list came back, else a dash.
        QString a;
        Runners.ExecuteBeginScript(QStringLiteral("/data/"), true);
        a += Runners.ExecuteIncludeScript(&Item) ? u'T' : u'F';
        a += Runners.ExecutePostIncludeScript(&Item) ? u'T' : u'F';
        a += Runners.ExecuteDoPostFiltering() ? u'T' : u'F';
        std::shared_ptr<TScriptFileList> list;
        // Starts null and stays null unless the runner hands back a list.
        a += Runners.ExecutePostIncludeEx(list) ? u'T' : u'F';
        a += list ? u'L' : u'-';
        Runners.ExecuteEndScript();
        return a;
    }
};

// Every entry point answers False (or drops the item) and prints its call.
const QString Answering =
    QStringLiteral("procedure SearchBegin(p, w); begin WriteLn('begin ', p, ' ', w); end;\n"
                   "function Include%1; begin WriteLn('include ', fname); Result := False; end;\n"
                   "function PostInclude%1; begin WriteLn('post ', fsize); Result := 0; end;\n"
                   "function DoPostFiltering; begin WriteLn('do'); Result := 'true'; end;\n"
                   "function PostIncludeEx(var L); begin L := TFileList.Create(EFLT_FullPath); L.Add('x'); "
                   "Result := True; end;\n"
                   "procedure SearchEnd; begin WriteLn('end'); end;\n");

TEST_F(TRunnersFixture, ScriptThatAnswers) {
    Compile(Answering.arg(TenParams));
    // Include gives False (F), PostInclude's 0 converts to false (F), the string 'true' converts
    // to true (T), PostIncludeEx gives True (T) with a list (L). The flag w prints as True.
    EXPECT_EQ(Answers(), QStringLiteral("FFTTL"));
    EXPECT_EQ(Printed,
              (QStringList{QStringLiteral("begin /data/ True"), QStringLiteral("include /data/report.txt"),
                           QStringLiteral("post 1234"), QStringLiteral("do"), QStringLiteral("end")}));
}

TEST_F(TRunnersFixture, NotRunWhenUntickedClearedOrWithoutEntryPoints) {
    Compile(Answering.arg(TenParams));
    Ticked = false;
    // "TTFF-" is the not-run default: items pass Include and PostInclude, while post filtering and
    // PostIncludeEx decline and give no list.
    EXPECT_EQ(Answers(), QStringLiteral("TTFF-"));
    Ticked = true;
    // Drops the compiled program, so the entry points are gone even though the runners stay
    // ticked.
    Engine.Clear();
    EXPECT_EQ(Answers(), QStringLiteral("TTFF-"));
    Compile(QStringLiteral("procedure Other; begin WriteLn('never'); end;"));
    EXPECT_EQ(Answers(), QStringLiteral("TTFF-"));
    EXPECT_TRUE(Printed.isEmpty());
    // A nil item passes without calling the script.
    Compile(Answering.arg(TenParams));
    EXPECT_TRUE(Runners.ExecuteIncludeScript(nullptr));
    EXPECT_TRUE(Runners.ExecutePostIncludeScript(nullptr));
    EXPECT_TRUE(Printed.isEmpty());
}

// Every failing entry point falls back to the same defaults as an unrun script.
TEST_F(TRunnersFixture, FailingEntryPointsGiveTheirExceptionAnswers) {
    Compile(QStringLiteral("procedure SearchBegin(p, w); begin raise Exception.Create('b'); end;\n"
                           "function Include%1; begin Result := 1 div 0; end;\n"
                           "function PostInclude%1; begin Result := 'maybe'; end;\n"
                           "function DoPostFiltering; begin Result := TFileList.Create(0); end;\n"
                           "function PostIncludeEx(var L); begin L := TFileList.Create(1); Result := True; "
                           "raise Exception.Create('late'); end;\n"
                           "procedure SearchEnd; begin raise Exception.Create('e'); end;\n")
                .arg(TenParams));
    EXPECT_EQ(Answers(), QStringLiteral("TTFF-"));
    // A result that does not convert is no run-time error of the script.
    ASSERT_EQ(Reported.size(), 4u);
    EXPECT_EQ(Reported[0].Message, QStringLiteral("b"));
    EXPECT_EQ(Reported[1].Message, QStringLiteral("Division by zero"));
    // Row 2 is the Include line, since SearchBegin occupies row 1 of the source.
    EXPECT_EQ(Reported[1].Row, 2);
    // PostIncludeEx raised after setting L and Result, yet the answer was F with no list.
    EXPECT_EQ(Reported[2].Message, QStringLiteral("late"));
    EXPECT_EQ(Reported[3].Message, QStringLiteral("e"));
}

TEST_F(TRunnersFixture, OnlyTheFirstFailureOfEachEntryPointIsReported) {
    Compile(
        QStringLiteral(
            "function Include%1; begin if fsize > 10 then Result := fsize div 0 else Result := True; end;")
            .arg(TenParams));
    // fsize is 1234, which is greater than 10, so every call divides by zero and falls back to
    // True.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(Runners.ExecuteIncludeScript(&Item));
    EXPECT_EQ(Reported.size(), 1u);
    EXPECT_EQ(Runners.Failures(TDriveScriptRunners::epInclude), 5);
    // Five failures, one shown, leaves 4 counted in the note.
    EXPECT_EQ(Runners.ScriptFailureNote(), QStringLiteral("script errors not shown: 4 in Include"));
    // The next search reports again.
    Runners.ExecutePrepare();
    EXPECT_TRUE(Runners.ScriptFailureNote().isEmpty());
    EXPECT_TRUE(Runners.ExecuteIncludeScript(&Item));
    EXPECT_EQ(Reported.size(), 2u);
}

TEST_F(TRunnersFixture, PostIncludeExHandsBackOnlyALiveList) {
    struct TCase {
        const char* Body;
        bool Answer;
        int Count; // -1: no list
        TFileListType Type = EFLT_None;
    };
    // Count -1 means no list is expected. A missing Result gives false and no list. A freed list,
    // a number or a non-list object in L also give no list, even when Result is true.
    const TCase cases[] = {
        {"Result := True;", true, -1},
        {"L := TFileList.Create(EFLT_JustFilenames); L.Add('a'); L.Add('B'); Result := True;", true, 2,
         EFLT_JustFilenames},
        {"L := TFileList.Create(EFLT_FullPath); L.Add('/x/b'); Result := 1;", true, 1, EFLT_FullPath},
        {"L := TFileList.Create(EFLT_None); Result := 'True';", true, 0, EFLT_None},
        {"L := TFileList.Create(EFLT_FullPath); L.Add('a');", false, -1},
        {"L := TFileList.Create(EFLT_FullPath); L.Free; Result := True;", true, -1},
        {"L := 42; Result := True;", true, -1},
        {"L := Exception.Create('x'); Result := True;", true, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Body);
        Compile(QStringLiteral("function PostIncludeEx(var L); begin %1 end;").arg(QLatin1String(c.Body)));
        std::shared_ptr<TScriptFileList> list;
        EXPECT_EQ(Runners.ExecutePostIncludeEx(list), c.Answer);
        if (c.Count < 0) {
            EXPECT_EQ(list, nullptr);
        } else {
            ASSERT_NE(list, nullptr);
            // The list outlives the script's own references and a new compile.
            Compile(QStringLiteral("procedure SearchEnd; begin end;"));
            EXPECT_EQ(list->Count(), c.Count);
            EXPECT_EQ(list->ListType(), c.Type);
            // Exists gives the index or -1. 'B' is the second name added, at index 1.
            EXPECT_EQ(list->Exists(QStringLiteral("B")), c.Type == EFLT_JustFilenames ? 1 : -1);
            // '/X/B' finds '/x/b' at index 0, so full-path lookups ignore case.
            EXPECT_EQ(list->Exists(QStringLiteral("/X/B")), c.Type == EFLT_FullPath ? 0 : -1);
        }
    }
}

TEST_F(TRunnersFixture, ItemValuesReachTheScript) {
    Item.DOSFilename = QStringLiteral("REPORT~1.TXT");
    // Printed as the unsigned decimal 2147483681, not as a negative number.
    Item.Attr = 0x80000021u;
    Item.TimeLastWrite = FileTimeFromUnix(1700000000, 0);
    Item.Version = QStringLiteral("1.2.3.4");
    // fsize + 1 prints 1235. The unset creation and access times print as 1899-12-31 00:00:00.
    Compile(QStringLiteral(
                "function Include%1;\nbegin\n"
                "  WriteLn(DOSfname, '|', fsize + 1, '|', fattrs, '|', fstreams, '|', fhash, '|', fver);\n"
                "  WriteLn(fcreate, '|', faccess, '|', fmod > 45000);\n"
                "  Result := fattrs and FILE_ATTRIBUTE_ARCHIVE <> 0;\n"
                "end;")
                .arg(TenParams));
    EXPECT_TRUE(Runners.ExecuteIncludeScript(&Item));
    EXPECT_EQ(Printed, (QStringList{QStringLiteral("REPORT~1.TXT|1235|2147483681|1|abc|1.2.3.4"),
                                    QStringLiteral("1899-12-31 00:00:00|1899-12-31 00:00:00|True")}));
}

TEST_F(TRunnersFixture, AbortFlagLastsUntilTheNextSearch) {
    // AbortSearch called inside SearchBegin sets a flag on the runners that only ExecutePrepare
    // clears.
    Compile(QStringLiteral("procedure SearchBegin(p, w); begin AbortSearch; end;"));
    EXPECT_FALSE(Runners.ScriptAborted());
    Runners.ExecuteBeginScript(QStringLiteral("/"), true);
    EXPECT_TRUE(Runners.ScriptAborted());
    Runners.ExecutePrepare();
    EXPECT_FALSE(Runners.ScriptAborted());
}

} // namespace
