#pragma once
// What the content search reads from the text of an expression, erring on the
// safe side, to choose how the block-wise matcher may treat it.

#include <QByteArray>

#include "scanning/GrepPatternItems.h"

namespace trawlex {

// Whether the expression holds an item that the matcher evaluates as a match of
// its own running ahead of the current position (look-ahead, atomic and
// possessive groups, conditions, recursion and subroutine calls, verbs): a
// partial match that ends inside one is reported where the item began, and
// the state kept for going on with the next block skips the text after it.
bool RunsAhead(const QByteArray& pattern);

// Whether the expression holds an item that takes one inner match and keeps it
// (atomic groups, possessive quantifiers, recursion and subroutine calls): the
// matcher, asked for its shortest match, takes the shortest inner one there.
bool KeepsOneInnerMatch(const QByteArray& pattern);

// Whether the expression holds an atomic group ("(?>...)", "(*atomic:...)",
// an atomic script run) or a group repeated possessively. The DFA matcher of
// PCRE2 takes the longest inner match of such a group where the standard
// matcher takes the first that lets it go on ("(?>a|ab)c" finds nothing in
// "abc", "(?>a??)ab" finds "ab"), and misreads possessive repeats of groups
// ("(?:a|ab)(?:/)*+b" on "ab"): where one is left, the standard matcher
// decides. Errs on the side of yes.
bool HoldsAtomicGroup(const QByteArray& pattern);

// Whether the expression holds a backtracking control verb ("(*COMMIT)",
// "(*PRUNE)", "(*SKIP)", "(*THEN)", "(*ACCEPT)", with or without a name):
// what one start's failure leaves to the later starts (none at all after
// "(*COMMIT)", none before the place of "(*SKIP)") holds only for one match
// over the whole text from its start.
bool HoldsBacktrackingVerb(const QByteArray& pattern);

// The expression with "\\A" and "\\G" written as a circumflex outside
// multi-line mode, which holds only where the text begins however the text is
// cut into subjects.
QByteArray PinStartOfText(const QByteArray& pattern);

// The expression with "$" written as "(?:$|\\z)" and "\\Z" as
// "(?:(?-m:$)|\\z)": the same wherever the text ends, while in a subject
// matched with PCRE2_NOTEOL (more text follows it) neither takes its end, or a
// line end before it, for the end of the text, and one that the text after
// the subject could make true keeps the match partial.
QByteArray OpenEndOfText(const QByteArray& pattern);

// The expression with "." and "\\N" written out as classes and look-aheads,
// for CR LF newlines: PCRE2 10.42's DFA matcher, told that more text follows,
// does not let "." or "\\N" take a CR at the very end of a subject (it may be
// half of a CR LF pair) and, where another path of the match goes on, drops
// that path for good. Written out, the CR is taken alone where no LF follows
// in view, which is right wherever a subject may end after a CR.
QByteArray SpellOutAnyCharacter(const QByteArray& pattern);

// The expression with "\\C" (one code unit) written as one character,
// "(?s:.)": the UTF-16 attempts give the matcher their text in UTF-8, where a
// code unit of the file (a whole character outside the supplementary planes)
// is one to four bytes.
// RepeatInside takes a repeat of it into the group ("(?s:.++)"), for the
// standard matcher over a whole text, which then keeps its short cut for a
// leading run.
QByteArray CodeUnitAsCharacter(const QByteArray& pattern, bool repeatInside = false);

// The expression with each "\\C" in a group of its own, "(?:\\C)". In UTF
// mode PCRE2 10.42's standard matcher (the DFA matcher does not take "\\C"
// there) reports no partial match inside a repeat of "\\C" with a least
// count ("\\C{3}", "\\C+") at the end of a subject, so a match across it
// would be lost; it does for the repeated group.
QByteArray CodeUnitInGroup(const QByteArray& pattern);

} // namespace trawlex
