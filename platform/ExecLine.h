#pragma once
// The command lines of desktop entries ("Exec" keys): arguments separated by
// blanks, an argument with a reserved character enclosed in double quotes,
// inside which a backslash escapes " ` $ and itself. Field codes ("%f" and
// the like) are the caller's business.

#include <QString>
#include <QStringList>

namespace trawlex {

// The argument as it stands on such a line: enclosed in double quotes when it
// is empty or holds a blank, tab, line break, quote, backslash or one of
// > < ~ | & ; $ * ? # ( ) `, with " ` $ and \ escaped inside.
QString QuoteExecArgument(const QString& argument);
// The quoted arguments joined by single blanks.
QString JoinExecArguments(const QStringList& arguments);

// Splits a line into its arguments. Blanks, tabs and line breaks separate,
// double quotes group, and inside quotes a backslash escapes " ` $ and itself
// (before anything else it stands for itself, as lines in the wild expect).
// False, with Arguments emptied, when a quote is not closed.
bool SplitExecLine(const QString& line, QStringList& arguments);

} // namespace trawlex
