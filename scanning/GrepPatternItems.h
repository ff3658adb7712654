#pragma once
// The one reader of an expression's text for the content search: it cuts the
// text into items as PCRE2 reads it outside extended syntax, so that the
// rewrites, the literal finder, the first pass and the traits agree on what
// is an item and where it ends.

#include <vector>

#include <QByteArray>

namespace trawlex {

inline bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}
inline bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool IsAsciiAlnum(char c) {
    return IsAsciiLetter(c) || IsAsciiDigit(c);
}

// Whether the character may stand in an inline setting such as "(?i-s)".
bool IsInlineFlag(char c);

// What stands at one place of an expression: a quotation runs to its "\\E", a
// class to its closing bracket, a comment, a verb's name and a callout's text
// to their ends, so that nothing inside them is taken for an item.
enum class TPatternItem {
    Literal,     // one byte standing for itself, or "$", "^" and "."
    Escape,      // a backslash and what it takes; ReadPatternItems also takes
                 // back references and calls written as groups ("(?1)", "(?&n)")
    Quotation,   // "\\Q...\\E"
    Class,       // "[...]"
    Comment,     // "(?#...)"
    Verb,        // "(*NAME)" or "(*NAME:text)"; a setting such as "(*UTF)" for ReadPatternToken
    CalloutText, // "(?C" and its delimited text (ReadPatternItems: the whole callout)
    GroupOpen,   // "(" (ReadPatternItems: with what tells the kind, "(?:", "(?<n>", "(*pla:")
    GroupClose,  // ")"
    Alternation, // "|"
    // Only from ReadPatternItems:
    Quantifier, // "*", "+", "?" or a count "{2,5}", with a "+" or "?" after it
    Setting,    // "(*UTF)" and the like at the start, "(?i)" anywhere
};

struct TPatternToken {
    TPatternItem Kind = TPatternItem::Literal;
    qsizetype End = 0;  // the first byte after it
    bool Closed = true; // false when it runs to the end of the text unclosed
};

// The item that begins at I (before the end of Pattern), with the kinds up to
// Alternation: every "(" is a GroupOpen of one byte, quantifiers are literals.
TPatternToken ReadPatternToken(const QByteArray& pattern, qsizetype i);

// Past the named class ("[:alpha:]") that begins at I inside a class, or I + 1
// where PCRE2 reads none there.
qsizetype NamedClassEnd(const QByteArray& pattern, qsizetype i);

// One item of an expression, and its text.
struct TPatternPiece {
    TPatternItem Kind = TPatternItem::Literal;
    QByteArray Text;
    bool Closed = true;
};

// The expression as items, in order; their texts make up the expression.
std::vector<TPatternPiece> ReadPatternItems(const QByteArray& pattern);

// Where the start-of-pattern settings such as "(*UTF)" or "(*LIMIT_MATCH=9)"
// end: the first byte after the leading Setting items, 0 where there are none.
qsizetype StartSettingsEnd(const QByteArray& pattern);

// Whether an inline setting or a group's settings ("(?i)", "(?x-s:") name
// Flag, or reset it with "^".
bool ChangesInlineFlag(const std::vector<TPatternPiece>& items, char flag);

// The expression the items make up.
QByteArray WritePatternItems(const std::vector<TPatternPiece>& items);

// A quantifier: its bounds (Max empty when unbounded) and its mode: '+'
// possessive, '?' lazy, otherwise greedy.
struct TQuantifier {
    QByteArray Min;
    QByteArray Max;
    char Mode = '\0';
};

// What an escape item stands for, one list for every reader of escapes.
enum class TEscapeKind {
    Character, // one character: "\\n", "\\x41", "\\o{101}", "\\cA", "\\."
    Type,      // one character of a kind: "\\d", "\\pL", "\\p{Lu}", "\\N"
    Several,   // "\\R", "\\X" and "\\C", which take no fixed number of characters
    Assertion, // "\\b", "\\B", "\\A", "\\z", "\\Z", "\\G" and "\\K"
    QuoteEnd,  // "\\E"
    Other,     // back references, calls, "\\N{U+..}", what is unknown or cut short
};

struct TEscapeMeaning {
    TEscapeKind Kind = TEscapeKind::Other;
    qint64 Code = -1; // a Character's code, -1 where it is no single byte
                      // (a character beyond ASCII after a backslash) or not read
};

// The meaning of one Escape item's text as ReadPatternItems cuts it.
TEscapeMeaning ReadEscapeMeaning(const QByteArray& text);

// What a back reference or call refers to.
struct TGroupReference {
    bool Call = false;     // runs the group again ("(?1)", "\\g<1>"), not a back reference
    bool Named = false;    // by name ("\\k<n>", "(?&n)")
    bool Relative = false; // counted from where it stands ("(?-1)", "\\g{+1}")
    qint64 Number = -1;    // the group's number, 0 for the whole expression; -1 when named
};

// What the Escape item Text refers to ("\\1", "\\g{-1}", "\\k<n>", "(?R)",
// "(?+1)", "(?&n)", "(?P=n)"); false where it is no back reference or call.
bool ReadGroupReference(const QByteArray& text, TGroupReference& ref);

// A class item cut into members: its brackets and every other byte as
// Literal items, escapes and quotations as ReadPatternToken reads them, and a
// named class ("[:alpha:]") as a Class. Their texts make up the class.
std::vector<TPatternPiece> ReadClassMembers(const QByteArray& cls);

// The end of the quantifier at I (with its mode), or -1 when there is none
// there (a brace that is no count is a literal).
qsizetype ReadQuantifier(const QByteArray& pattern, qsizetype i, TQuantifier& q);

} // namespace trawlex
