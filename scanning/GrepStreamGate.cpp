#include "scanning/GrepStreamPrivate.h"

#include <algorithm>
#include <limits>

namespace trawlex {

// The first pass takes the text of the subject it has not had yet. Where it
// reports a possible match before the text the matcher has taken, the matcher
// goes back there (reading that text again when it is no longer at hand).
TGrepStreamSearch::TPrivate::TStep TGrepStreamSearch::TPrivate::FeedGate(std::uint32_t options, bool last) {
    TRun& run = FRun;
    if (!run.Gated || run.CoveredFrom == 0 || run.BufText + FLen < run.GateFed)
        return S_Again;
    const qint64 end = run.BufText + FLen;
    qint64 bound = Gate.Scan(FBuf + (run.GateFed - run.BufText), end - run.GateFed, last);
    run.GateFed = end;
    if (bound < 0 || (run.CoveredFrom >= 0 && bound >= run.CoveredFrom))
        return S_Again;
    if (!Gate.KnowsStarts() && QuickConfirm(Gate.FirstEnd() - run.BufText, options, run.BufText > 0))
        return S_Found;
    if (++run.Activations > MaxActivations)
        bound = 0;
    run.CoveredFrom = bound;
    run.Active = true;
    run.Mode = M_Normal;
    run.Refold = false;
    run.AnywhereRunning = false;
    // A few bytes before it are kept at hand, to step back to a character's start.
    const qint64 back = std::max<qint64>(bound - 4, 0);
    const bool reread = std::max<qint64>(back - Lookbehind, 0) < run.BufText;
    if (reread && !ReadFrom(back))
        return S_ReadError;
    run.Start = std::min(bound - run.BufText, FLen);
    if (Utf)
        while (run.Start > 0 && IsUtf8Continuation(FBuf[run.Start]))
            --run.Start;
    // The matcher never starts at the LF of a CR LF pair, having tried the CR.
    if (SkipsLfAfterCr && run.Start > 0 && FBuf[run.Start] == '\n' && FBuf[run.Start - 1] == '\r')
        --run.Start;
    return reread ? S_Reloaded : S_Again;
}

// Whether a match starts shortly before End (a subject offset where the first
// pass reports that one may end) and is complete in this subject: all start
// positions there at once, with the folded expression. A match found so is
// real; finding none proves nothing.
bool TGrepStreamSearch::TPrivate::QuickConfirm(qint64 end, std::uint32_t options, bool needsLookbehind) {
    if (end < 0 || !PrepareAnywhere())
        return false;
    const qint64 from = std::max(needsLookbehind ? std::min(Lookbehind, FLen) : 0, end - QuickConfirmReach);
    qint64 at = std::min(from, FLen);
    if (Utf)
        while (at > 0 && IsUtf8Continuation(FBuf[at]))
            --at;
    // The folded expression takes its first start as given: never the LF of a CR LF pair.
    if (SkipsLfAfterCr && at > 0 && at < FLen && FBuf[at] == '\n' && FBuf[at - 1] == '\r')
        --at;
    FFoldLimit = PCRE2_UNSET;
    // The subject ends a little after the reported end (where a block may
    // end), so that the paths from every start stay few.
    const qint64 fullLength = FLen;
    qint64 limit = std::min(FLen, end + QuickConfirmReach);
    if (limit < FLen) {
        if (Utf)
            while (limit > at && IsUtf8Continuation(FBuf[limit]))
                --limit;
        limit = LastSubjectEnd(FBuf, at, limit, LineEnds, Utf);
        options |= PCRE2_PARTIAL_HARD | PCRE2_NOTEOL;
    }
    FLen = limit;
    // The look back is short, so the workspace may grow further here.
    FWorkspaceCap = MaxQuickConfirmWorkspaceSize;
    const int rc = Match(Anywhere, at, options | PCRE2_ANCHORED);
    FWorkspaceCap = MaxWorkspaceSize;
    FAnywhereWorkspace.assign(MaxWorkspaceSize, 0);
    FLen = fullLength;
    return rc >= 0;
}

void TGrepStreamSearch::TPrivate::WatchDrain(bool last) {
    for (;;) {
        const qint64 n = FWatchReader->Fill(FWatchText.data(), qint64(FWatchText.size()));
        if (n < 0) {
            FWatchReported = true;
            return;
        }
        if (n == 0)
            break;
        if (Gate.Scan(FWatchText.data(), n, false) >= 0) {
            FWatchReported = true;
            return;
        }
    }
    if (last && Gate.Scan(nullptr, 0, true) >= 0)
        FWatchReported = true;
}

bool TGrepStreamSearch::TPrivate::ReadyGate() {
    if (GatePending) {
        GatePending = false;
        Gate.Compile(Pattern, (Options & PCRE2_CASELESS) != 0, Utf);
    }
    return Gate.IsReady();
}

void TGrepStreamSearch::SetLazyFirstPass(std::chrono::microseconds budget) {
    D->LazyBudget = budget;
}

void TGrepStreamSearch::SetFirstPass(TGrepFirstPass mode) {
    D->FirstPass = mode;
}

bool TGrepStreamSearch::BeginWatch(qint64 size) {
    D->FWatching = false;
    if (size < D->MinLength || (D->GatePending && size <= LazyFirstPassSize && D->LazyLeft.count() > 0))
        return false;
    if (!D->ReadyGate() || !D->Gate.Begin())
        return false;
    D->FWatchSource.Set(nullptr, 0);
    D->FWatchReader = std::make_unique<TGrepTextReader>(D->FWatchSource, D->ReadEncoding,
                                                        std::numeric_limits<qint64>::max(), true);
    D->FWatchText.resize(std::size_t(GrepBlockSize));
    D->FWatching = true;
    D->FWatchReported = false;
    return true;
}

void TGrepStreamSearch::Watch(const char* data, qint64 length) {
    if (!D->FWatching || D->FWatchReported || length <= 0)
        return;
    D->FWatchSource.Set(data, length);
    D->WatchDrain(false);
}

bool TGrepStreamSearch::EndWatch() {
    if (!D->FWatching)
        return false;
    D->FWatching = false;
    if (!D->FWatchReported) {
        D->FWatchReader->EndText();
        D->WatchDrain(true);
    }
    D->FWatchReader.reset();
    return !D->FWatchReported;
}

bool TGrepStreamSearch::UsesPrefilter() const {
    return D->ReadyGate();
}

TGrepStreamSearch::TResult TGrepStreamSearch::TPrivate::SearchText(TGrepByteSource& source, qint64 size,
                                                                   const TProgress& progress,
                                                                   QString& errMsg) {
    if (GatePending && size >= MinLength && (size > LazyFirstPassSize || LazyLeft.count() <= 0))
        ReadyGate();
    if (!GatePending)
        return SearchEscaping(source, size, progress, errMsg);
    const std::chrono::nanoseconds begun = ThreadTime();
    Lazy = true;
    Regate = false;
    LazyDeadline = begun + LazyLeft;
    const TResult result = SearchEscaping(source, size, progress, errMsg);
    Lazy = false;
    LazyLeft -= ThreadTime() - begun;
    // The matcher may give up on text that the first pass would have ruled out.
    if (!Regate && result != SR_Error)
        return result;
    if (!ReadyGate() && !Regate)
        return result;
    Failure = 0;
    errMsg.clear();
    return SearchEscaping(source, size, progress, errMsg);
}

} // namespace trawlex
