// Fuzzes the script lexer, parser, resolver and interpreter with arbitrary text.
// Properties checked (abort on violation):
//  - every compile or run-time error names a row and column inside the text
//    (rows from 1; a column from 1 to one past the end of its line);
//  - a script that parses prints back to a text that parses to the same tree
//    (the canonical print of the reparsed tree equals the first print).
// Scripts that compile are run with a bare engine (no file access), stopped
// at the first host poll.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include "scripting/engine/ScriptEngine.h"
#include "scripting/engine/ScriptParser.h"

using namespace trawlex;

namespace {

// Canonical text of a tree: every binary and unary expression in
// parentheses, every branch body in begin/end, declarations grouped.
class TPrinter {
public:
    // Prints the parts in a fixed order: uses, consts, vars, routines, then the main block
    // followed by "." if there is one. Each declaration gets its own keyword line, such as "const
    // A = 1;". Consts therefore always come before vars in the print, however the source mixed
    // them. The print of a tree with no main block ends without ".".
    QString Program(const TProgram& aProgram) {
        if (!aProgram.Uses.empty()) {
            Out += QStringLiteral("uses ");
            for (std::size_t i = 0; i < aProgram.Uses.size(); ++i)
                Out += (i ? QStringLiteral(", ") : QString()) + aProgram.Uses[i].Name;
            Out += QStringLiteral(";\n");
        }
        Consts(aProgram.Consts);
        Vars(aProgram.Vars);
        for (const auto& r : aProgram.Routines)
            Routine(*r);
        if (aProgram.Main) {
            Stmt(*aProgram.Main);
            Out += QStringLiteral(".\n");
        }
        return Out;
    }

private:
    // Prints nothing when no type name was given, so an untyped variable comes out as "var x;" or
    // "var x = 5;".
    void Type(const TTypeRef& aType) {
        if (!aType.Name.isEmpty())
            Out += QStringLiteral(": ") + aType.Name;
    }
    void Consts(const std::vector<TConstDecl>& aConsts) {
        for (const TConstDecl& c : aConsts) {
            Out += QStringLiteral("const ") + c.Name + QStringLiteral(" = ");
            Expr(*c.Value);
            Out += QStringLiteral(";\n");
        }
    }
    void Vars(const std::vector<TVarDecl>& aVars) {
        for (const TVarDecl& v : aVars) {
            Out += QStringLiteral("var ") + v.Name;
            Type(v.Type);
            if (v.Init) {
                Out += QStringLiteral(" = ");
                Expr(*v.Init);
            }
            Out += QStringLiteral(";\n");
        }
    }
    // Procedures and functions print the same way apart from the keyword. A procedure's empty
    // ResultType adds nothing. Parentheses appear only when there are parameters, so "procedure
    // P;" has no "()".
    void Routine(const TRoutine& aRoutine) {
        Out += aRoutine.IsFunction ? QStringLiteral("function ") : QStringLiteral("procedure ");
        Out += aRoutine.Name;
        if (!aRoutine.Params.empty()) {
            Out += u'(';
            for (std::size_t i = 0; i < aRoutine.Params.size(); ++i) {
                const TParam& p = aRoutine.Params[i];
                if (i)
                    Out += QStringLiteral("; ");
                // Indexed by the parameter's mode, so the order here must follow that enumeration.
                // The first mode prints no keyword.
                static const char* const modes[] = {"", "const ", "var ", "out "};
                Out += QLatin1String(modes[int(p.Mode)]) + p.Name;
                Type(p.Type);
            }
            Out += u')';
        }
        Type(aRoutine.ResultType);
        Out += QStringLiteral(";\n");
        Consts(aRoutine.Consts);
        Vars(aRoutine.Vars);
        // Statement bodies are printed like any other statement. A compound body gives "begin ...
        // end" followed by ";\n".
        Stmt(*aRoutine.Body);
        Out += QStringLiteral(";\n");
    }
    // Separators go only between items, never after the last. For example, a list of two calls
    // prints as "A;\nB". An empty statement in the list prints as nothing between its separators.
    void List(const std::vector<std::unique_ptr<TStmt>>& aList) {
        for (std::size_t i = 0; i < aList.size(); ++i) {
            if (i)
                Out += QStringLiteral(";\n");
            Stmt(*aList[i]);
        }
    }
    // A branch body always stands in begin/end, so an "else" binds the same way.
    void Body(const TStmt& aStmt) {
        if (aStmt.Kind == TStmtKind::Compound) {
            Stmt(aStmt);
            return;
        }
        // As the compound statement it reads back as prints.
        Out += QStringLiteral("begin\n");
        Stmt(aStmt);
        Out += QStringLiteral("\nend");
    }
    void Stmt(const TStmt& s) {
        switch (s.Kind) {
        // Prints nothing. As a branch body, Body still wraps it, giving "begin\n\nend".
        case TStmtKind::Empty:
            return;
        case TStmtKind::Compound:
            Out += QStringLiteral("begin\n");
            List(s.Body);
            Out += QStringLiteral("\nend");
            return;
        case TStmtKind::Assign:
            Target(*s.Target);
            Out += QStringLiteral(" := ");
            Expr(*s.Expr);
            return;
        case TStmtKind::Call:
            Target(*s.Target);
            return;
        case TStmtKind::If:
            Out += QStringLiteral("if ");
            Expr(*s.Expr);
            Out += QStringLiteral(" then ");
            Body(*s.Then);
            if (s.ElseStmt) {
                Out += QStringLiteral(" else ");
                Body(*s.ElseStmt);
            }
            return;
        case TStmtKind::While:
            Out += QStringLiteral("while ");
            Expr(*s.Expr);
            Out += QStringLiteral(" do ");
            Body(*s.Then);
            return;
        case TStmtKind::Repeat:
            // The repeat body is a statement list, not a single statement, so it prints through
            // List without Body's wrapping.
            Out += QStringLiteral("repeat\n");
            List(s.Body);
            Out += QStringLiteral("\nuntil ");
            Expr(*s.Expr);
            return;
        case TStmtKind::For:
            Out += QStringLiteral("for ");
            // The loop variable goes through Expr, not Target, so it is never wrapped in
            // parentheses.
            Expr(*s.Target);
            Out += QStringLiteral(" := ");
            Expr(*s.Expr);
            Out += s.Downto ? QStringLiteral(" downto ") : QStringLiteral(" to ");
            Expr(*s.Limit);
            Out += QStringLiteral(" do ");
            Body(*s.Then);
            return;
        case TStmtKind::Case:
            Out += QStringLiteral("case ");
            Expr(*s.Expr);
            Out += QStringLiteral(" of\n");
            // Each branch prints its labels joined by ", ". A range prints as "Low .. High". Each
            // body goes through Body, so a single statement stands in begin/end.
            for (const TCaseBranch& b : s.Branches) {
                for (std::size_t i = 0; i < b.Labels.size(); ++i) {
                    if (i)
                        Out += QStringLiteral(", ");
                    Expr(*b.Labels[i].Low);
                    if (b.Labels[i].High) {
                        Out += QStringLiteral(" .. ");
                        Expr(*b.Labels[i].High);
                    }
                }
                Out += QStringLiteral(": ");
                Body(*b.Body);
                Out += QStringLiteral(";\n");
            }
            // The else part of a case is a plain statement list, printed after "else" without
            // begin/end.
            if (s.HasElse) {
                Out += QStringLiteral("else\n");
                List(s.Else);
            }
            Out += QStringLiteral("\nend");
            return;
        case TStmtKind::TryExcept:
            Out += QStringLiteral("try\n");
            List(s.Body);
            Out += QStringLiteral("\nexcept\n");
            // A catch-all handler keeps its statements in Else, the same member that the "else"
            // list of typed handlers uses. HasElse is only read when the handler is not catch-all.
            if (s.CatchAll) {
                List(s.Else);
            } else {
                for (const TExceptHandler& h : s.Handlers) {
                    Out += QStringLiteral("on ");
                    // A handler without a variable prints as "on Class do ...".
                    if (!h.VarName.isEmpty())
                        Out += h.VarName + QStringLiteral(": ");
                    Out += h.ClassName + QStringLiteral(" do ");
                    Body(*h.Body);
                    Out += QStringLiteral(";\n");
                }
                if (s.HasElse) {
                    Out += QStringLiteral("else\n");
                    List(s.Else);
                }
            }
            Out += QStringLiteral("\nend");
            return;
        case TStmtKind::TryFinally:
            Out += QStringLiteral("try\n");
            List(s.Body);
            Out += QStringLiteral("\nfinally\n");
            List(s.Else);
            Out += QStringLiteral("\nend");
            return;
        case TStmtKind::Raise:
            Out += QStringLiteral("raise");
            if (s.Expr) {
                Out += u' ';
                Expr(*s.Expr);
            }
            return;
        case TStmtKind::Exit:
            Out += QStringLiteral("Exit");
            // Exit with a value prints as "Exit(value)". Without one it is just "Exit".
            if (s.Expr) {
                Out += u'(';
                Expr(*s.Expr);
                Out += u')';
            }
            return;
        case TStmtKind::Break:
            Out += QStringLiteral("Break");
            return;
        case TStmtKind::Continue:
            Out += QStringLiteral("Continue");
            return;
        }
    }
    // A statement that began with a parenthesis keeps it when it would not
    // read as the same statement without (a literal or a flow word first).
    void Target(const TExpr& aTarget) {
        // Follows Left through member, call and index nodes to the leftmost expression. For
        // example, for a.b(1)[2] it stops at the name "a".
        const TExpr* first = &aTarget;
        while ((first->Kind == TExprKind::Member || first->Kind == TExprKind::Call ||
                first->Kind == TExprKind::Index) &&
               first->Left)
            first = first->Left.get();
        // A leading literal, or a name spelled exit, break or continue in any case, wraps the
        // whole target. For example, 'abc'.Length prints as ('abc'.Length).
        const bool wrap = first->Kind == TExprKind::Literal ||
                          (first->Kind == TExprKind::Name &&
                           (first->Name.compare(QLatin1String("exit"), Qt::CaseInsensitive) == 0 ||
                            first->Name.compare(QLatin1String("break"), Qt::CaseInsensitive) == 0 ||
                            first->Name.compare(QLatin1String("continue"), Qt::CaseInsensitive) == 0));
        if (wrap)
            Out += u'(';
        Expr(aTarget);
        if (wrap)
            Out += u')';
    }
    void Literal(const TScriptValue& v) {
        switch (v.Kind()) {
        case TValueKind::Integer:
            Out += QString::number(v.AsInt());
            return;
        case TValueKind::Real: {
            // Seventeen significant digits are enough to give back the same double. A whole number
            // such as 3.0 comes out as "3", and the ".0" is added so that it reads back as a real
            // and not an integer. "1e+20" already has an "e" and is left as it is.
            QString text = QString::number(v.AsDouble(), 'g', 17);
            if (!text.contains(u'.') && !text.contains(u'e'))
                text += QStringLiteral(".0");
            Out += text;
            return;
        }
        case TValueKind::String: {
            Out += u'\'';
            for (const QChar c : v.AsString()) {
                // Control characters, surrogate halves and the quote leave the quoted text as
                // character codes. For example, it's prints as 'it'#39's'. This keeps every quoted
                // part free of raw line breaks and quotes.
                if (c.unicode() < 32 || c.isSurrogate() || c == u'\'') {
                    Out += QStringLiteral("'#%1'").arg(c.unicode());
                } else {
                    Out += c;
                }
            }
            Out += u'\'';
            return;
        }
        case TValueKind::Object:
            // An object literal can only print as nil.
            Out += QStringLiteral("nil");
            return;
        default:
            std::abort(); // the parser makes no other literals
        }
    }
    void Args(const std::vector<std::unique_ptr<TExpr>>& aArgs) {
        for (std::size_t i = 0; i < aArgs.size(); ++i) {
            if (i)
                Out += QStringLiteral(", ");
            Expr(*aArgs[i]);
        }
    }
    void Expr(const TExpr& e) {
        // Indexed by the expression's operator, so the order must follow that enumeration. The
        // last three entries serve unary operators. "not " carries its own space, so a negation
        // prints as "(not x)" and a negative as "(-x)".
        static const char* const ops[] = {"+",   "-", "*",  "/", "div", "mod", "and", "or", "xor", "shl",
                                          "shr", "=", "<>", "<", "<=",  ">",   ">=",  "-",  "+",   "not "};
        switch (e.Kind) {
        case TExprKind::Literal:
            Literal(e.Value);
            return;
        case TExprKind::Name:
            Out += e.Name;
            return;
        case TExprKind::Unary:
            // Every unary expression is parenthesized, for example "(-x)".
            Out += u'(' + QLatin1String(ops[int(e.Op)]);
            Expr(*e.Left);
            Out += u')';
            return;
        case TExprKind::Binary:
            // Every binary expression is parenthesized, so precedence never depends on the reader.
            // For example, a + b * c prints as "(a + (b * c))".
            Out += u'(';
            Expr(*e.Left);
            Out += u' ' + QLatin1String(ops[int(e.Op)]) + u' ';
            Expr(*e.Right);
            Out += u')';
            return;
        case TExprKind::Call:
            Expr(*e.Left);
            Out += u'(';
            Args(e.Args);
            Out += u')';
            return;
        case TExprKind::Member:
            Expr(*e.Left);
            Out += u'.' + e.Name;
            return;
        case TExprKind::Index:
            Expr(*e.Left);
            Out += u'[';
            Args(e.Args);
            Out += u']';
            return;
        }
    }

    QString Out;
};

// Lines split as the lexer counts them: CR LF, LF and a lone CR each end one.
QList<qsizetype> LineLengths(const QString& aText) {
    // Worked example: "ab\r\ncd\re" gives [2, 2, 1]. The CR LF pair counts as one break, and the
    // lone CR as another. A trailing break adds a final empty line, so "ab\n" gives [2, 0]. An
    // empty text gives [0].
    QList<qsizetype> lengths;
    qsizetype start = 0;
    for (qsizetype i = 0; i < aText.size(); ++i) {
        if (aText[i] == u'\n' || aText[i] == u'\r') {
            lengths << i - start;
            if (aText[i] == u'\r' && i + 1 < aText.size() && aText[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    lengths << aText.size() - start;
    return lengths;
}

void CheckPosition(const QString& aText, int aRow, int aColumn, const char* aWhat) {
    const QList<qsizetype> lines = LineLengths(aText);
    // Rows run from 1 to the line count. Columns run from 1 to one past the line's length, so on a
    // line "ab" columns 1 to 3 pass. Positions are checked against the decoded text, not against
    // the input bytes.
    if (aRow < 1 || aRow > lines.size() || aColumn < 1 || aColumn > lines[aRow - 1] + 1) {
        std::fprintf(stderr, "%s error at %d:%d outside the text (%lld lines)\n", aWhat, aRow, aColumn,
                     static_cast<long long>(lines.size()));
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // One application object, created on the first call and kept for the whole process, serves
    // every input.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Inputs over 64 KiB are skipped without any check.
    if (size > 64 * 1024)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    TProgram program;
    TScriptSyntaxError error;
    if (!ParseScript(text, program, error)) {
        // A text that fails to parse is only checked for its error position, and nothing more runs
        // for it.
        CheckPosition(text, error.Row, error.Column, "parse");
        return 0;
    }
    // A fresh printer is used for each tree, because a printer appends to its own Out and would
    // otherwise carry text over.
    const QString printed = TPrinter().Program(program);
    TProgram again;
    TScriptSyntaxError againError;
    if (!ParseScript(printed, again, againError)) {
        // The print adds parentheses; a tree near the nesting limit may exceed it.
        if (againError.Message.contains(QLatin1String("nested too deeply")))
            return 0;
        // The message and the whole printed text go to stderr before aborting, so a crash report
        // holds the text that failed to reparse.
        std::fprintf(stderr, "reparse failed at %d:%d: %s\n%s\n", againError.Row, againError.Column,
                     qPrintable(againError.Message), qPrintable(printed));
        std::abort();
    }
    const QString reprinted = TPrinter().Program(again);
    if (reprinted != printed) {
        std::fprintf(stderr, "print differs after reparse:\n%s\n----\n%s\n", qPrintable(printed),
                     qPrintable(reprinted));
        std::abort();
    }

    // Compile and run with a bare engine: the system routines only.
    TScriptEngine engine;
    // Answering every poll with true ends each run at its first poll. This stops loops in fuzzed
    // scripts from running without end.
    engine.OnPoll = [] { return true; };
    // Long texts only cost time and memory here.
    engine.MaxTextLength = 1 << 20;
    // The engine compiles the original text, not the print, so compile and run-time positions
    // refer to the input.
    engine.SetSourceCode(text);
    TScriptErrorInfo compileError;
    if (!engine.Compile(&compileError)) {
        CheckPosition(text, compileError.Row, compileError.Column, "compile");
        return 0;
    }
    int runs = 0;
    for (const TScriptRoutineInfo& r : engine.ScriptInfo().Routines) {
        // At most eight routines are run per input. The ninth ends the loop.
        if (++runs > 8)
            break;
        // Each routine gets as many default-constructed values as it declares arguments.
        std::vector<TScriptValue> args(std::size_t(r.ArgCount));
        const TScriptRunResult run = engine.ExecuteSubroutine(r.Name, args);
        // Results of successful runs are ignored. Only a failed run's error position is checked.
        if (!run.Ok)
            CheckPosition(text, run.Error.Row, run.Error.Column, "run-time");
    }
    return 0;
}
