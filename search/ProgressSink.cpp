/*
 * Keeps each progress report and then calls the matching hook, so every driver reads back the
 * values it was shown.
 */
#include "search/ProgressSink.h"

#include <algorithm>

namespace trawlex {

void TProgressSink::SetStatusText(const QString& aText) {
    FStatusText = aText;
    StatusTextChanged(FStatusText);
}

void TProgressSink::SetProgressRange(int aMin, int aMax) {
    FProgressMin = aMin;
    // A backwards range such as 10 to 5 becomes 10 to 10, empty at its minimum.
    FProgressMax = std::max(aMin, aMax);
    // The kept position moves into the new range: 80 becomes 50 for a range of 0 to 50.
    FProgressPosition = std::clamp(FProgressPosition, FProgressMin, FProgressMax);
    ProgressChanged(FProgressMin, FProgressMax, FProgressPosition);
}

void TProgressSink::SetProgressPosition(int aPosition) {
    FProgressPosition = std::clamp(aPosition, FProgressMin, FProgressMax);
    ProgressChanged(FProgressMin, FProgressMax, FProgressPosition);
}

void TProgressSink::StepProgress() {
    // At the maximum the position stays put, though the hook still reports.
    if (FProgressPosition < FProgressMax)
        ++FProgressPosition;
    ProgressChanged(FProgressMin, FProgressMax, FProgressPosition);
}

void TProgressSink::SetBusyState(TBusyState aState) {
    // Setting the current state again reports nothing.
    if (aState == FBusyState)
        return;
    const TBusyState previous = FBusyState;
    FBusyState = aState;
    BusyStateChanged(FBusyState, previous);
}

} // namespace trawlex
