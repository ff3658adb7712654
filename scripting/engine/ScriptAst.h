#pragma once
// The syntax tree of a script. The parser builds it; the resolver fills in
// what each name stands for (a slot of the frame, a global, a constant, a
// routine, a class) so that the interpreter never looks a name up while it runs.

#include <cstdint>
#include <memory>
#include <vector>

#include <QString>

#include "scripting/engine/ScriptValue.h"

namespace trawlex {

class TScriptClass;
struct TScriptRoutineDef;
struct TScriptMethodDef;
struct TScriptPropertyDef;

// The declared type of a variable or parameter; values assigned are converted to it.
enum class TTypeKind : std::uint8_t { Variant, Integer, Real, DateTime, String, Boolean, Object };

struct TTypeRef {
    TTypeKind Kind = TTypeKind::Variant;
    const TScriptClass* Class = nullptr; // for Object: the class named, if any
    QString Name;                        // as written; empty when untyped
    int Row = 1;
    int Column = 1;
};

enum class TExprKind : std::uint8_t {
    Literal,
    Name,
    Unary,
    Binary,
    Call,
    Member,
    Index,
};

enum class TNameTarget : std::uint8_t {
    Unresolved,
    Local,    // slot of the current frame
    LocalRef, // slot of the current frame holding a by-reference parameter
    Global,   // global variable
    Constant, // value known at compile time
    Routine,  // script routine, called without arguments
    Native,   // library routine, called without arguments
    ClassRef, // a class, used for its constructors
};

enum class TOperator : std::uint8_t {
    Add,
    Sub,
    Mul,
    Divide, // "/"
    IntDiv,
    Mod,
    And,
    Or,
    Xor,
    Shl,
    Shr,
    Equal,
    NotEqual,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    Negate,
    Plus,
    Not,
};

struct TRoutine;

struct TExpr {
    TExprKind Kind;
    int Row = 1;
    int Column = 1;
    int Height = 1;

    // Literal and Constant names
    TScriptValue Value;
    // Name and Member
    QString Name;
    TNameTarget Target = TNameTarget::Unresolved;
    int Slot = -1;
    TTypeKind SlotType = TTypeKind::Variant;
    const TScriptClass* SlotClass = nullptr;
    const TRoutine* Routine = nullptr;
    const TScriptRoutineDef* Native = nullptr;
    const TScriptClass* Class = nullptr;
    // Unary and Binary
    TOperator Op = TOperator::Add;
    // Operand(s), the callee, the object of a member or the base of an index
    std::unique_ptr<TExpr> Left;
    std::unique_ptr<TExpr> Right;
    // Call and Index arguments
    std::vector<std::unique_ptr<TExpr>> Args;

    // Member lookups remember the last class seen.
    mutable const TScriptClass* CacheClass = nullptr;
    mutable const TScriptMethodDef* CacheMethod = nullptr;
    mutable const TScriptPropertyDef* CacheProperty = nullptr;

    TExpr(TExprKind aKind, int aRow, int aColumn) : Kind(aKind), Row(aRow), Column(aColumn) {}
};

enum class TStmtKind : std::uint8_t {
    Empty,
    Compound,
    Assign,
    Call,
    If,
    While,
    Repeat,
    For,
    Case,
    TryExcept,
    TryFinally,
    Raise,
    Exit,
    Break,
    Continue,
};

struct TStmt;

struct TCaseLabel {
    std::unique_ptr<TExpr> Low;
    std::unique_ptr<TExpr> High; // null unless a range
};

struct TCaseBranch {
    std::vector<TCaseLabel> Labels;
    std::unique_ptr<TStmt> Body;
};

struct TExceptHandler {
    QString VarName; // empty for "on Exception do"
    QString ClassName;
    int Row = 1;
    int Column = 1;
    const TScriptClass* Class = nullptr;
    int Slot = -1;
    std::unique_ptr<TStmt> Body;
};

struct TStmt {
    TStmtKind Kind;
    int Row = 1;
    int Column = 1;

    std::unique_ptr<TExpr> Target; // Assign target, For variable, Call expression
    std::unique_ptr<TExpr> Expr;   // value, condition, case selector, raise object, Exit value, For start
    std::unique_ptr<TExpr> Limit;  // For limit
    bool Downto = false;
    // Compound, Repeat bodies, the try part, except and finally parts
    std::vector<std::unique_ptr<TStmt>> Body;
    std::vector<std::unique_ptr<TStmt>> Else; // else part of case and of an except block; finally part
    bool HasElse = false;
    std::unique_ptr<TStmt> Then; // If then part, While/For body
    std::unique_ptr<TStmt> ElseStmt;
    std::vector<TCaseBranch> Branches;
    std::vector<TExceptHandler> Handlers;
    bool CatchAll = false; // "except" statements without "on" handlers

    TStmt(TStmtKind aKind, int aRow, int aColumn) : Kind(aKind), Row(aRow), Column(aColumn) {}
};

enum class TParamMode : std::uint8_t { Value, Const, Var, Out };

struct TParam {
    QString Name;
    TParamMode Mode = TParamMode::Value;
    TTypeRef Type;
    int Row = 1;
    int Column = 1;
    int Slot = -1;
};

struct TVarDecl {
    QString Name;
    TTypeRef Type;
    std::unique_ptr<TExpr> Init; // globals only
    int Row = 1;
    int Column = 1;
    int Slot = -1;
};

struct TConstDecl {
    QString Name;
    std::unique_ptr<TExpr> Value;
    int Row = 1;
    int Column = 1;
};

struct TRoutine {
    QString Name;
    int Row = 1;
    int Column = 1;
    bool IsFunction = false;
    TTypeRef ResultType;
    std::vector<TParam> Params;
    std::vector<TVarDecl> Vars;
    std::vector<TConstDecl> Consts;
    std::unique_ptr<TStmt> Body;
    // Filled by the resolver: the frame holds Result (functions), the
    // parameters, the variables and the exception variables.
    int FrameSize = 0;
    std::vector<TTypeKind> SlotTypes;
};

struct TUsesEntry {
    QString Name;
    int Row = 1;
    int Column = 1;
};

struct TProgram {
    std::vector<TUsesEntry> Uses;
    std::vector<TVarDecl> Vars;
    std::vector<TConstDecl> Consts;
    std::vector<std::unique_ptr<TRoutine>> Routines;
    std::unique_ptr<TStmt> Main; // optional "begin ... end." block
    std::vector<TTypeKind> GlobalTypes;
};

} // namespace trawlex
