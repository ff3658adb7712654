#pragma once
// Look-arounds of one character that the DFA matcher can take as a plain
// class: it evaluates a look-around as a match of its own at every position
// it reaches, and a partial match inside one cannot be continued in the next
// block, while a class costs one step and continues like any character.

#include <QByteArray>

namespace trawlex {

// Pattern with each look-ahead of one single-character item X directly before
// a single-character item C written without the look-ahead, where that
// matches exactly the same characters:
//   (?!X)C  ->  [^C'X]      (C' the complement of C: \d \w \s \h \v
//                            and their negations, or a negated class's body)
//   (?=X)C  ->  X           (C a dot or \N and X a character no line end is)
//   (?!X)C  ->  (?!)        (X a dot or \N and C a character it always takes:
//                            nothing can follow; a repeat of one character or a
//                            group of only such items and the impossible item
//                            before it goes with it)
// C may carry "+", "+?" or "++": the class takes the first character and C
// the rest ("*", "*?", "*+"). The expression is returned as it is where it
// sets extended syntax, quotes text, or cannot be read.
QByteArray LookaroundsAsClasses(const QByteArray& pattern);

} // namespace trawlex
