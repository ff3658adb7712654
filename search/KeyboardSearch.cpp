/*
 * Builds the typed prefix: Type extends it when the last key came within FTimeout milliseconds,
 * and otherwise restarts it. Find searches only with a non-empty text.
 */
#include "search/KeyboardSearch.h"

#include "search/ResultRows.h"

namespace trawlex {

const QString& TKeyboardSearch::Type(const QString& aKeys) {
    const bool extending = FTypedAt.isValid() && FTypedAt.elapsed() < FTimeout;
    FText = extending ? FText + aKeys : aKeys;
    FTypedAt.start();
    return FText;
}

void TKeyboardSearch::Reset() {
    FText.clear();
    FTypedAt.invalidate();
}

int TKeyboardSearch::Find(const TResultRows& aRows, int aStart) const {
    return FText.isEmpty() ? -1 : aRows.FindIncremental(FText, aStart);
}

} // namespace trawlex
