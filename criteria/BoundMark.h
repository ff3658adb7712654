#pragma once
// The mark of a bound box whose text does not read (a size that is no
// number, a date that is no date): red text and the error as its tip.

#include <QString>

class QWidget;

namespace trawlex {

// Marks aBox with aError, or clears the mark when aError is empty.
void MarkBound(QWidget* aBox, const QString& aError);

} // namespace trawlex
