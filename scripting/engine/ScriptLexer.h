#pragma once
// Splits a script text into tokens with their row and column (both from 1).
// Identifiers and keywords are case-blind; comments are //, { } and (* *).

#include <cstdint>
#include <vector>

#include <QString>

namespace trawlex {

enum class TTokenKind : std::uint8_t {
    EndOfText,
    Identifier,
    IntegerLiteral,
    RealLiteral,
    StringLiteral,
    // Symbols
    Plus,
    Minus,
    Star,
    Slash,
    Equal,
    NotEqual,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    Assign,
    LParen,
    RParen,
    LBracket,
    RBracket,
    Comma,
    Semicolon,
    Colon,
    Dot,
    DotDot,
    // Keywords
    KwAnd,
    KwArray,
    KwBegin,
    KwCase,
    KwConst,
    KwDiv,
    KwDo,
    KwDownto,
    KwElse,
    KwEnd,
    KwExcept,
    KwFinally,
    KwFor,
    KwFunction,
    KwIf,
    KwMod,
    KwNil,
    KwNot,
    KwOf,
    KwOn,
    KwOr,
    KwOut,
    KwProcedure,
    KwProgram,
    KwRaise,
    KwRepeat,
    KwShl,
    KwShr,
    KwThen,
    KwTo,
    KwTry,
    KwUntil,
    KwUses,
    KwVar,
    KwWhile,
    KwXor,
};

struct TToken {
    TTokenKind Kind = TTokenKind::EndOfText;
    int Row = 1;
    int Column = 1;
    QString Text; // identifier as written, or the string literal's value
    std::int64_t IntValue = 0;
    double RealValue = 0;
};

struct TScriptSyntaxError {
    QString Message;
    int Row = 1;
    int Column = 1;
};

// How a token reads in an error message: the keyword or symbol, or the identifier.
QString DescribeToken(const TToken& aToken);
QString DescribeTokenKind(TTokenKind aKind);

// Tokenises the whole text. On a lexical error returns False with aError set.
bool TokenizeScript(const QString& aText, std::vector<TToken>& aTokens, TScriptSyntaxError& aError);

} // namespace trawlex
