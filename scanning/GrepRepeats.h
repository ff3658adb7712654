#pragma once
// The DFA matcher counts the repetitions of a one-character item whose count
// is unbounded ("\N+", "[a-z]{2,}"), so paths that began at different places
// never merge and following every start at once needs room that grows with the
// line. The same expression with those repeats written as a fixed part and a
// star ("\N\N*", "[a-z]{2}[a-z]*") matches the same texts, and the star keeps
// no count.

#include <QByteArray>

namespace trawlex {

// Pattern with every unbounded repeat of a one-character item (a literal, ".",
// a class, an escape for a character or a character type) rewritten so, or an
// empty text when the expression holds something this does not read
// (back references, quoted text, extended syntax not undone beforehand).
// Utf tells whether a literal character may take several bytes.
QByteArray CountFreeRepeats(const QByteArray& pattern, bool utf);

// Pattern with every possessive repeat of an item that always takes exactly
// one character ("\N++", "[ab]{2,5}+") or of a group holding a fixed sequence
// of such items ("(?:ab)++"), written with a look-ahead that ends the run where
// the item stops matching ("(?:\N+(?!\N))"); atomic groups whose
// alternatives each match one way, runs taken whole, as a group where each
// alternative first makes sure no earlier one matches ("(?>a|ab)" as
// "(?:a|(?!a)ab)"): the first alternative that matches wins, as the standard
// matcher reads it; marks no verb reads dropped and "(*F)" as "(?!)". The
// same texts match, and nothing keeps one inner match, so the DFA matcher may
// take its shortest match and follow every start at once. A possessive repeat
// of a group (capturing or not) from at most one repetition takes, each time,
// the first alternative that matches ("(?:ab|a)++" as
// "(?:(?:ab|(?!ab)a)+(?!ab|a))"). Runs inside such groups are taken whole where
// what follows never matches what they take, and one that may give back is
// kept to its longest match ("(?>\\w+b)" as "(?:\\w+b(?!(?<=\\w)\\w*b))").
// Empty when the expression holds something this does not read, as for
// CountFreeRepeats.
QByteArray WithoutPossessiveRuns(const QByteArray& pattern, bool utf);

// Pattern with the marks no verb reads ("(*MARK:name)", "(*:name)") left out
// and a failure that sets one ("(*F:name)") written "(*F)", before extended
// syntax or quotations are undone: a name runs to the first ")" whatever it
// holds. Names that hold a line end are kept (in extended syntax a comment
// could end inside one). Pattern unchanged where "(*SKIP:name)" reads marks.
QByteArray WithoutMarks(const QByteArray& pattern);

// Pattern with quoted text ("\Q...\E") written as escaped characters and
// lone "\E" dropped, which PCRE2 reads the same; empty when it cannot tell.
QByteArray UnquoteText(const QByteArray& pattern, bool utf);

} // namespace trawlex
