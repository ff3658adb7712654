#pragma once
// The orders of the result list: the logical order of names (in a locale),
// the text order, every column's comparison of two rows, and the sort of all
// rows by one column with keys that agree with that comparison.

#include <optional>
#include <vector>

#include <QCollator>
#include <QLocale>
#include <QString>
#include <QStringView>

#include "core/TreeData.h"

namespace trawlex {

// Names in code-unit order: letter case ignored, runs of digits compared as
// numbers; equal numbers with more leading zeros first. Negative, 0 or positive.
int CompareLogical(QStringView a, QStringView b);
// Text order: by character code with only the ASCII letters folded.
int CompareTextAscii(QStringView a, QStringView b);

// The logical order of names in a locale: linguistic (letter case ignored,
// runs of digits by value), with CompareLogical deciding what the locale
// leaves equal, so that it is a total order of distinct texts up to case.
// The C locale has no linguistic rules and uses CompareLogical alone.
class TLogicalOrder {
public:
    explicit TLogicalOrder(const QLocale& aLocale = QLocale());
    int Compare(QStringView a, QStringView b) const;
    bool Linguistic() const { return FCollator.has_value(); }
    // A key whose comparison gives the locale's part of Compare (keys that
    // compare equal leave the decision to CompareLogical). Only when Linguistic().
    QCollatorSortKey Key(QStringView aText) const { return FCollator->sortKey(aText.toString()); }

private:
    std::optional<QCollator> FCollator;
};

// Negative, 0 or positive when 1 sorts before, with or after 2 (ascending),
// as a column's comparison states it: the date columns take times less than
// a second apart as equal, and a folder row as first node is equal to any row
// by extension. 0 for a null record or a column of 19 or more.
int CompareRows(const TTreeData* a1, const TTreeData* a2, int aColumn, const TLogicalOrder& aOrder);

// The order of aRows by one column (-1 as the full name): element k is the
// index of the row that goes to place k. Agrees with CompareRows; rows of
// equal keys keep their order in both directions.
std::vector<int> SortedRowOrder(const std::vector<const TTreeData*>& aRows, int aColumn, bool aDescending,
                                const TLogicalOrder& aOrder);

} // namespace trawlex
