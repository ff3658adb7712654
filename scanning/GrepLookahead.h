#pragma once
// Look-aheads that end an expression, which the content search can match as
// ordinary text: it asks only whether a file holds a match.

#include <QByteArray>

namespace trawlex {

// The expression with each positive look-ahead that nothing follows up to the
// end of the expression (in its own alternative and in every group around
// it) written as a non-capturing group: "x(?=y)" holds wherever "x(?:y)" does,
// and the matcher then neither evaluates it again at each position nor has to
// read the text before it again at a block's end. The expression is returned
// as it is where it may repeat, recurse or call out, sets extended syntax, or
// cannot be read.
QByteArray TakeFinalLookaheads(const QByteArray& pattern);

} // namespace trawlex
