#pragma once
// The progress sink of an unattended run from the command line, with no
// window at all: quiet, it shows nothing; verbose, it writes one line per
// change of the busy state (on the way back to idle with the job's last
// status text, so a finished search leaves its summary) and one per hint
// about the result.
// Hints about the Abort button are left out: there is none. No one can ask
// to abort, so the pump never answers yes.

#include <cstdio>

#include "search/ProgressSink.h"

namespace trawlex {

class TConsoleProgressSink : public TProgressSink {
public:
    enum class TMode { Quiet, Verbose };

    explicit TConsoleProgressSink(TMode aMode = TMode::Quiet, std::FILE* aOut = stderr)
        : FMode(aMode), FOut(aOut) {}

    void ShowHint(const QString& aText, THintPlace aPlace, int aHideAfterMs) override;
    void HideHint() override {}
    void SetDescription(const QString& aCaption, const QString& aWrapped) override;
    // Lets queued events (timers, for one) run.
    bool ProcessMessages() override;

protected:
    void BusyStateChanged(TBusyState aState, TBusyState aPrevious) override;

private:
    void WriteLine(const QString& aText);

    TMode FMode;
    std::FILE* FOut;
};

} // namespace trawlex
