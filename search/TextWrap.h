#pragma once
// Wraps a text into lines for hints, and joins lines into one for a terminal.

#include <QString>
#include <QStringView>

namespace trawlex {

// Breaks aText with aBreakStr so that no line is longer than aMaxCol characters
// where a break is possible: a line is broken after the last of aBreakChars
// that lies within it, blanks at the start of the next line are dropped, and a
// line without any such character runs on until one comes. Line ends already
// in the text start a new line. Text in single or double quotes is not broken:
// a quote opens such a run when it does not follow a letter or digit (so an
// apostrophe is no quote) and the same quote closes it later on the line.
QString WrapText(const QString& aText, const QString& aBreakStr, QStringView aBreakChars, int aMaxCol);

// A search description as its hints show it: wrapped at 90 columns with CR LF
// after a blank, comma, colon or path delimiter.
QString WrapDescriptionHint(const QString& aText);

// aText as one line: its lines (ended by CR LF, LF or CR) joined by " - ",
// empty ones left out, and every other control character (C0, DEL, C1) as
// "\x" and two hex digits.
QString OneLine(const QString& aText);

} // namespace trawlex
