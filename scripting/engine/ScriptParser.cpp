/*
 * Parses script text into a TProgram by recursive descent. ParseScript tokenizes the text, then a
 * TParser moves a single cursor through the token vector and builds declarations, statement trees
 * and expression trees. Each error is thrown as TScriptSyntaxError with the row and column of the
 * offending token, and ParseScript catches it and returns it through aError. Recursion is bounded
 * in two ways: TDepthGuard counts nested statement, expression and factor calls and watches the
 * machine stack, while SetHeight caps the height of each expression tree. Precedence runs from
 * relational operators, through additive ones including or and xor, and multiplicative ones
 * including and, shl and shr, down to unary operators and designators.
 */
#include "scripting/engine/ScriptParser.h"

#include "scripting/engine/ScriptStack.h"

#include <algorithm>

namespace trawlex {

namespace {

// Holds the cursor over one token vector. FPos and FDepth are never reset, so each instance parses
// a single program.
class TParser {
public:
    explicit TParser(std::vector<TToken>& aTokens) : FTokens(aTokens) {}

    // A program is an optional 'program Name;' header and an optional uses list, followed by var,
    // const and routine declarations in any order and number. It ends either with a main 'begin
    // ... end.' block or at the end of text, so a file of declarations alone is accepted.
    void ParseProgram(TProgram& aProgram) {
        if (Accept(TTokenKind::KwProgram)) {
            ExpectIdentifier();
            Expect(TTokenKind::Semicolon);
        }
        if (Accept(TTokenKind::KwUses)) {
            do {
                const TToken& t = Current();
                // t is read before ExpectIdentifier advances, so each entry records the
                // identifier's own row and column.
                aProgram.Uses.push_back({ExpectIdentifier(), t.Row, t.Column});
            } while (Accept(TTokenKind::Comma));
            Expect(TTokenKind::Semicolon);
        }
        for (;;) {
            switch (Current().Kind) {
            case TTokenKind::KwVar:
                Next();
                ParseVarSection(aProgram.Vars, true);
                break;
            case TTokenKind::KwConst:
                Next();
                ParseConstSection(aProgram.Consts);
                break;
            case TTokenKind::KwFunction:
            case TTokenKind::KwProcedure:
                aProgram.Routines.push_back(ParseRoutine());
                break;
            case TTokenKind::KwBegin: {
                aProgram.Main = ParseCompound();
                Expect(TTokenKind::Dot);
                // Only the end of text may follow 'end.', so any declarations or statements after
                // it are refused.
                if (Current().Kind != TTokenKind::EndOfText)
                    Fail(QStringLiteral("End of script expected after 'end.'"));
                return;
            }
            case TTokenKind::EndOfText:
                return;
            default:
                Fail(QStringLiteral("Declaration expected but %1 found").arg(DescribeToken(Current())));
            }
        }
    }

private:
    // The token vector is never changed during a parse, so references returned here stay valid
    // after Next(); statement parsers rely on this when they keep 'at'.
    const TToken& Current() const { return FTokens[FPos]; }
    // The cursor never moves past the last token. At end of text Current() keeps returning that
    // token, and loops see the same kind again instead of reading past the vector.
    void Next() {
        if (FPos + 1 < FTokens.size())
            ++FPos;
    }
    bool Accept(TTokenKind aKind) {
        if (Current().Kind != aKind)
            return false;
        Next();
        return true;
    }
    // Errors point at the current token, the one that did not fit.
    [[noreturn]] void Fail(const QString& aMessage) { FailAt(aMessage, Current().Row, Current().Column); }
    [[noreturn]] void FailAt(const QString& aMessage, int aRow, int aColumn) {
        throw TScriptSyntaxError{aMessage, aRow, aColumn};
    }
    void Expect(TTokenKind aKind) {
        if (!Accept(aKind))
            Fail(QStringLiteral("%1 expected but %2 found")
                     .arg(DescribeTokenKind(aKind), DescribeToken(Current())));
    }
    QString ExpectIdentifier() {
        if (Current().Kind != TTokenKind::Identifier)
            Fail(QStringLiteral("Identifier expected but %1 found").arg(DescribeToken(Current())));
        QString name = Current().Text;
        Next();
        return name;
    }
    // Matches a plain identifier, ignoring case, against a word such as exit, which the language
    // treats as a name and not as a keyword.
    bool IsIdentifier(const char* aText) const {
        return Current().Kind == TTokenKind::Identifier &&
               Current().Text.compare(QLatin1String(aText), Qt::CaseInsensitive) == 0;
    }

    // Guards every recursion of the parser.
    struct TDepthGuard {
        TParser& Parser;
        // Counts one level on entry and raises when the count passes 4 * MaxScriptNesting or the
        // stack runs low. The destructor undoes the count even when a Fail unwinds through it.
        explicit TDepthGuard(TParser& aParser) : Parser(aParser) {
            // A level of brackets takes a few parser calls.
            if (++Parser.FDepth > 4 * MaxScriptNesting || ScriptStackLow())
                Parser.Fail(QStringLiteral("The script is nested too deeply"));
        }
        ~TDepthGuard() { --Parser.FDepth; }
    };

    // A type is a single identifier; array types are refused at their keyword.
    TTypeRef ParseType() {
        if (Current().Kind == TTokenKind::KwArray)
            Fail(QStringLiteral("Arrays are not supported"));
        TTypeRef type;
        type.Row = Current().Row;
        type.Column = Current().Column;
        type.Name = ExpectIdentifier();
        return type;
    }

    // Parses groups such as 'a, b: Integer;' until the next token is not an identifier. Each
    // group's type is copied to every name in it, and a missing ': Type' leaves the default
    // TTypeRef.
    void ParseVarSection(std::vector<TVarDecl>& aVars, bool aGlobal) {
        do {
            const std::size_t first = aVars.size();
            do {
                TVarDecl decl;
                decl.Row = Current().Row;
                decl.Column = Current().Column;
                decl.Name = ExpectIdentifier();
                aVars.push_back(std::move(decl));
            } while (Accept(TTokenKind::Comma));
            TTypeRef type;
            if (Accept(TTokenKind::Colon))
                type = ParseType();
            for (std::size_t i = first; i < aVars.size(); ++i)
                aVars[i].Type = type;
            // An initial value is allowed only for a global group of one name: 'var x: Integer =
            // 5;' parses, while 'var a, b: Integer = 1;' and any local initialiser fail.
            if (Current().Kind == TTokenKind::Equal) {
                if (!aGlobal || aVars.size() - first != 1)
                    Fail(QStringLiteral("Only a single global variable can have an initial value"));
                Next();
                aVars.back().Init = ParseExpression();
            }
            Expect(TTokenKind::Semicolon);
        } while (Current().Kind == TTokenKind::Identifier);
    }

    // A ': Type' after a constant's name is parsed and then discarded, so the stored constant
    // carries only its value expression.
    void ParseConstSection(std::vector<TConstDecl>& aConsts) {
        do {
            TConstDecl decl;
            decl.Row = Current().Row;
            decl.Column = Current().Column;
            decl.Name = ExpectIdentifier();
            if (Accept(TTokenKind::Colon))
                ParseType();
            Expect(TTokenKind::Equal);
            decl.Value = ParseExpression();
            Expect(TTokenKind::Semicolon);
            aConsts.push_back(std::move(decl));
        } while (Current().Kind == TTokenKind::Identifier);
    }

    // Parses a procedure or function heading, its local var and const sections, and its 'begin ...
    // end;' body. Methods (Name.Method), default parameter values and nested routines are each
    // refused with their own message.
    std::unique_ptr<TRoutine> ParseRoutine() {
        auto routine = std::make_unique<TRoutine>();
        routine->IsFunction = Current().Kind == TTokenKind::KwFunction;
        Next();
        routine->Row = Current().Row;
        routine->Column = Current().Column;
        routine->Name = ExpectIdentifier();
        if (Current().Kind == TTokenKind::Dot)
            Fail(QStringLiteral("Methods cannot be declared in a script"));
        if (Accept(TTokenKind::LParen)) {
            if (!Accept(TTokenKind::RParen)) {
                do {
                    // Each ';'-separated group has one mode shared by all its names: in 'var a, b:
                    // Integer; s: string', a and b are Var and s is Value.
                    TParamMode mode = TParamMode::Value;
                    if (Accept(TTokenKind::KwVar))
                        mode = TParamMode::Var;
                    else if (Accept(TTokenKind::KwOut))
                        mode = TParamMode::Out;
                    else if (Accept(TTokenKind::KwConst))
                        mode = TParamMode::Const;
                    const std::size_t first = routine->Params.size();
                    do {
                        TParam param;
                        param.Row = Current().Row;
                        param.Column = Current().Column;
                        param.Name = ExpectIdentifier();
                        param.Mode = mode;
                        routine->Params.push_back(std::move(param));
                    } while (Accept(TTokenKind::Comma));
                    // A group without ': Type' is left untyped.
                    if (Accept(TTokenKind::Colon)) {
                        const TTypeRef type = ParseType();
                        for (std::size_t i = first; i < routine->Params.size(); ++i)
                            routine->Params[i].Type = type;
                    }
                    if (Current().Kind == TTokenKind::Equal)
                        Fail(QStringLiteral("Default parameter values are not supported"));
                } while (Accept(TTokenKind::Semicolon));
                Expect(TTokenKind::RParen);
            }
        }
        // A result type is optional even for a function, but a procedure that declares one is an
        // error.
        if (Current().Kind == TTokenKind::Colon) {
            if (!routine->IsFunction)
                Fail(QStringLiteral("A procedure cannot have a result type"));
            Next();
            routine->ResultType = ParseType();
        }
        Expect(TTokenKind::Semicolon);
        // Local sections may repeat in any order before begin. Locals take no initial values,
        // because aGlobal is false here.
        for (;;) {
            if (Accept(TTokenKind::KwVar))
                ParseVarSection(routine->Vars, false);
            else if (Accept(TTokenKind::KwConst))
                ParseConstSection(routine->Consts);
            else if (Current().Kind == TTokenKind::KwFunction || Current().Kind == TTokenKind::KwProcedure)
                Fail(QStringLiteral("Nested routines are not supported"));
            else
                break;
        }
        if (Current().Kind != TTokenKind::KwBegin)
            Fail(QStringLiteral("'begin' expected but %1 found").arg(DescribeToken(Current())));
        routine->Body = ParseCompound();
        // Unlike the main block, a routine body ends with ';'.
        Expect(TTokenKind::Semicolon);
        return routine;
    }

    std::unique_ptr<TStmt> NewStmt(TStmtKind aKind, const TToken& aAt) {
        return std::make_unique<TStmt>(aKind, aAt.Row, aAt.Column);
    }

    std::unique_ptr<TStmt> ParseCompound() {
        auto stmt = NewStmt(TStmtKind::Compound, Current());
        Expect(TTokenKind::KwBegin);
        ParseStatementList(stmt->Body);
        Expect(TTokenKind::KwEnd);
        return stmt;
    }

    // Empty statements are dropped, so 'begin ; ; end' gives an empty body. A missing ';' is
    // reported only when the next token could start a statement; otherwise the list ends, and the
    // caller's Expect names the terminator it wanted, e.g. 'end'.
    void ParseStatementList(std::vector<std::unique_ptr<TStmt>>& aList) {
        for (;;) {
            auto stmt = ParseStatement();
            if (stmt->Kind != TStmtKind::Empty)
                aList.push_back(std::move(stmt));
            if (!Accept(TTokenKind::Semicolon)) {
                if (CanStartStatement())
                    Fail(QStringLiteral("';' expected but %1 found").arg(DescribeToken(Current())));
                return;
            }
        }
    }

    bool CanStartStatement() const {
        switch (Current().Kind) {
        case TTokenKind::Identifier:
        case TTokenKind::KwBegin:
        case TTokenKind::KwIf:
        case TTokenKind::KwWhile:
        case TTokenKind::KwRepeat:
        case TTokenKind::KwFor:
        case TTokenKind::KwCase:
        case TTokenKind::KwTry:
        case TTokenKind::KwRaise:
            return true;
        default:
            return false;
        }
    }

    std::unique_ptr<TStmt> ParseStatement() {
        // This guard bounds statement nesting, such as an if inside an if inside a begin.
        TDepthGuard guard(*this);
        const TToken& at = Current();
        switch (at.Kind) {
        case TTokenKind::KwBegin:
            return ParseCompound();
        case TTokenKind::KwIf: {
            auto stmt = NewStmt(TStmtKind::If, at);
            Next();
            stmt->Expr = ParseExpression();
            Expect(TTokenKind::KwThen);
            // The inner statement is parsed before else is looked for, so an else binds to the
            // nearest if.
            stmt->Then = ParseStatement();
            if (Accept(TTokenKind::KwElse))
                stmt->ElseStmt = ParseStatement();
            return stmt;
        }
        case TTokenKind::KwWhile: {
            auto stmt = NewStmt(TStmtKind::While, at);
            Next();
            stmt->Expr = ParseExpression();
            Expect(TTokenKind::KwDo);
            stmt->Then = ParseStatement();
            return stmt;
        }
        case TTokenKind::KwRepeat: {
            auto stmt = NewStmt(TStmtKind::Repeat, at);
            Next();
            ParseStatementList(stmt->Body);
            Expect(TTokenKind::KwUntil);
            stmt->Expr = ParseExpression();
            return stmt;
        }
        case TTokenKind::KwFor: {
            auto stmt = NewStmt(TStmtKind::For, at);
            Next();
            const TToken& var = Current();
            // The loop variable must be a plain identifier; it is stored in Target as a Name
            // expression.
            auto target = std::make_unique<TExpr>(TExprKind::Name, var.Row, var.Column);
            target->Name = ExpectIdentifier();
            stmt->Target = std::move(target);
            Expect(TTokenKind::Assign);
            stmt->Expr = ParseExpression();
            if (Accept(TTokenKind::KwDownto))
                stmt->Downto = true;
            else
                Expect(TTokenKind::KwTo);
            stmt->Limit = ParseExpression();
            Expect(TTokenKind::KwDo);
            stmt->Then = ParseStatement();
            return stmt;
        }
        case TTokenKind::KwCase:
            return ParseCase();
        case TTokenKind::KwTry:
            return ParseTry();
        case TTokenKind::KwRaise: {
            auto stmt = NewStmt(TStmtKind::Raise, at);
            Next();
            // A bare raise, followed directly by a statement end, leaves Expr empty.
            if (!IsStatementEnd())
                stmt->Expr = ParseExpression();
            return stmt;
        }
        case TTokenKind::Identifier:
            // exit, break and continue are caught here as identifiers, so no variable or routine
            // with one of these names can be assigned or called as a statement.
            if (IsIdentifier("exit")) {
                auto stmt = NewStmt(TStmtKind::Exit, at);
                Next();
                // exit may carry '(value)' or empty parentheses.
                if (Accept(TTokenKind::LParen)) {
                    if (Current().Kind != TTokenKind::RParen)
                        stmt->Expr = ParseExpression();
                    Expect(TTokenKind::RParen);
                }
                return stmt;
            }
            if (IsIdentifier("break") || IsIdentifier("continue")) {
                auto stmt = NewStmt(IsIdentifier("break") ? TStmtKind::Break : TStmtKind::Continue, at);
                Next();
                return stmt;
            }
            return ParseSimpleStatement();
        // A statement may start with '(', as in '(obj).Method'; ParseSimpleStatement then reads it
        // as a designator.
        case TTokenKind::LParen:
            return ParseSimpleStatement();
        default:
            // Any terminator gives an Empty statement. Lists drop it, and in 'if c then else s' it
            // becomes the empty then-branch.
            if (IsStatementEnd())
                return NewStmt(TStmtKind::Empty, at);
            Fail(QStringLiteral("Statement expected but %1 found").arg(DescribeToken(at)));
        }
    }

    bool IsStatementEnd() const {
        switch (Current().Kind) {
        case TTokenKind::Semicolon:
        case TTokenKind::KwEnd:
        case TTokenKind::KwElse:
        case TTokenKind::KwUntil:
        case TTokenKind::KwExcept:
        case TTokenKind::KwFinally:
        case TTokenKind::EndOfText:
            return true;
        default:
            return false;
        }
    }

    // Parses a designator first and decides afterwards. ':=' makes an assignment; anything else
    // turns the designator into a call statement, e.g. 'Log' or 'List.Clear'. A lone '=' gets a
    // message pointing to ':=', and a literal standing alone is refused.
    std::unique_ptr<TStmt> ParseSimpleStatement() {
        const TToken& at = Current();
        auto target = ParseDesignator();
        if (Current().Kind == TTokenKind::Assign) {
            const TToken& assign = Current();
            auto stmt = NewStmt(TStmtKind::Assign, assign);
            Next();
            stmt->Target = std::move(target);
            stmt->Expr = ParseExpression();
            return stmt;
        }
        if (Current().Kind == TTokenKind::Equal)
            Fail(QStringLiteral("':=' expected but '=' found"));
        if (target->Kind == TExprKind::Literal)
            FailAt(QStringLiteral("Statement expected"), at.Row, at.Column);
        auto stmt = NewStmt(TStmtKind::Call, at);
        stmt->Target = std::move(target);
        return stmt;
    }

    // Each branch lists label expressions, each with an optional '..' upper bound, e.g. '1, 3..5:
    // s'. The ';' after the last branch may be left out, and the else part is a statement list
    // rather than one statement.
    std::unique_ptr<TStmt> ParseCase() {
        auto stmt = NewStmt(TStmtKind::Case, Current());
        Next();
        stmt->Expr = ParseExpression();
        Expect(TTokenKind::KwOf);
        while (Current().Kind != TTokenKind::KwElse && Current().Kind != TTokenKind::KwEnd) {
            TCaseBranch branch;
            do {
                TCaseLabel label;
                label.Low = ParseExpression();
                if (Accept(TTokenKind::DotDot))
                    label.High = ParseExpression();
                branch.Labels.push_back(std::move(label));
            } while (Accept(TTokenKind::Comma));
            Expect(TTokenKind::Colon);
            branch.Body = ParseStatement();
            stmt->Branches.push_back(std::move(branch));
            if (!Accept(TTokenKind::Semicolon))
                break;
        }
        if (Accept(TTokenKind::KwElse)) {
            stmt->HasElse = true;
            ParseStatementList(stmt->Else);
        }
        Expect(TTokenKind::KwEnd);
        return stmt;
    }

    // The body is shared by both forms. finally gives TryFinally, with the finally statements in
    // Else. except gives TryExcept, with either 'on' handlers plus an optional else list or, when
    // no 'on' follows, a catch-all list in Else.
    std::unique_ptr<TStmt> ParseTry() {
        const TToken& at = Current();
        Next();
        std::vector<std::unique_ptr<TStmt>> body;
        ParseStatementList(body);
        if (Accept(TTokenKind::KwFinally)) {
            auto stmt = NewStmt(TStmtKind::TryFinally, at);
            stmt->Body = std::move(body);
            ParseStatementList(stmt->Else);
            Expect(TTokenKind::KwEnd);
            return stmt;
        }
        Expect(TTokenKind::KwExcept);
        auto stmt = NewStmt(TStmtKind::TryExcept, at);
        stmt->Body = std::move(body);
        if (Current().Kind == TTokenKind::KwOn) {
            while (Current().Kind == TTokenKind::KwOn) {
                TExceptHandler handler;
                Next();
                handler.Row = Current().Row;
                handler.Column = Current().Column;
                // The first identifier is the class name unless a ':' follows, as in 'on E:
                // EZeroDivide do'; the handler's position then moves to the class name.
                QString first = ExpectIdentifier();
                if (Accept(TTokenKind::Colon)) {
                    handler.VarName = first;
                    handler.Row = Current().Row;
                    handler.Column = Current().Column;
                    handler.ClassName = ExpectIdentifier();
                } else {
                    handler.ClassName = first;
                }
                Expect(TTokenKind::KwDo);
                handler.Body = ParseStatement();
                stmt->Handlers.push_back(std::move(handler));
                // Handlers are separated by ';'. Without one, the handler list ends and else or
                // end must follow.
                if (!Accept(TTokenKind::Semicolon))
                    break;
            }
            if (Accept(TTokenKind::KwElse)) {
                stmt->HasElse = true;
                ParseStatementList(stmt->Else);
            }
        } else {
            stmt->CatchAll = true;
            ParseStatementList(stmt->Else);
        }
        Expect(TTokenKind::KwEnd);
        return stmt;
    }

    // Expressions

    std::unique_ptr<TExpr> NewExpr(TExprKind aKind, int aRow, int aColumn) {
        return std::make_unique<TExpr>(aKind, aRow, aColumn);
    }
    // Height is one more than the tallest child. Each operator in a chain such as a + b + c adds a
    // level, so a long flat chain is still cut off at MaxScriptNesting; the operator loops build
    // such chains without recursion, and TDepthGuard never sees them.
    void SetHeight(TExpr& aExpr) {
        int h = 0;
        if (aExpr.Left)
            h = std::max(h, aExpr.Left->Height);
        if (aExpr.Right)
            h = std::max(h, aExpr.Right->Height);
        for (const auto& a : aExpr.Args)
            h = std::max(h, a->Height);
        aExpr.Height = h + 1;
        if (aExpr.Height > MaxScriptNesting)
            FailAt(QStringLiteral("The expression is nested too deeply"), aExpr.Row, aExpr.Column);
    }
    std::unique_ptr<TExpr> MakeBinary(TOperator aOp, const TToken& aAt, std::unique_ptr<TExpr> aLeft,
                                      std::unique_ptr<TExpr> aRight) {
        auto e = NewExpr(TExprKind::Binary, aAt.Row, aAt.Column);
        e->Op = aOp;
        e->Left = std::move(aLeft);
        e->Right = std::move(aRight);
        SetHeight(*e);
        return e;
    }

    // Relational operators have the lowest precedence and associate to the left, so 'a < b = c'
    // compares the Boolean result of a < b with c.
    std::unique_ptr<TExpr> ParseExpression() {
        TDepthGuard guard(*this);
        auto left = ParseSimpleExpression();
        for (;;) {
            TOperator op;
            switch (Current().Kind) {
            case TTokenKind::Equal:
                op = TOperator::Equal;
                break;
            case TTokenKind::NotEqual:
                op = TOperator::NotEqual;
                break;
            case TTokenKind::Less:
                op = TOperator::Less;
                break;
            case TTokenKind::LessEqual:
                op = TOperator::LessEqual;
                break;
            case TTokenKind::Greater:
                op = TOperator::Greater;
                break;
            case TTokenKind::GreaterEqual:
                op = TOperator::GreaterEqual;
                break;
            default:
                return left;
            }
            const TToken& at = Current();
            Next();
            left = MakeBinary(op, at, std::move(left), ParseSimpleExpression());
        }
    }

    // or and xor share a level with + and -, above the relational operators, so 'a = 1 or b = 2'
    // groups as '(a = (1 or b)) = 2'; conditions need brackets.
    std::unique_ptr<TExpr> ParseSimpleExpression() {
        auto left = ParseTerm();
        for (;;) {
            TOperator op;
            switch (Current().Kind) {
            case TTokenKind::Plus:
                op = TOperator::Add;
                break;
            case TTokenKind::Minus:
                op = TOperator::Sub;
                break;
            case TTokenKind::KwOr:
                op = TOperator::Or;
                break;
            case TTokenKind::KwXor:
                op = TOperator::Xor;
                break;
            default:
                return left;
            }
            const TToken& at = Current();
            Next();
            left = MakeBinary(op, at, std::move(left), ParseTerm());
        }
    }

    // and, shl and shr bind as tightly as * and div.
    std::unique_ptr<TExpr> ParseTerm() {
        auto left = ParseFactor();
        for (;;) {
            TOperator op;
            switch (Current().Kind) {
            case TTokenKind::Star:
                op = TOperator::Mul;
                break;
            case TTokenKind::Slash:
                op = TOperator::Divide;
                break;
            case TTokenKind::KwDiv:
                op = TOperator::IntDiv;
                break;
            case TTokenKind::KwMod:
                op = TOperator::Mod;
                break;
            case TTokenKind::KwAnd:
                op = TOperator::And;
                break;
            case TTokenKind::KwShl:
                op = TOperator::Shl;
                break;
            case TTokenKind::KwShr:
                op = TOperator::Shr;
                break;
            default:
                return left;
            }
            const TToken& at = Current();
            Next();
            left = MakeBinary(op, at, std::move(left), ParseFactor());
        }
    }

    // Unary operators recurse, so 'not not x' and '- -1' nest, and each level passes both
    // TDepthGuard and SetHeight.
    std::unique_ptr<TExpr> ParseFactor() {
        TDepthGuard guard(*this);
        const TToken& at = Current();
        TOperator op;
        switch (at.Kind) {
        case TTokenKind::KwNot:
            op = TOperator::Not;
            break;
        case TTokenKind::Minus:
            op = TOperator::Negate;
            break;
        case TTokenKind::Plus:
            op = TOperator::Plus;
            break;
        default:
            return ParseDesignator();
        }
        Next();
        auto e = NewExpr(TExprKind::Unary, at.Row, at.Column);
        e->Op = op;
        e->Left = ParseFactor();
        SetHeight(*e);
        return e;
    }

    // A primary followed by member accesses, calls and indexes.
    std::unique_ptr<TExpr> ParseDesignator() {
        // Integer, real and nil literals return at once, so nothing may follow them. A string
        // literal, a bracketed expression or a name continues into the suffix loop.
        const TToken& at = Current();
        std::unique_ptr<TExpr> e;
        switch (at.Kind) {
        case TTokenKind::IntegerLiteral:
            e = NewExpr(TExprKind::Literal, at.Row, at.Column);
            e->Value = TScriptValue::Integer(at.IntValue);
            Next();
            return e;
        case TTokenKind::RealLiteral:
            e = NewExpr(TExprKind::Literal, at.Row, at.Column);
            e->Value = TScriptValue::Real(at.RealValue);
            Next();
            return e;
        case TTokenKind::StringLiteral:
            e = NewExpr(TExprKind::Literal, at.Row, at.Column);
            e->Value = TScriptValue::String(at.Text);
            Next();
            break;
        case TTokenKind::KwNil:
            e = NewExpr(TExprKind::Literal, at.Row, at.Column);
            e->Value = TScriptValue::Nil();
            Next();
            return e;
        case TTokenKind::LParen:
            Next();
            e = ParseExpression();
            Expect(TTokenKind::RParen);
            break;
        case TTokenKind::Identifier:
            e = NewExpr(TExprKind::Name, at.Row, at.Column);
            e->Name = at.Text;
            Next();
            break;
        default:
            Fail(QStringLiteral("Expression expected but %1 found").arg(DescribeToken(at)));
        }
        for (;;) {
            const TToken& t = Current();
            if (t.Kind == TTokenKind::Dot) {
                Next();
                auto m = NewExpr(TExprKind::Member, Current().Row, Current().Column);
                m->Name = ExpectIdentifier();
                m->Left = std::move(e);
                SetHeight(*m);
                e = std::move(m);
            } else if (t.Kind == TTokenKind::LParen) {
                // Only a Name or a Member can be called, so 'a[1](x)' and 'f(x)(y)' fail. The call
                // node takes the callee's position, not that of the '('.
                if (e->Kind != TExprKind::Name && e->Kind != TExprKind::Member)
                    Fail(QStringLiteral("Only routines and methods can be called"));
                auto c = NewExpr(TExprKind::Call, e->Row, e->Column);
                Next();
                ParseArguments(c->Args, TTokenKind::RParen);
                c->Left = std::move(e);
                SetHeight(*c);
                e = std::move(c);
            } else if (t.Kind == TTokenKind::LBracket) {
                auto x = NewExpr(TExprKind::Index, t.Row, t.Column);
                Next();
                ParseArguments(x->Args, TTokenKind::RBracket);
                // Empty brackets 'a[]' are refused, while empty call parentheses 'f()' are
                // allowed.
                if (x->Args.empty())
                    FailAt(QStringLiteral("Index expected"), t.Row, t.Column);
                x->Left = std::move(e);
                SetHeight(*x);
                e = std::move(x);
            } else {
                return e;
            }
        }
    }

    void ParseArguments(std::vector<std::unique_ptr<TExpr>>& aArgs, TTokenKind aClose) {
        if (Accept(aClose))
            return;
        do {
            aArgs.push_back(ParseExpression());
        } while (Accept(TTokenKind::Comma));
        Expect(aClose);
    }

    // Refers to ParseScript's local vector, which outlives the parser.
    std::vector<TToken>& FTokens;
    std::size_t FPos = 0;
    int FDepth = 0;
};

} // namespace

// Tokenizer errors are already in aError; parser errors are caught here. On failure aProgram may
// hold whatever was parsed before the error, because declarations are added as they are read.
bool ParseScript(const QString& aText, TProgram& aProgram, TScriptSyntaxError& aError) {
    std::vector<TToken> tokens;
    if (!TokenizeScript(aText, tokens, aError))
        return false;
    try {
        TParser(tokens).ParseProgram(aProgram);
        return true;
    } catch (const TScriptSyntaxError& e) {
        aError = e;
        return false;
    }
}

} // namespace trawlex
