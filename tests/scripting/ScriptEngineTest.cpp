// The engine's host side: libraries, by-reference arguments, and the guards
// against runaway scripts.
#include <gtest/gtest.h>

#include "scripting/ScriptClasses.h"
#include "scripting/engine/ScriptEngine.h"

using namespace trawlex;

namespace {

// A library as the program's libraries are written: default arguments,
// by-reference positions, hints; and a routine that tries to recompile.
class TTestLibrary : public TScriptLibrary {
public:
    void Init() override {
        // Counts calls to Init, so a test can see that adding the library twice runs Init once.
        ++Inits;
        // Twice takes at most two arguments and at least one, so a call with none or with three
        // fails to compile. When By is left out the body uses 2: Twice(4) is 8, and Twice(4, 3) is
        // 12.
        DefineMethod(
            QStringLiteral("Twice"), 2, TScriptResultType::Integer,
            [](TScriptCall& aCall) {
                const std::int64_t by = aCall.InputArgCount() > 1 ? aCall.GetInputArgAsInteger(1) : 2;
                aCall.ReturnOutputArg(TScriptValue::Integer(aCall.GetInputArgAsInteger(0) * by));
            },
            1, QStringLiteral("Value; By = 2"));
        // Positions 1 and 2 of Split are marked as by reference, so SetInputArg writes back into
        // the caller's variables: Split('hello', h, t) leaves h as h and t as ello. A literal in
        // one of those positions gives the compile error 'Variable required'.
        SetVarArgs(DefineMethod(
                       QStringLiteral("Split"), 3, TScriptResultType::None,
                       [](TScriptCall& aCall) {
                           const QString s = aCall.GetInputArgAsString(0);
                           aCall.SetInputArg(1, TScriptValue::String(s.left(1)));
                           aCall.SetInputArg(2, TScriptValue::String(s.mid(1)));
                       },
                       0, QStringLiteral("S; Head; Tail")),
                   {1, 2});
        // Clear and Compile are called from inside a running call. Both are refused, so the script
        // receives False, goes on running, and the engine stays compiled.
        DefineMethod(QStringLiteral("Recompile"), 0, TScriptResultType::Variant, [this](TScriptCall& aCall) {
            const bool cleared = Engine()->Clear();
            const bool compiled = Engine()->Compile();
            aCall.ReturnOutputArg(TScriptValue::Boolean(cleared || compiled));
        });
    }
    QString LibraryName() const override { return QStringLiteral("TestUtils"); }
    int Inits = 0;
};

// Another Twice, returning a fixed text. This library is added with false, and a script that names
// Optional in uses calls this Twice instead of the one in TestUtils.
class TOptionalLibrary : public TScriptLibrary {
public:
    void Init() override {
        DefineMethod(QStringLiteral("Twice"), 1, TScriptResultType::String, [](TScriptCall& aCall) {
            aCall.ReturnOutputArg(TScriptValue::String(QStringLiteral("optional")));
        });
    }
    QString LibraryName() const override { return QStringLiteral("Optional"); }
};

struct TEngineFixture : testing::Test {
    TScriptEngine Engine;
    QStringList Printed;
    TEngineFixture() {
        Engine.OnPrint = [this](const QString& aLine) { Printed << aLine; };
        // Registers the script classes, so scripts can create TFileList.
        TScriptClasses::AddClasses(&Engine);
    }
    // Compiles and runs one routine. If the compile fails, the error's row, column and message are
    // added to the test's failures and a default-built result is returned.
    TScriptRunResult Run(const QString& aSource, const QString& aRoutine = QStringLiteral("__Test__")) {
        Engine.SetSourceCode(aSource);
        TScriptErrorInfo error;
        if (!Engine.Compile(&error)) {
            ADD_FAILURE() << error.Row << ":" << error.Column << " " << error.Message.toStdString();
            return {};
        }
        return Engine.ExecuteSubroutine(aRoutine);
    }
};

TEST_F(TEngineFixture, LibrariesAreAddedOnceAndCalledWithDefaultsAndReferences) {
    // Adding the same library type twice returns the first instance.
    auto* library = Engine.AddLibrary<TTestLibrary>(true);
    EXPECT_EQ(Engine.AddLibrary<TTestLibrary>(true), library);
    EXPECT_EQ(library->Inits, 1);
    Engine.AddLibrary<TOptionalLibrary>(false);
    // Method names go into the word list. The call tip is found without regard to case and is the
    // hint given to DefineMethod.
    EXPECT_TRUE(Engine.WordList().contains(QStringLiteral("Split")));
    EXPECT_EQ(Engine.CallTip(QStringLiteral("twice")), QStringLiteral("Value; By = 2"));

    const TScriptRunResult r = Run(QStringLiteral("procedure __Test__;\n"
                                                  "var h, t;\n"
                                                  "begin\n"
                                                  "  WriteLn(Twice(4), ' ', Twice(4, 3));\n"
                                                  "  Split('hello', h, t);\n"
                                                  "  WriteLn(h, '|', t);\n"
                                                  "end;"));
    EXPECT_TRUE(r.Ok) << r.Error.Message.toStdString();
    EXPECT_EQ(Printed, (QStringList{QStringLiteral("8 12"), QStringLiteral("h|ello")}));

    Printed.clear();
    EXPECT_TRUE(Run(QStringLiteral("uses Optional; procedure __Test__; begin WriteLn(Twice(1)); end;")).Ok);
    EXPECT_EQ(Printed, QStringList{QStringLiteral("optional")});

    struct TCase {
        const char* Source;
        const char* Message;
    };
    // Each source must fail to compile with exactly this message.
    const TCase errors[] = {
        {"procedure X; begin Twice; end;", "Not enough actual parameters for 'Twice'"},
        {"procedure X; begin Twice(1, 2, 3); end;", "Too many actual parameters for 'Twice'"},
        {"procedure X; var h; begin Split('a', 'b', h); end;", "Variable required"},
        {"uses Nowhere; procedure X; begin end;", "Unknown library 'Nowhere'"},
    };
    for (const TCase& c : errors) {
        Engine.SetSourceCode(QString::fromLatin1(c.Source));
        TScriptErrorInfo error;
        EXPECT_FALSE(Engine.Compile(&error));
        EXPECT_EQ(error.Message, QLatin1String(c.Message));
    }
}

TEST_F(TEngineFixture, CompileAndClearAreRefusedWhileACallRuns) {
    Engine.AddLibrary<TTestLibrary>(true);
    const TScriptRunResult r =
        Run(QStringLiteral("procedure __Test__; begin WriteLn(Recompile); WriteLn('still here'); end;"));
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(Printed, (QStringList{QStringLiteral("False"), QStringLiteral("still here")}));
    EXPECT_TRUE(Engine.Compiled());
}

// The poll answers true on its third call and so ends the endless loop. The stop goes past the
// except block without running it, is not reported through OnRuntimeError, and points at row 4,
// the while line.
TEST_F(TEngineFixture, HostPollStopsARunawayLoopThatNoHandlerCatches) {
    int polls = 0, reports = 0;
    Engine.OnPoll = [&] { return ++polls >= 3; };
    Engine.OnRuntimeError = [&](const TScriptErrorInfo&) { ++reports; };
    const TScriptRunResult r = Run(QStringLiteral("procedure __Test__;\nbegin\n  try\n    while True do ;\n"
                                                  "  except\n    WriteLn('caught');\n  end;\nend;"));
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Stopped);
    EXPECT_EQ(r.Error.Message, QStringLiteral("The script was stopped"));
    EXPECT_EQ(r.Error.Row, 4);
    EXPECT_EQ(polls, 3);
    EXPECT_EQ(reports, 0); // the host asked for the stop: no error to show
    EXPECT_TRUE(Printed.isEmpty());
    // The engine is usable again afterwards.
    Engine.OnPoll = nullptr;
    EXPECT_TRUE(Run(QStringLiteral("procedure __Test__; begin WriteLn('ok'); end;")).Ok);
}

TEST_F(TEngineFixture, TextGrowthHasALimit) {
    // s doubles on every pass, 1, 2, 4 and on to 512; the next, 1024, passes the limit of 1000, so
    // the error is at row 6, the assignment.
    Engine.MaxTextLength = 1000;
    const TScriptRunResult r = Run(QStringLiteral("procedure __Test__;\nvar s: string;\nbegin\n  s := 'x';\n"
                                                  "  while True do\n    s := s + s;\nend;"));
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error.Message, QStringLiteral("Text too long"));
    EXPECT_EQ(r.Error.Row, 6);
}

// Work on long texts asks the host between pieces, however long one
// statement takes: each of these builds or scans 4 Mi characters in one step.
TEST_F(TEngineFixture, LongTextWorkAsksTheHostBetweenPieces) {
    const struct {
        const char* Name;
        const char* Statement;
    } cases[] = {
        {"join", "s := t + t;"},
        {"copy", "s := Copy(t + t, 2, 2 * Length(t) - 1);"},
        {"upper", "s := UpperCase(t + t);"},
        {"ansi lower", "s := AnsiLowerCase(t + t);"},
        {"trim", "s := Trim(' ' + t + t);"},
        {"find", "n := Pos('y', t + t);"},
    };
    for (const auto& c : cases) {
        int polls = 0;
        bool counting = false;
        // Polls are counted only after 'go' is printed, so the polls made while t is built do not
        // count toward this statement.
        Engine.OnPrint = [&](const QString& aLine) { counting = aLine == QLatin1String("go"); };
        Engine.OnPoll = [&] {
            polls += counting ? 1 : 0;
            return false;
        };
        // t holds 2 Mi characters.
        const TScriptRunResult r = Run(QStringLiteral("procedure __Test__;\nvar s, t: string; i, n: Integer;\n"
                                                      "begin\n  t := 'x';\n  for i := 1 to 21 do t := t + t;\n"
                                                      "  WriteLn('go');\n  %1\n  WriteLn('done');\nend;")
                                           .arg(QLatin1String(c.Statement)));
        EXPECT_TRUE(r.Ok) << c.Name << ": " << r.Error.Message.toStdString();
        // 4 Mi characters in pieces of 1 Mi: at least one question per piece.
        EXPECT_GE(polls, 4) << c.Name;
    }
}

// A script that keeps taking memory ends with an error no handler catches,
// whether it grows a list or recurses with a growing text.
TEST_F(TEngineFixture, MemoryOfACallIsBounded) {
    const struct {
        const char* Name;
        const char* Source;
    } cases[] = {
        {"list", "procedure __Test__;\nvar L: TFileList; s: string; i: Integer;\nbegin\n"
                 "  s := 'x';\n  for i := 1 to 16 do s := s + s;\n  L := TFileList.Create(2);\n"
                 "  try\n    i := 0;\n    while True do\n    begin\n      i := i + 1;\n"
                 "      L.Add(IntToStr(i) + s);\n    end;\n  except\n    WriteLn('caught');\n  end;\n"
                 "  WriteLn('after');\nend;"},
        {"recursion", "procedure Grow(s: string);\nbegin\n  Grow(s + Copy(s, 1, 1048576));\nend;\n"
                      "procedure __Test__;\nvar s: string; i: Integer;\nbegin\n  s := 'x';\n"
                      "  for i := 1 to 20 do s := s + s;\n  try\n    Grow(s);\n  except\n    WriteLn('caught');\n"
                      "  end;\nend;"},
    };
    // 64 MiB, the figure given in the expected message.
    Engine.MaxMemoryGrowth = 64 * 1024 * 1024;
    for (const auto& c : cases) {
        Printed.clear();
        int reports = 0;
        Engine.OnRuntimeError = [&](const TScriptErrorInfo&) { ++reports; };
        const TScriptRunResult r = Run(QString::fromLatin1(c.Source));
        EXPECT_FALSE(r.Ok) << c.Name;
        EXPECT_FALSE(r.Stopped) << c.Name;
        // The error bypasses both except blocks, so neither 'caught' nor 'after' is printed. It is
        // reported once and is not counted as a stop.
        EXPECT_EQ(r.Error.ClassName, QStringLiteral("EOutOfMemory")) << c.Name;
        EXPECT_EQ(r.Error.Message, QStringLiteral("Out of memory: a script may take at most 64 MiB")) << c.Name;
        EXPECT_EQ(reports, 1) << c.Name;
        EXPECT_TRUE(Printed.isEmpty()) << c.Name << ": " << Printed.join(u',').toStdString();
    }
    // The next call starts afresh.
    EXPECT_TRUE(Run(QStringLiteral("procedure __Test__; begin WriteLn('ok'); end;")).Ok);
}

TEST_F(TEngineFixture, DeepRecursionIsARunTimeError) {
    // The recursion never ends, and the error points at row 3, the recursive call.
    const TScriptRunResult r =
        Run(QStringLiteral("function F(n: Integer): Integer;\nbegin\n  Result := F(n + 1);\nend;\n"
                           "procedure __Test__; begin F(0); end;"));
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error.Message, QStringLiteral("Stack overflow: calls nested too deeply"));
    EXPECT_EQ(r.Error.Row, 3);
    // Recursion within the limit works.
    Printed.clear();
    // 20! is 2432902008176640000, which is more than 32 bits can hold, so Integer arithmetic here
    // is 64-bit.
    EXPECT_TRUE(Run(QStringLiteral("function Fact(n: Integer): Integer;\nbegin\n"
                                   "  if n <= 1 then Result := 1 else Result := n * Fact(n - 1);\nend;\n"
                                   "procedure __Test__; begin WriteLn(Fact(20)); end;"))
                    .Ok);
    EXPECT_EQ(Printed, QStringList{QStringLiteral("2432902008176640000")});
}

TEST_F(TEngineFixture, DeeplyNestedSourceIsACompileError) {
    // Each source nests too deeply to compile: 70000 parentheses, 20000 additions chained one
    // after another, or 70000 nested ifs.
    const QString deep =
        QStringLiteral("procedure X; begin WriteLn(%1); end;")
            .arg(QString(QStringLiteral("(")).repeated(70000) + u'1' + QString(u')').repeated(70000));
    const QString longChain =
        QStringLiteral("procedure X; begin WriteLn(1%1); end;").arg(QStringLiteral("+1").repeated(20000));
    const QString nestedIfs = QStringLiteral("procedure X; begin %1 WriteLn(1); end;")
                                  .arg(QStringLiteral("if True then ").repeated(70000));
    for (const QString& source : {deep, longChain, nestedIfs}) {
        Engine.SetSourceCode(source);
        TScriptErrorInfo error;
        EXPECT_FALSE(Engine.Compile(&error));
        EXPECT_TRUE(error.Message.contains(QStringLiteral("nested too deeply")))
            << error.Message.toStdString();
    }
}

// Ten thousand levels of nesting, in the source and in calls, compile and run.
TEST_F(TEngineFixture, DeepNestingWithinTheLimitsWorks) {
    // 'a' plus 9999 more gives a length of 10000. In branches, n is 9999, so only the last of
    // 10000 chained else-if tests matches. Sum(10000) recurses 10000 deep and gives 10000 * 10001
    // / 2 = 50005000.
    const QString chain = QStringLiteral("procedure __Test__; begin WriteLn(Length('a'%1)); end;")
                              .arg(QStringLiteral(" + 'a'").repeated(9999));
    QString conditions = QStringLiteral("True");
    for (int i = 0; i < 9999; ++i)
        conditions += QStringLiteral(" and (%1 >= 0)").arg(i);
    const QString anded = QStringLiteral("procedure __Test__; begin if %1 then WriteLn('all'); end;").arg(conditions);
    QString branches = QStringLiteral("procedure __Test__;\nvar n: Integer;\nbegin\n  n := 9999;\n  if n = 0 then WriteLn(0)\n");
    for (int i = 1; i < 10000; ++i)
        branches += QStringLiteral("  else if n = %1 then WriteLn(%1)\n").arg(i);
    branches += QStringLiteral(";\nend;");
    const QString parens = QStringLiteral("procedure __Test__; begin WriteLn(%1); end;")
                               .arg(QString(u'(').repeated(10000) + u'7' + QString(u')').repeated(10000));
    const QString sum = QStringLiteral("function Sum(n: Integer): Integer;\nbegin\n  if n = 0 then Result := 0\n"
                                       "  else Result := n + Sum(n - 1);\nend;\n"
                                       "procedure __Test__; begin WriteLn(Sum(10000)); end;");
    const std::pair<QString, QString> cases[] = {
        {chain, QStringLiteral("10000")}, {anded, QStringLiteral("all")}, {branches, QStringLiteral("9999")},
        {parens, QStringLiteral("7")},    {sum, QStringLiteral("50005000")},
    };
    for (const auto& [source, printed] : cases) {
        Printed.clear();
        const TScriptRunResult r = Run(source);
        EXPECT_TRUE(r.Ok) << r.Error.Message.toStdString();
        EXPECT_EQ(Printed, QStringList{printed});
    }
}

// Runaway recursion is an error a handler can catch.
TEST_F(TEngineFixture, StackOverflowCanBeCaught) {
    // Unlike a stop or running out of memory, a stack overflow reaches the except block as an
    // EStackOverflow.
    const TScriptRunResult r = Run(QStringLiteral(
        "function F(n: Integer): Integer;\nbegin\n  Result := F(n + 1);\nend;\n"
        "procedure __Test__;\nbegin\n  try\n    F(0);\n  except\n    on E: EStackOverflow do WriteLn(E.Message);\n"
        "  end;\nend;"));
    EXPECT_TRUE(r.Ok) << r.Error.Message.toStdString();
    EXPECT_EQ(Printed, QStringList{QStringLiteral("Stack overflow: calls nested too deeply")});
}

TEST_F(TEngineFixture, AFreedObjectReadsAsNil) {
    // Freeing through L makes the copy in M read as nil. M.Free at row 8 is allowed on it, but
    // calling Add at row 9 is an error.
    const TScriptRunResult r = Run(QStringLiteral("procedure __Test__;\nvar L, M;\nbegin\n"
                                                  "  L := TFileList.Create(1);\n"
                                                  "  M := L;\n  L.Free;\n"
                                                  "  WriteLn(Assigned(M), ' ', M = nil);\n"
                                                  "  M.Free;\n"
                                                  "  M.Add('x');\nend;"));
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error.Message, QStringLiteral("Access to 'Add' of a nil object"));
    EXPECT_EQ(r.Error.Row, 9);
    EXPECT_EQ(Printed, QStringList{QStringLiteral("False True")});
}

TEST_F(TEngineFixture, ByReferenceArgumentsFromTheHost) {
    // a is var, b is out and c is by value. The host's 5 in b is not passed in, so VarIsEmpty(b)
    // prints True.
    Engine.SetSourceCode(
        QStringLiteral("function Swap(var a; out b; c): Integer;\nbegin\n"
                       "  WriteLn(VarIsEmpty(b));\n  b := a;\n  a := c;\n  c := 0;\n  Result := 1;\nend;"));
    ASSERT_TRUE(Engine.Compile());
    TScriptValue args[] = {TScriptValue::String(QStringLiteral("A")), TScriptValue::Integer(5),
                           TScriptValue::Integer(9)};
    // The routine is found whatever its case. Afterwards a holds c's 9 and b holds a's 'A', while
    // the host's c stays 9 even though the routine set its own c to 0.
    const TScriptRunResult r = Engine.ExecuteSubroutine(QStringLiteral("SWAP"), args);
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Value.AsInt(), 1);
    EXPECT_EQ(args[0].AsInt(), 9);
    EXPECT_EQ(args[1].AsString(), QStringLiteral("A"));
    EXPECT_EQ(args[2].AsInt(), 9); // passed by value
    EXPECT_EQ(Printed, QStringList{QStringLiteral("True")});
    // Wrong argument counts and unknown names are errors, reported once.
    int reports = 0;
    Engine.OnRuntimeError = [&](const TScriptErrorInfo&) { ++reports; };
    // Two calls fail: one with no arguments for Swap, and one for an unknown name that passes
    // false as its third argument. Between them they give a single report.
    EXPECT_FALSE(Engine.ExecuteSubroutine(QStringLiteral("Swap")).Ok);
    EXPECT_FALSE(Engine.ExecuteSubroutine(QStringLiteral("Nothing"), {}, false).Ok);
    EXPECT_EQ(reports, 1);
}

} // namespace
