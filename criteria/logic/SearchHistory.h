#pragma once
// The most-recently-used rule of the search window's input histories.

#include <QString>
#include <QStringList>

namespace trawlex {

// Records aText in aEntries (newest first): the text trimmed of blanks and
// control characters, every entry equal to it regardless of the case of A to
// Z removed, the last entry dropped when exactly aCapacity remain, the text
// put first. Returns the trimmed text.
QString AddToHistory(QStringList& aEntries, const QString& aText, int aCapacity);

// The entries in the case-blind order of a sorted history box.
QStringList SortedHistory(QStringList aEntries);

} // namespace trawlex
