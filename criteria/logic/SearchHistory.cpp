/*
 * Keeps the search window's input histories newest first, with no two entries that differ only in
 * the case of A to Z, and sorts them case-blind for the boxes.
 */
#include "criteria/logic/SearchHistory.h"

#include <algorithm>

#include "core/LineFiles.h"

namespace trawlex {

namespace {

// Only A to Z fold, as the history's comparison does.
QString AsciiLower(const QString& aText) {
    QString folded = aText;
    for (QChar& c : folded)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return folded;
}

} // namespace

QString AddToHistory(QStringList& aEntries, const QString& aText, int aCapacity) {
    const QString text = TrimControls(aText);
    const QString key = AsciiLower(text);
    // Matches are removed first, so re-adding a text already present moves it to the front without
    // dropping the oldest entry.
    aEntries.removeIf([&key](const QString& entry) { return AsciiLower(entry) == key; });
    if (aEntries.size() == aCapacity)
        aEntries.removeLast();
    aEntries.prepend(text);
    return text;
}

QStringList SortedHistory(QStringList aEntries) {
    // The sort is stable, so entries equal apart from case keep their newest-first order.
    std::stable_sort(aEntries.begin(), aEntries.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return aEntries;
}

} // namespace trawlex
