#include "scanning/GrepStreamPrivate.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "scanning/GrepPatternTraits.h"

namespace trawlex {

namespace {

pcre2_match_context_8* NewBoundedMatchContext() {
    pcre2_match_context_8* context = pcre2_match_context_create_8(nullptr);
    if (context) {
        pcre2_set_match_limit_8(context, StandardMatchLimit);
        pcre2_set_depth_limit_8(context, StandardDepthLimit);
        pcre2_set_heap_limit_8(context, StandardHeapLimitKiB);
    }
    return context;
}

// DFA failures after which the standard matcher can still answer.
bool StandardCanTakeOver(int rc) {
    switch (rc) {
    case PCRE2_ERROR_DFA_UITEM:
    case PCRE2_ERROR_DFA_UCOND:
    case PCRE2_ERROR_DFA_UINVALID_UTF:
    case PCRE2_ERROR_DFA_WSSIZE:
    case PCRE2_ERROR_DFA_RECURSE:
    case PCRE2_ERROR_RECURSELOOP:
    case PCRE2_ERROR_DFA_BADRESTART:
    case PCRE2_ERROR_MATCHLIMIT:
    case PCRE2_ERROR_DEPTHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT:
        return true;
    default:
        return false;
    }
}

} // namespace

std::chrono::nanoseconds ThreadTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

bool TGrepStreamSearch::TPrivate::Poll() {
    if (FStopped)
        return true;
    if (Lazy && ThreadTime() >= LazyDeadline) {
        Regate = true;
        FStopped = true;
        return true;
    }
    const bool asks = FProgress && *FProgress;
    if (!asks && !Escape && !WholeTry)
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - FLastPoll < PollInterval)
        return false;
    FLastPoll = now;
    if (Escape || WholeTry) {
        const std::chrono::nanoseconds spent = ThreadTime();
        if (EscapeClockPending) {
            EscapeClockPending = false;
            EscapeBegun = spent - std::chrono::duration_cast<std::chrono::nanoseconds>(now - EscapeStartWall);
            EscapeDeadline = EscapeBegun + EscapeAllowed;
        }
        if (spent >= EscapeDeadline) {
            EscapeDue = Escape;
            WholeGaveUp = WholeTry;
            FStopped = true;
            return true;
        }
    }
    if (!asks)
        return false;
    FStopped = (*FProgress)(FBytesRead());
    return FStopped;
}

// The matchers' workspaces, match data and contexts, made once; False when
// memory ran out.
bool TGrepStreamSearch::TPrivate::ReadyMatchers() {
    if (FWorkspace.empty())
        FWorkspace.assign(GrepWorkspaceSize, 0);
    if (FAnywhereWorkspace.empty())
        FAnywhereWorkspace.assign(GrepWorkspaceSize, 0);
    if (!FMatchData)
        FMatchData.reset(pcre2_match_data_create_8(1, nullptr));
    // The DFA matcher counts each look-around and atomic group it evaluates
    // against the match limit, so a long line would run out of it; its calls are
    // bounded by the stop asked in between instead.
    if (!FSliceContext) {
        FSliceContext.reset(pcre2_match_context_create_8(nullptr));
        if (FSliceContext)
            pcre2_set_match_limit_8(FSliceContext.get(), std::numeric_limits<std::uint32_t>::max());
    }
    if (!FStandardContext)
        FStandardContext.reset(NewBoundedMatchContext());
    if (!FFoldContext) {
        FFoldContext.reset(pcre2_match_context_create_8(nullptr));
        if (FFoldContext) {
            pcre2_set_callout_8(FFoldContext.get(), OnFoldCallout, this);
            pcre2_set_match_limit_8(FFoldContext.get(), std::numeric_limits<std::uint32_t>::max());
        }
    }
    if (!FWholeContext) {
        FWholeContext.reset(NewBoundedMatchContext());
        if (FWholeContext)
            pcre2_set_callout_8(FWholeContext.get(), OnWholeTextCallout, this);
    }
    return FMatchData && FSliceContext && FStandardContext && FFoldContext && FWholeContext;
}

// The standard matcher over the whole text until Deadline (processor time);
// False when it gave up, and the block-wise search is to answer.
bool TGrepStreamSearch::TPrivate::TryWholeText(TGrepByteSource& source, qint64 size, const TProgress& progress,
                                               QString& errMsg, std::chrono::nanoseconds deadline,
                                               TResult& result) {
    if (!ReadyMatchers())
        return false;
    int errorCode = 0;
    if (!WholeCode.IsCompiled() && !CompileWholeText(WholeSource, errorCode))
        WholeSource.clear();
    // Without its callout the search could not be stopped.
    if (!WholeTicks)
        return false;
    WholeTry = true;
    WholeGaveUp = false;
    EscapeDeadline = deadline;
    result = SearchWholeText(source, size, progress, errMsg);
    WholeTry = false;
    const bool gaveUp = WholeGaveUp || (result == SR_Error && StandardCanTakeOver(Failure));
    WholeGaveUp = false;
    if (!gaveUp) {
        // The whole text was in view: no run of CRs was cut.
        CrRunCut = false;
        return true;
    }
    FStopped = false;
    Failure = 0;
    errMsg.clear();
    return false;
}

TGrepStreamSearch::TResult TGrepStreamSearch::TPrivate::SearchEscaping(TGrepByteSource& source, qint64 size,
                                                                       const TProgress& progress,
                                                                       QString& errMsg) {
    // An expression that can match nothing is only read through.
    if (size > EscapeMaxText || WholeText || WholeSource.isEmpty() || Never)
        return Search(source, size, progress, errMsg);
    const std::chrono::nanoseconds allowed =
        EscapeBaseTime + std::chrono::nanoseconds(size * EscapeNanosecondsPerByte);
    TResult result = SR_NotFound;
    if (WholeFirst)
        return TryWholeText(source, size, progress, errMsg, ThreadTime() + allowed, result)
                   ? result
                   : Search(source, size, progress, errMsg);
    Escape = true;
    EscapeDue = false;
    EscapeClockPending = true;
    EscapeStartWall = std::chrono::steady_clock::now();
    EscapeAllowed = allowed;
    result = Search(source, size, progress, errMsg);
    Escape = false;
    EscapeClockPending = false;
    if (result != SR_Stopped || !EscapeDue)
        return result;
    EscapeDue = false;
    FStopped = false;
    // The escape came at a poll, which started its clock.
    const std::chrono::nanoseconds now = ThreadTime();
    if (TryWholeText(source, size, progress, errMsg, now + (now - EscapeBegun), result))
        return result;
    return Search(source, size, progress, errMsg);
}

TGrepStreamSearch::TResult TGrepStreamSearch::TPrivate::Search(TGrepByteSource& source, qint64 size,
                                                               const TProgress& progress, QString& errMsg) {
    // Every block keeps the text the longest look-behind may inspect.
    const qint64 keep = std::max<qint64>(Overlap, Lookbehind + 8);
    FWindow.SetSizes(BlockSize, Overlap, keep, BlankStretch);
    FWindow.SetLineEnds(LineEnds);
    Standard = NeedsStandard;
    StandardCause = NeedsStandard ? PCRE2_ERROR_DFA_UITEM : 0;
    if (!ReadyMatchers()) {
        Failure = PCRE2_ERROR_NOMEMORY;
        errMsg = Pcre2ErrorMessage(PCRE2_ERROR_NOMEMORY);
        return SR_Error;
    }
    if (WholeText)
        return SearchWholeText(source, size, progress, errMsg);
    // A UTF attempt takes its own encoding's byte-order mark for a signature, not text.
    if (!FWindow.Begin(source, ReadEncoding, size, Encoding != TGrepEncoding::Binary))
        return ReadError(errno, errMsg);
    // Nothing can match (also where the text holds fewer characters than
    // any match needs): the text is still read, so that read errors and the
    // stop count as for any other.
    while (Never || size < MinLength) {
        if (progress && progress(FWindow.BytesRead()))
            return SR_Stopped;
        if (FWindow.IsLast())
            return SR_NotFound;
        if (!FWindow.Advance(FWindow.Length(), BlockSize))
            return ReadError(errno, errMsg);
    }
    FProgress = &progress;
    FBytesRead = [this] { return FWindow.BytesRead(); };
    FLastPoll = std::chrono::steady_clock::now();
    FStopped = false;
    FCalloutsToClock = 0;
    FRun = TRun();
    TRun& run = FRun;
    // Atomic and possessive groups are matched anew from every start, all at
    // once or not, so following the starts at once only reads the text again.
    run.AnywhereFailed = Standard || !ShortestSafe;
    Sync();
    const std::uint32_t noCheck = Utf ? PCRE2_NO_UTF_CHECK : 0;

    // With the first pass, the matcher runs only from where it reports that a
    // match may start, and on from there; a later report of an earlier start
    // sets it back.
    run.Gated = Gate.IsReady() && Gate.Begin();
    run.Active = !run.Gated;
    run.CoveredFrom = run.Gated ? -1 : 0;

    for (;;) {
        // What is found from here on may be short of the truth: the caller searches again.
        if (CrRunCut)
            return SR_NotFound;
        if (Poll())
            return SR_Stopped;
        const bool last = FWindow.IsLast();
        // At the real end of the text a partial match is no match: no more text
        // can complete it. Before it, the subject's end is not the text's.
        const std::uint32_t options =
            noCheck | (last ? 0 : PCRE2_PARTIAL_HARD | PCRE2_NOTEOL) | (run.BufText > 0 ? PCRE2_NOTBOL : 0);
        TStep step = FeedGate(options, last);
        if (step == S_Found)
            return SR_Found;
        if (step == S_ReadError)
            return ReadError(errno, errMsg);
        if (step == S_Reloaded)
            continue;
        bool reloaded = false;
        for (bool done = !run.Active; !done;) {
            int rc = PCRE2_ERROR_NOMATCH;
            step = run.Mode == M_Continue   ? ContinueStep(options, rc)
                   : run.Mode == M_Anywhere ? FoldedStep(options, rc)
                                            : OrdinaryStep(options, rc);
            if (step == S_Again)
                continue;
            if (step == S_ReadError)
                return ReadError(errno, errMsg);
            if (step == S_Reloaded) {
                reloaded = true;
                break;
            }
            if (rc >= 0)
                return SR_Found;
            if (rc == StoppedCode)
                return SR_Stopped;
            if (rc != PCRE2_ERROR_NOMATCH && rc != PCRE2_ERROR_PARTIAL) {
                if (Standard || !StandardCanTakeOver(rc)) {
                    Failure = rc;
                    errMsg = Pcre2ErrorMessage(Standard && StandardCause ? StandardCause : rc);
                    return SR_Error;
                }
                step = StandardTakesOver(rc);
                if (step == S_ReadError)
                    return ReadError(errno, errMsg);
                if (step == S_Reloaded) {
                    reloaded = true;
                    break;
                }
                continue;
            }
            done = true;
        }
        if (reloaded)
            continue;
        FLastPoll = std::chrono::steady_clock::now();
        if (progress && progress(FWindow.BytesRead()))
            return SR_Stopped;
        if (last)
            return SR_NotFound;
        step = NextSubject(keep);
        if (step == S_Error) {
            Failure = PCRE2_ERROR_PARTIAL;
            errMsg = Pcre2ErrorMessage(StandardCause);
            return SR_Error;
        }
        if (step == S_ReadError)
            return ReadError(errno, errMsg);
    }
}

// A pending partial match goes on into this subject.
TGrepStreamSearch::TPrivate::TStep TGrepStreamSearch::TPrivate::ContinueStep(std::uint32_t options, int& rc) {
    TRun& run = FRun;
    if (run.RunContinue && run.RunVirtual)
        return RunOn(rc);
    if (run.RunContinue && run.RunEnd < 0) {
        if (run.RunScanned < run.BufText) {
            run.RunContinue = false;
        } else {
            const qint64 end = RunEndFrom(std::min(run.RunScanned - run.BufText, FLen));
            run.RunScanned = run.BufText + end;
            if (end < FLen)
                run.RunEnd = run.RunScanned;
        }
    }
    rc = Match(FContinueCode ? *FContinueCode : Code, run.NewStart, options | PCRE2_DFA_RESTART);
    if (rc == PCRE2_ERROR_PARTIAL && run.RunContinue && run.RunEnd >= 0 &&
        run.RunEnd < run.BufText + run.NewStart && !run.AnywhereFailed && PrepareAnywhere()) {
        // Its paths outlived a whole block after the run: the starts after the
        // run would walk that text again once it ends. All starts from its
        // first go at once instead.
        if (!ReadFrom(run.PartialStart))
            return S_ReadError;
        Fold(run.Start, false, 0);
        run.AnywhereLimit = -1;
        return S_Reloaded;
    }
    if (rc == PCRE2_ERROR_NOMATCH && run.RunContinue) {
        // No start up to the end of its run can match either.
        const qint64 floor = (run.RunEnd >= 0 ? run.RunEnd : run.RunScanned) + 1;
        run.FloorStart = std::max(run.FloorStart, floor);
        run.Mode = M_Normal;
        const qint64 next = std::min(floor, run.BufText + FLen);
        if (std::max<qint64>(next - Lookbehind, 0) >= run.BufText) {
            run.Start = next - run.BufText;
            return S_Again;
        }
        return ReadFrom(next) ? S_Reloaded : S_ReadError;
    }
    if (rc >= 0 && !Continuable && std::max<qint64>(run.PartialStart - Lookbehind, 0) >= run.BufText) {
        // The continuation may have skipped text: while the partial match's
        // start is at hand, the answer comes from an ordinary match from
        // there (further back there is nothing to check it against).
        run.Mode = M_Normal;
        run.Start = run.PartialStart - run.BufText;
        return S_Again;
    }
    if (rc == PCRE2_ERROR_NOMATCH) {
        // The partial match does not go on; the start positions after
        // its start get their turn.
        run.Mode = M_Normal;
        if (std::max<qint64>(run.PartialStart - Lookbehind, 0) >= run.BufText) {
            run.Start = run.PartialStart - run.BufText;
            return S_Again;
        }
        return AfterFailedPartial(run.PartialStart) ? S_Reloaded : S_ReadError;
    }
    return S_Decided;
}

// A pending partial match that is only the leading repeat's run reads on to
// where the run ends or what follows the repeat can begin; the search goes on
// from the start that stands for the run there.
TGrepStreamSearch::TPrivate::TStep TGrepStreamSearch::TPrivate::RunOn(int& rc) {
    TRun& run = FRun;
    run.RunContinue = false;
    run.Mode = M_Normal;
    if (run.RunScanned < run.BufText)
        return ReadFrom(run.PartialStart) ? S_Reloaded : S_ReadError;
    const qint64 stop = RunStop(run.PartialStart - run.BufText, std::min(run.RunScanned - run.BufText, FLen));
    if (stop >= FLen && !FWindow.IsLast()) {
        run.RunScanned = run.BufText + FLen;
        run.RunContinue = true;
        run.Mode = M_Continue;
        rc = PCRE2_ERROR_PARTIAL;
        return S_Decided;
    }
    const qint64 stand = std::max(run.PartialStart, run.BufText + stop - Starts.MinCount);
    run.RunStand = stand;
    if (std::max<qint64>(stand - Lookbehind, 0) < run.BufText)
        return ReadFrom(stand) ? S_Reloaded : S_ReadError;
    run.Start = stand - run.BufText;
    return S_Again;
}

// The folded expression follows its start positions all at once, from where
// Fold began it or on from the last subject.
TGrepStreamSearch::TPrivate::TStep TGrepStreamSearch::TPrivate::FoldedStep(std::uint32_t options, int& rc) {
    TRun& run = FRun;
    const bool pastLimit =
        run.AnywhereRunning && run.AnywhereLimit >= 0 && run.AnywhereLimit <= run.BufText + run.NewStart;
    FFoldLimit = run.AnywhereLimit < 0 ? PCRE2_UNSET
                                       : PCRE2_SIZE(std::max<qint64>(run.AnywhereLimit - run.BufText, 0));
    const TPcre2Code8& folded = run.AnywhereLimit < 0 && AnywhereAllReady ? AnywhereAll : Anywhere;
    rc = run.AnywhereRunning ? Match(folded, run.NewStart, options | PCRE2_DFA_RESTART)
                             : Match(folded, run.Start, options | PCRE2_ANCHORED);
    if (rc == PCRE2_ERROR_PARTIAL && !Continuable) {
        run.Mode = M_Continue;
        run.PartialStart = run.AnywhereFrom;
        run.Refold = true;
        run.RunContinue = false;
    } else if (rc == PCRE2_ERROR_PARTIAL) {
        run.AnywhereRunning = true;
        // Paths that outlive a whole block after the last start may run on
        // far: the starts after the limit would be walked again over all that
        // text once they end. Taking every start from the first one costs a
        // block or two of text read again instead.
        if (pastLimit && !run.AnywhereLong && run.AnywhereLimit >= 0) {
            if (!ReadFrom(run.AnywhereFrom))
                return S_ReadError;
            Fold(run.Start, run.AnywhereFromTried, 0);
            run.AnywhereLimit = -1;
            return S_Reloaded;
        }
        run.AnywhereLong = run.AnywhereLong || pastLimit;
    } else if (rc == StoppedCode) {
        return S_Decided;
    } else if (rc == PCRE2_ERROR_NOMATCH) {
        // No start position so far can lead to a match any more.
        run.Mode = M_Normal;
        run.AnywhereRunning = false;
        if (run.AnywhereLimit >= 0) {
            // The starts after the limit get their turn: all at once again
            // where paths ran long (so that no stretch is matched again
            // and again), else one at a time while that stays cheap.
            // In the last subject, paths that outlived the limit may well have
            // run to its end: every start there goes at once, which costs no
            // more than the rest of the text once.
            const qint64 next = run.AnywhereLimit;
            const bool longPaths = run.AnywhereLong || (pastLimit && FWindow.IsLast());
            run.FloorStart = std::max(run.FloorStart, next);
            if (longPaths || std::max<qint64>(next - Lookbehind, 0) < run.BufText ||
                next - run.BufText > FLen) {
                if (!ReadFrom(next))
                    return S_ReadError;
                if (longPaths) {
                    FromFloor();
                    Fold(run.Start, false, 0);
                    run.AnywhereLimit = -1;
                }
                return S_Reloaded;
            }
            run.Start = next - run.BufText;
            return S_Again;
        }
    } else if (rc < 0) {
        // Following every start position at once needs more room: with a
        // larger workspace from the same place, else one start at a time.
        run.AnywhereRunning = false;
        if (rc == PCRE2_ERROR_DFA_WSSIZE && GrowWorkspace()) {
            if (!ReadFrom(run.AnywhereFrom))
                return S_ReadError;
            run.AnywhereLong = false;
        } else {
            run.AnywhereFailed = true;
            if (!AfterFailedPartial(run.AnywhereFrom, run.AnywhereFromTried))
                return S_ReadError;
        }
        return S_Reloaded;
    }
    return S_Decided;
}

// The matcher tries the start positions from Start one at a time (handing
// them to the folded expression when that grows costly).
TGrepStreamSearch::TPrivate::TStep TGrepStreamSearch::TPrivate::OrdinaryStep(std::uint32_t options, int& rc) {
    TRun& run = FRun;
    FCanFold = !run.AnywhereFailed && PrepareAnywhere();
    FromFloor();
    rc = NormalStep(run.Start, options);
    if (rc == FoldCode) {
        Fold(FFoldFrom, false, 0);
        return S_Again;
    }
    if (rc == PCRE2_ERROR_PARTIAL) {
        const qint64 at = qint64(pcre2_get_ovector_pointer_8(FMatchData.get())[0]);
        // Going on with one start and, should it fail, folding the starts after
        // it would walk its text twice: the folded expression takes it and
        // the starts after it in one walk. (One at the very end of the
        // subject holds no text yet.) A start whose run of the leading
        // repeat's item reaches the end of the subject needs no other: every
        // later start in the subject follows from it.
        const bool runs = Starts.RunLed && Continuable && !Standard && FLastCode == &Code;
        const qint64 runEnd = runs ? RunEndFrom(at) : 0;
        if (FCanFold && at < FLen && !(runs && runEnd >= FLen)) {
            Fold(at, false, 0);
            return S_Again;
        }
        FContinueCode = FLastCode;
        run.Mode = M_Continue;
        run.Refold = false;
        run.PartialStart = run.BufText + at;
        run.RunContinue = runs;
        run.RunScanned = run.BufText + runEnd;
        run.RunEnd = runEnd < FLen ? run.BufText + runEnd : -1;
        run.RunVirtual =
            runs && Starts.HasFollowBytes && RunStop(at, at) >= FLen && run.BufText + at != run.RunStand;
    }
    return S_Decided;
}

// The standard matcher, with bounded limits, answers from the same place as
// the DFA matcher that failed with Rc: a continued partial match is matched
// again from its start.
TGrepStreamSearch::TPrivate::TStep TGrepStreamSearch::TPrivate::StandardTakesOver(int rc) {
    TRun& run = FRun;
    Standard = true;
    StandardCause = rc;
    run.AnywhereFailed = true;
    const bool reread = run.Mode == M_Continue;
    if (reread && !ReadFrom(run.PartialStart))
        return S_ReadError;
    run.Mode = M_Normal;
    run.AnywhereRunning = false;
    return reread ? S_Reloaded : S_Again;
}

TGrepStreamSearch::TGrepStreamSearch(TGrepEncoding encoding, bool caseSensitive)
    : D(std::make_unique<TPrivate>()) {
    D->Encoding = encoding;
    D->ReadEncoding = encoding;
    D->Utf = encoding != TGrepEncoding::Binary;
    D->Options =
        (caseSensitive ? 0u : std::uint32_t(PCRE2_CASELESS | PCRE2_DOTALL)) | (D->Utf ? PCRE2_UTF : 0u);
}

TGrepStreamSearch::~TGrepStreamSearch() = default;

void TGrepStreamSearch::SetPollInterval(int milliseconds) {
    D->PollInterval = std::chrono::milliseconds(milliseconds);
}

TGrepStreamSearch::TResult TGrepStreamSearch::Search(TGrepByteSource& source, qint64 size,
                                                     const TProgress& progress, QString& errMsg) {
    errMsg.clear();
    D->Failure = 0;
    if (!D->Code.IsCompiled()) {
        D->Failure = PCRE2_ERROR_NULL;
        errMsg = Pcre2ErrorMessage(PCRE2_ERROR_NULL);
        return SR_Error;
    }
    D->CrRunCut = false;
    const TResult result = D->SearchText(source, size, progress, errMsg);
    // A match found stands: what the cut loses is matches, never adds one.
    if (!D->CrRunCut || result == SR_Found || result == SR_Stopped || result == SR_ReadError)
        return result;
    TGrepStreamSearch* spelled = D->SpelledOutSearch(FFastPaths);
    if (!spelled)
        return result;
    const TResult again = spelled->Search(source, size, progress, errMsg);
    D->Failure = spelled->FailureCode();
    return again;
}

// The same search with "." and "\\N" written out, made when first needed.
TGrepStreamSearch* TGrepStreamSearch::TPrivate::SpelledOutSearch(bool fastPaths) {
    if (SpelledOutTried)
        return SpelledOut.get();
    SpelledOutTried = true;
    auto search = std::make_unique<TGrepStreamSearch>(Encoding, (Options & PCRE2_CASELESS) == 0);
    search->FFastPaths = fastPaths;
    search->D->PollInterval = PollInterval;
    search->D->BlockSize = BlockSize;
    search->D->Overlap = Overlap;
    search->D->BlankStretch = BlankStretch;
    search->D->FoldEagerly = FoldEagerly;
    search->D->LazyBudget = LazyBudget;
    search->D->FirstPass = FirstPass;
    QString errMsg;
    if (!search->Compile(SpelledOutPattern, errMsg))
        return nullptr;
    // Its own subjects may end between two CRs: written out, nothing is lost there.
    search->D->SpelledOutPattern.clear();
    SpelledOut = std::move(search);
    return SpelledOut.get();
}

int TGrepStreamSearch::FailureCode() const {
    return D->Failure;
}

} // namespace trawlex
