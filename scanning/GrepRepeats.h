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

} // namespace trawlex
