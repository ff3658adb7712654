// A real search over a small tree with a compiled script taking part, the
// script held by a script session as a driver holds it.
#include <gtest/gtest.h>

#include "scripting/DriveScriptRunners.h"
#include "scripting/ScrMemo.h"
#include "scripting/ScriptDefaults.h"
#include "scripting/ScriptSession.h"
#include "scripting/engine/ScriptEngine.h"
#include "search/SearchFakes.h"
#include "search/SearchSession.h"

using namespace trawlex;
using namespace trawlex::test;

namespace {

// Fixture wiring a script session into a search session as a driver does: the session's runners
// are handed to the search, and the editor's tick state is read from Ticked, so a test can switch
// the script off without recompiling it.
class ScriptSearch : public testing::Test {
protected:
    ScriptSearch() {
        // The lambda reads Ticked when it is called, so changing Ticked between runs changes
        // whether the compiled script takes part in the next run.
        Scripts.AttachEditor(&Memo, [this] { return Ticked; });
        Session.SetScriptRunners(&Scripts.Runners());
        Settings.SearchPath = QStringList{Tree.Root()};
        Settings.IgnoreFolders = true;
        // Five files, two of them .log and three under sub; the row counts and names the tests
        // expect rest on this set.
        for (const char* name : {"a.txt", "b.log", "sub/c.txt", "sub/d.log", "sub/e.dat"})
            Tree.CreateFile(QString::fromLatin1(name), "data");
        // Collects each WriteLn line so a test can check what SearchBegin, Include or SearchEnd
        // printed.
        Engine.OnPrint = [this](const QString& aLine) { Printed << aLine; };
    }
    void Compile(const QString& aSource) {
        Memo.SetLines(aSource.split(u'\n'));
        ASSERT_TRUE(Scripts.Compile());
    }
    // The root prefix is cut off and the names sorted, so the comparison does not depend on the
    // order the search adds rows.
    QStringList RowNames() const {
        QStringList names;
        for (int i = 0; i < List.RowCount(); ++i)
            names << List.RowData(i)->Filename.mid(Tree.Root().size());
        names.sort();
        return names;
    }

    TTempTree Tree;
    TSearchSettings Settings;
    TScriptSession Scripts{&Settings};
    TRunMessages Messages;
    TSearchSession Session{Settings, std::make_unique<TFakeProgressSink>(), Messages};
    TResultRows& List = Session.Rows();
    TSearchRun& Run = Session.Run();
    TFakeProgressSink& Ui = static_cast<TFakeProgressSink&>(Session.Sink());
    TScriptEngine& Engine = Scripts.Engine();
    TDriveScriptRunners& Runners = Scripts.Runners();
    TScrMemo Memo;
    bool Ticked = true;
    QStringList Printed;
};

// Copy is one-based: for "sub/d.log" (length 9) it takes 4 characters from position 6, giving
// ".log". Seen is reset in SearchBegin and printed in SearchEnd, so it counts the Include calls of
// one run.
const QString RejectLogs = QStringLiteral(
    "var Seen: Integer;\n"
    "procedure SearchBegin(SearchPath, IsSlowSearch); begin Seen := 0; end;\n"
    "function Include(fname, DOSfname, fsize, fattrs, fcreate, faccess, fmod, fstreams, fhash, fver);\n"
    "begin\n"
    "  Inc(Seen);\n"
    "  Result := LowerCase(Copy(fname, Length(fname) - 3, 4)) <> '.log';\n"
    "end;\n"
    "procedure SearchEnd; begin WriteLn(Seen); end;\n");

TEST_F(ScriptSearch, IncludeRejectsAnExtension) {
    Compile(RejectLogs);
    // The two .log files are dropped and three rows remain; "5" shows Include was called for every
    // file, rejected ones included.
    ASSERT_TRUE(Run.RunSearch(true));
    EXPECT_EQ(RowNames(), (QStringList{QStringLiteral("a.txt"), QStringLiteral("sub/c.txt"),
                                       QStringLiteral("sub/e.dat")}));
    EXPECT_EQ(Printed, QStringList{QStringLiteral("5")});

    // Unticked, the same compiled script takes no part.
    Ticked = false;
    Printed.clear();
    // With the tick off, neither Include nor SearchEnd runs, so all five files are kept and
    // nothing is printed.
    ASSERT_TRUE(Run.RunSearch(true));
    EXPECT_EQ(RowNames().size(), 5);
    EXPECT_TRUE(Printed.isEmpty());
}

// A filter written with the libraries: a pattern on the name, the file's
// date, and the search's own description read while the search runs.
TEST_F(ScriptSearch, LibraryRoutinesFilterARealSearch) {
    // Only a.txt, b.log and sub/c.txt start with a letter a to c and a dot; the files were just
    // written, so both date checks pass, and SS_SearchPath(0) is the root, so every path starts
    // with it.
    Compile(QStringLiteral(
        "function Include(fname, DOSfname, fsize, fattrs, fcreate, faccess, fmod, fstreams, fhash, fver);\n"
        "begin\n"
        "  Result := RegExFilename('^[a-c]\\.', ExtractFileName(fname))\n"
        "    and (YearOf(fmod) >= 2000) and (CompareDate(fmod, Tomorrow) < 0)\n"
        "    and (Pos(SS_SearchPath(0), ExtractFilePath(fname)) = 1)\n"
        "    and not MatchesPattern('*.dat', ExtractFileName(fname));\n"
        "end;\n"));
    ASSERT_TRUE(Run.RunSearch(true));
    EXPECT_EQ(RowNames(), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.log"),
                                       QStringLiteral("sub/c.txt")}));
}

// The default script keeps every file; it offers no PostIncludeEx, so that runner returns false
// and leaves the list null, while DoPostFiltering answers true.
TEST_F(ScriptSearch, DefaultScriptKeepsEveryItem) {
    QStringList lines;
    TScriptDefaults::DefaultScript(lines);
    Memo.SetLines(lines);
    ASSERT_TRUE(Scripts.Compile());
    ASSERT_TRUE(Run.RunSearch(true));
    EXPECT_EQ(RowNames().size(), 5);
    std::shared_ptr<TScriptFileList> list;
    EXPECT_FALSE(Runners.ExecutePostIncludeEx(list));
    EXPECT_EQ(list, nullptr);
    EXPECT_TRUE(Runners.ExecuteDoPostFiltering());
}

// AbortSearch is called during the second Include, which still returns True, so that file is kept:
// two rows, and SearchEnd still runs and prints the count.
TEST_F(ScriptSearch, AbortSearchStopsTheRun) {
    Compile(QStringLiteral(
        "var N: Integer;\n"
        "function Include(fname, DOSfname, fsize, fattrs, fcreate, faccess, fmod, fstreams, fhash, fver);\n"
        "begin\n"
        "  Inc(N);\n"
        "  if N = 2 then AbortSearch;\n"
        "  Result := True;\n"
        "end;\n"
        "procedure SearchEnd; begin WriteLn('end ', N); end;\n"));
    Run.RunSearch(true);
    EXPECT_EQ(List.RowCount(), 2);
    EXPECT_EQ(Printed, QStringList{QStringLiteral("end 2")});
    EXPECT_TRUE(Run.IsScriptAborted());
    ASSERT_FALSE(Ui.Hints.empty());
    EXPECT_EQ(Ui.Hints.back().Text, QStringLiteral("Script Aborted"));
}

// The loop in Include never ends; only the poll hook gives the run a chance to see the abort the
// fake sink raises on its third message pump.
TEST_F(ScriptSearch, TheUsersAbortStopsARunawayScriptAndTheSearch) {
    int reported = 0;
    Engine.OnRuntimeError = [&](const TScriptErrorInfo&) { ++reported; };
    // The host lets the window's messages run while a script works; Abort ends both.
    Engine.OnPoll = [this] { return Run.ProcessMessages(); };
    int pumps = 0;
    Ui.AbortAtPump = [&] { return ++pumps == 3; };
    Compile(QStringLiteral(
        "function Include(fname, DOSfname, fsize, fattrs, fcreate, faccess, fmod, fstreams, fhash, fver);\n"
        "begin\n"
        "  while True do ;\n"
        "end;\n"));
    Run.RunSearch(true);
    EXPECT_TRUE(Run.IsAborted());
    EXPECT_FALSE(Run.IsScriptAborted());
    // At most the first file can be listed before the user's abort ends the run.
    EXPECT_LE(List.RowCount(), 1);
    // A stop the user asked for is no script error.
    EXPECT_EQ(reported, 0);
    EXPECT_TRUE(Runners.ScriptFailureNote().isEmpty());
}

// Division on a file name fails at runtime for each of the five files; every file is kept, one
// error is reported through OnRuntimeError and the other four are only counted in the failure
// note.
TEST_F(ScriptSearch, AFailingIncludeKeepsEveryItemAndIsReportedOnce) {
    int reported = 0;
    Engine.OnRuntimeError = [&](const TScriptErrorInfo&) { ++reported; };
    Compile(QStringLiteral(
        "function Include(fname, DOSfname, fsize, fattrs, fcreate, faccess, fmod, fstreams, fhash, fver);\n"
        "begin\n"
        "  Result := fname div 2;\n"
        "end;\n"));
    ASSERT_TRUE(Run.RunSearch(true));
    EXPECT_EQ(RowNames().size(), 5);
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(Runners.ScriptFailureNote(), QStringLiteral("script errors not shown: 4 in Include"));
}

} // namespace
