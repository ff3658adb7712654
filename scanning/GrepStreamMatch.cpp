#include "scanning/GrepStreamPrivate.h"

#include <algorithm>
#include <limits>

#include "scanning/GrepPatternTraits.h"
#include "scanning/GrepRepeats.h"

namespace trawlex {

int TGrepStreamSearch::TPrivate::OnFoldCallout(pcre2_callout_block_8* block, void* data) {
    auto* self = static_cast<TPrivate*>(data);
    if (block->callout_number == TickCallout) {
        if (block->current_position + 4 * PCRE2_SIZE(TickCharacters) > block->subject_length)
            return 1;
        return self->Poll() ? StoppedCode : 0;
    }
    // A positive answer ends this path: the prefix goes no further.
    if (block->current_position >= self->FFoldLimit)
        return 1;
    // One call may take a long subject: the stop is asked in between.
    if (--self->FCalloutsToClock <= 0) {
        self->FCalloutsToClock = 4096;
        if (self->Poll())
            return StoppedCode;
    }
    return 0;
}

int TGrepStreamSearch::TPrivate::CallMatcher(const TPcre2Code8& code, qint64 start, std::uint32_t options,
                                             pcre2_match_context_8* context) {
    if (Standard && &code == &Code)
        return pcre2_match_8(code.Code(), reinterpret_cast<PCRE2_SPTR8>(FBuf), PCRE2_SIZE(FLen),
                             PCRE2_SIZE(start),
                             options & ~std::uint32_t(PCRE2_DFA_SHORTEST | PCRE2_DFA_RESTART),
                             FMatchData.get(), context ? context : FStandardContext.get());
    // The folded expression follows every start position at once and has a
    // workspace of its own that grows; a fresh call of it is simply made again
    // with more room, a continued one cannot be.
    const bool folded = IsFolded(code);
    for (;;) {
        std::vector<int>& workspace = folded ? FAnywhereWorkspace : FWorkspace;
        const int rc = pcre2_dfa_match_8(code.Code(), reinterpret_cast<PCRE2_SPTR8>(FBuf), PCRE2_SIZE(FLen),
                                         PCRE2_SIZE(start), options, FMatchData.get(), context,
                                         workspace.data(), workspace.size());
        if (rc == PCRE2_ERROR_DFA_WSSIZE && folded && (options & PCRE2_DFA_RESTART) == 0 && GrowWorkspace())
            continue;
        return rc;
    }
}

// One call of the matcher. Where it is safe, it stops at the first complete
// match, so that a longer path reaching the end of the subject cannot turn it
// into a partial match; atomic and possessive groups and subroutine calls need
// their longest inner match, so those expressions are matched in full. With
// more text to come, a match ending at the end of the subject may rest on an
// end-of-subject assertion ("$", "\b", "\z") that the next block could undo:
// the call is made again in full, which reports it as partial. (Before the
// end of the text the subject is matched with PCRE2_NOTEOL, and "$" holds at
// its end only as a partial match: OpenEndOfText.)
int TGrepStreamSearch::TPrivate::MatchOnce(const TPcre2Code8& code, qint64 start, std::uint32_t options,
                                           pcre2_match_context_8* context) {
    const std::uint32_t shortest = ShortestSafe ? std::uint32_t(PCRE2_DFA_SHORTEST) : 0u;
    if ((options & PCRE2_PARTIAL_HARD) == 0)
        return CallMatcher(code, start, options | shortest, context);
    const bool restart = (options & PCRE2_DFA_RESTART) != 0;
    std::vector<int>& workspace = IsFolded(code) ? FAnywhereWorkspace : FWorkspace;
    if (restart)
        FSavedWorkspace = workspace;
    int rc = CallMatcher(code, start, options | shortest, context);
    PCRE2_SIZE* const ovector = pcre2_get_ovector_pointer_8(FMatchData.get());
    bool full = !shortest;
    if (rc >= 0 && shortest && qint64(ovector[1]) >= FLen) {
        if (restart)
            workspace = FSavedWorkspace;
        rc = CallMatcher(code, start, options, context);
        full = true;
    }
    if (rc != PCRE2_ERROR_PARTIAL)
        return rc;
    // Asked for the shortest match, the matcher returns at the first complete
    // one it reaches: a partial match then hides none.
    if (!full) {
        ovector[1] = PCRE2_SIZE(FLen);
        return rc;
    }
    // A hard partial match hides a complete match from the same start (or, when
    // going on, from the same paths): asked again with a soft partial match, the
    // matcher reports it. One that ends before the end of the subject stands;
    // otherwise the partial match and its state are kept. (A look-ahead that
    // reached the end would have taken it for the end of the text there.)
    const PCRE2_SIZE partialAt = ovector[0];
    if (!EndsWithinView) {
        ovector[1] = PCRE2_SIZE(FLen);
        return PCRE2_ERROR_PARTIAL;
    }
    FPartialWorkspace = workspace;
    if (restart)
        workspace = FSavedWorkspace;
    const std::uint32_t soft = (options & ~std::uint32_t(PCRE2_PARTIAL_HARD)) | PCRE2_PARTIAL_SOFT |
                               (restart ? 0u : std::uint32_t(PCRE2_ANCHORED));
    const int softRc = CallMatcher(code, restart ? start : qint64(partialAt), soft | shortest, context);
    if (softRc >= 0 && qint64(ovector[1]) < FLen)
        return softRc;
    workspace.swap(FPartialWorkspace);
    ovector[0] = partialAt;
    ovector[1] = PCRE2_SIZE(FLen);
    return PCRE2_ERROR_PARTIAL;
}

// The outcome of one call of the matcher from Start, trying start positions up
// to LastStart (all when negative). An unanchored call tries its start
// positions in slices, each one call, so that no call runs long and the stop is
// asked between them; the size of a slice follows the time the last one took.
int TGrepStreamSearch::TPrivate::Match(const TPcre2Code8& code, qint64 start, std::uint32_t options,
                                       qint64 lastStart) {
    const bool standard = Standard && &code == &Code;
    pcre2_match_context_8* context = standard ? FStandardContext.get() : FSliceContext.get();
    if (options & (PCRE2_ANCHORED | PCRE2_DFA_RESTART)) {
        pcre2_set_offset_limit_8(context, PCRE2_UNSET);
        return MatchOnce(code, start, options, &code == &Code ? context : FFoldContext.get());
    }
    if (lastStart < 0 || lastStart > FLen)
        lastStart = FLen;
    FLastCode = &code;
    // One start's paths may walk all of a long subject in one call: the start
    // of a partial match matched again walks with the ticker, and the starts
    // after it go all at once, so that the stop is asked while they run.
    if (&code == &Code && !standard && FRun.Rematch && FLen - start > LongWalk &&
        (FCanFold || PrepareAnywhere()) && TickingReady) {
        FLastCode = &Ticking;
        const int rc = MatchOnce(Ticking, start, options | PCRE2_ANCHORED, FFoldContext.get());
        if (rc != PCRE2_ERROR_NOMATCH || start >= lastStart)
            return rc;
        FLastCode = &code;
        start = NextStart(start);
        if (FCanFold) {
            FFoldFrom = start;
            return FoldCode;
        }
    }
    // A slice grown over cheap text may meet text where each start walks
    // far: the work of one call is bounded, and past the bound its starts
    // go all at once, or else the call is made again without the bound.
    const bool bounded = &code == &Code && !standard;
    // Starts that cannot change the answer are passed over here, so that no
    // call looks for the next start through the rest of the subject again.
    const bool filtered = bounded && (Starts.HasFirstBytes || Starts.RunLed);
    for (qint64 from = start;;) {
        if (filtered) {
            from = NextTriedStart(from, start, options, lastStart);
            if (from > lastStart)
                return PCRE2_ERROR_NOMATCH;
        }
        const qint64 slice =
            bounded ? std::min(FSliceStarts,
                               std::max(MinSliceStarts, SliceWalkBudget / std::max<qint64>(FLen - from, 1)))
                    : FSliceStarts;
        const qint64 to = std::min(lastStart, from + slice - 1);
        auto call = [&] {
            if (filtered)
                return MatchStarts(code, from, to, start, lastStart, options, context);
            pcre2_set_offset_limit_8(context, PCRE2_SIZE(to));
            return MatchOnce(code, from, options, context);
        };
        const auto began = std::chrono::steady_clock::now();
        if (bounded)
            pcre2_set_match_limit_8(context, SliceWorkLimit);
        int rc = call();
        if (bounded)
            pcre2_set_match_limit_8(context, std::numeric_limits<std::uint32_t>::max());
        if (rc == PCRE2_ERROR_MATCHLIMIT && bounded) {
            if (FCanFold) {
                FFoldFrom = from;
                return FoldCode;
            }
            rc = call();
        }
        const auto took = std::chrono::steady_clock::now() - began;
        // Only a call over a whole slice tells what a larger slice costs: one
        // cut short by LastStart (a literal's window of a few starts) may be
        // quick however far each start walks.
        const bool whole = to - from + 1 >= FSliceStarts;
        if (took > std::chrono::milliseconds(20))
            FSliceStarts = std::max<qint64>(1, FSliceStarts / 4);
        else if (whole && took < std::chrono::milliseconds(4) && FSliceStarts < (qint64(1) << 30))
            FSliceStarts *= 2;
        if (rc != PCRE2_ERROR_NOMATCH || to >= lastStart)
            return rc;
        if (Poll())
            return StoppedCode;
        if (FCanFold && &code == &Code && !standard &&
            (FoldEagerly ||
             (took >= SlowSliceTime &&
              std::chrono::duration_cast<std::chrono::nanoseconds>(took).count() / (to - from + 1) >
                  SlowStartNanoseconds))) {
            FFoldFrom = NextStart(to);
            return FoldCode;
        }
        from = NextStart(to);
        if (from > lastStart)
            return PCRE2_ERROR_NOMATCH;
    }
}

// The outcome of the starts From to To (From one the matcher tries, First the
// first start of the caller's range, which ends at LastStart), as one call
// over them would give it: in a run of the leading repeat's item only one
// start is tried, each stretch of starts between runs in one call. (A start
// tried for one before To may lie after it.)
int TGrepStreamSearch::TPrivate::MatchStarts(const TPcre2Code8& code, qint64 from, qint64 to, qint64 first,
                                             qint64 lastStart, std::uint32_t options,
                                             pcre2_match_context_8* context) {
    for (qint64 at = from;;) {
        qint64 last = to;
        if (Starts.RunLed) {
            last = at;
            while (last < to && last < FLen) {
                const qint64 next = NextStart(last);
                if (next > to || Starts.RunBytes[static_cast<unsigned char>(FBuf[next - 1])])
                    break;
                last = next;
            }
        }
        pcre2_set_offset_limit_8(context, PCRE2_SIZE(last));
        const int rc = MatchOnce(code, at, options, context);
        if (rc != PCRE2_ERROR_NOMATCH || last >= to || last >= FLen)
            return rc;
        const qint64 next = NextStart(last);
        at = NextTriedStart(next, first, options, lastStart);
        // Past To only a start tried for one before it is tried now.
        if (at > lastStart || (at > to && next > to))
            return PCRE2_ERROR_NOMATCH;
    }
}

// The first start from At that the matcher must try (past the end of the
// subject when there is none): starts before the next byte a match can begin
// with fail without a look, as PCRE2 passes over them; a start right after a
// byte the leading repeat's item takes (after First) follows from the start
// before it. A partial match may begin at the end of the subject (a
// look-behind looking at the text before it), as PCRE2 tries it there. The
// first start of a run stands for every start of it up to the least count
// before the first place what follows the repeat can begin: the one tried
// instead is the last of those (up to Limit).
qint64 TGrepStreamSearch::TPrivate::NextTriedStart(qint64 at, qint64 first, std::uint32_t options,
                                                   qint64 limit) const {
    const bool partial = (options & (PCRE2_PARTIAL_HARD | PCRE2_PARTIAL_SOFT)) != 0;
    for (;;) {
        if (at > FLen)
            return at;
        if (Starts.RunLed && at > first && at > 0 && Starts.RunBytes[static_cast<unsigned char>(FBuf[at - 1])]) {
            const qint64 end = RunEndFrom(at);
            if (end >= FLen)
                return FLen + 1;
            at = NextStart(end);
            continue;
        }
        if (Starts.HasFirstBytes && at < FLen && !Starts.FirstBytes[static_cast<unsigned char>(FBuf[at])]) {
            ++at;
            while (at < FLen && !Starts.FirstBytes[static_cast<unsigned char>(FBuf[at])])
                ++at;
            continue;
        }
        if (Starts.HasFirstBytes && at >= FLen && !partial)
            return FLen + 1;
        if (Starts.HasFollowBytes && at < FLen && Starts.RunBytes[static_cast<unsigned char>(FBuf[at])]) {
            const qint64 stand = std::max(at, RunStop(at, at) - Starts.MinCount);
            if (stand <= limit)
                return stand;
        }
        return at;
    }
}

// Where a run from the start Run stops being only the repeat's item, seen from
// From: the first byte the item does not take, or from the least count on
// the first one what follows the repeat can begin with (FLen for none).
qint64 TGrepStreamSearch::TPrivate::RunStop(qint64 run, qint64 from) const {
    const qint64 counted = run + Starts.MinCount;
    qint64 at = from;
    while (at < FLen) {
        const auto byte = static_cast<unsigned char>(FBuf[at]);
        if (!Starts.RunBytes[byte] || (at >= counted && Starts.HasFollowBytes && Starts.FollowBytes[byte]))
            break;
        ++at;
    }
    return at;
}

// The first subject offset from At whose byte the leading repeat's item does not take (FLen for none).
qint64 TGrepStreamSearch::TPrivate::RunEndFrom(qint64 at) const {
    while (at < FLen && Starts.RunBytes[static_cast<unsigned char>(FBuf[at])])
        ++at;
    return at;
}

// The outcome of matching the subject from Start, as one call of the matcher
// would give it: the first start position, in order, that gives a complete or
// partial match decides. With a needle only the start positions that can lead
// to either are tried: those at most MaxBytesBefore before an occurrence of the
// needle, and (with partial matching) those near the end of the subject.
int TGrepStreamSearch::TPrivate::NormalStep(qint64 start, std::uint32_t options) {
    if (Needle.IsEmpty())
        return Match(Code, start, options);
    auto run = [&](qint64 from, qint64 to) { return Match(Code, from, options, to); };
    qint64 windowFrom = -1;
    qint64 windowTo = -1;
    int windows = 0;
    // Adds the start positions [From, To]; runs the window before it when they do not touch.
    auto add = [&](qint64 from, qint64 to) {
        from = std::max(from, start);
        if (Utf)
            while (from > start && IsUtf8Continuation(FBuf[from]))
                --from;
        // The matcher passes over the LF of a CR LF pair after failing at the CR,
        // so a window never begins at such an LF.
        if (from > start && FBuf[from] == '\n' && FBuf[from - 1] == '\r')
            --from;
        if (windowFrom >= 0 && from <= windowTo + 1) {
            windowTo = std::max(windowTo, to);
            return PCRE2_ERROR_NOMATCH;
        }
        int rc = PCRE2_ERROR_NOMATCH;
        if (windowFrom >= 0)
            rc = run(windowFrom, windowTo);
        windowFrom = from;
        windowTo = to;
        ++windows;
        return rc;
    };
    for (qint64 pos = start;;) {
        const qint64 at = FindNeedle(FBuf, pos, FLen, Needle);
        if (at < 0)
            break;
        const int rc = add(at - Needle.MaxBytesBefore, at);
        if (rc != PCRE2_ERROR_NOMATCH)
            return rc;
        if (windows > MaxWindowsPerBlock)
            return run(windowFrom, FLen);
        pos = at + 1;
    }
    if (options & PCRE2_PARTIAL_HARD) {
        const int rc = add(FLen - Needle.PartialReach, FLen);
        if (rc != PCRE2_ERROR_NOMATCH)
            return rc;
    }
    return windowFrom >= 0 ? run(windowFrom, windowTo) : PCRE2_ERROR_NOMATCH;
}

// Where the matcher moves on after failing at At.
qint64 TGrepStreamSearch::TPrivate::NextStart(qint64 at) const {
    if (at >= FLen)
        return FLen;
    qint64 next = at + 1;
    if (Utf)
        while (next < FLen && IsUtf8Continuation(FBuf[next]))
            ++next;
    if (SkipsLfAfterCr && FBuf[at] == '\r' && next < FLen && FBuf[next] == '\n')
        ++next;
    return next;
}

bool TGrepStreamSearch::TPrivate::PrepareAnywhere() {
    // Anywhere may still hold the folded form of an expression compiled before.
    if (!AnywhereTried) {
        AnywhereTried = true;
        AnywhereReady = FoldAnywhere();
    }
    return AnywhereReady;
}

bool TGrepStreamSearch::TPrivate::FoldAnywhere() {
    // Start-of-pattern settings such as (*UTF) must stay in front.
    const qsizetype verbs = StartSettingsEnd(MatchPattern);
    const QByteArray rest = MatchPattern.mid(verbs);
    // A recursion into the whole expression would take in the added prefix, and
    // callouts of its own would meet the prefix's.
    std::vector<TPatternPiece> items;
    if (!ReadPlainItems(rest, items))
        return false;
    for (const TPatternPiece& item : items) {
        TGroupReference ref;
        if (item.Kind == TPatternItem::CalloutText ||
            (item.Kind == TPatternItem::Escape && ReadGroupReference(item.Text, ref) && ref.Number == 0))
            return false;
    }
    // The prefix takes the text before a match; the callout in it ends the
    // prefix at the last start the caller allows (FFoldLimit). Beside them
    // runs the ticker (TickCallout). The matcher does
    // not start at the LF of a CR LF pair, so neither may the folded
    // expression: the prefix takes such a pair whole.
    const QByteArray prefix =
        SkipsLfAfterCr ? "(?:(?s:(?:(?C1)(?:[^\\r]|\\r\\n|\\r(?!\\n)))*?)" : "(?:(?s:(?:(?C1).)*?)";
    // The path beside the expression's own that only asks for the stop, and never matches.
    const QByteArray ticker = "|(?s:(?:(?C" + QByteArray::number(TickCallout) + ")." + "{" +
                              QByteArray::number(TickCharacters) + "})*)(*F))";
    int errorCode = 0;
    const QByteArray own = Pattern.left(verbs) + "(?:(?:" + rest;
    TickingReady = Ticking.Compile(own + ")" + ticker, Options, errorCode) ||
                   Ticking.Compile(own + "\\E)" + ticker, Options, errorCode) ||
                   Ticking.Compile(own + "\r\n)" + ticker, Options, errorCode);
    std::uint32_t captures = 0;
    pcre2_pattern_info_8(Code.Code(), PCRE2_INFO_CAPTURECOUNT, &captures);
    // Unbounded repeats without a count keep the paths of every start few.
    const QByteArray plain = StripExtendedSyntax(rest);
    const QByteArray unquoted = plain.isEmpty() ? QByteArray() : UnquoteText(plain, Utf);
    const QByteArray countFree = unquoted.isEmpty() ? QByteArray() : CountFreeRepeats(unquoted, Utf);
    // Taking every start, the prefix needs no callout of its own.
    const QByteArray prefixAll = SkipsLfAfterCr ? "(?:(?s:(?:[^\\r]|\\r\\n|\\r(?!\\n))*?)" : "(?:(?s:.*?)";
    auto compile = [&](const QByteArray& body) {
        if (!Anywhere.Compile(Pattern.left(verbs) + prefix + body + ticker, Options, errorCode))
            return false;
        AnywhereAllReady =
            AnywhereAll.Compile(Pattern.left(verbs) + prefixAll + body + ticker, Options, errorCode);
        return true;
    };
    if (!countFree.isEmpty() && compile("(?:" + countFree + ")")) {
        std::uint32_t foldedCaptures = 0;
        pcre2_pattern_info_8(Anywhere.Code(), PCRE2_INFO_CAPTURECOUNT, &foldedCaptures);
        if (foldedCaptures == captures)
            return true;
    }
    // "\E" closes a quotation left open at the end and is ignored otherwise; a
    // comment that runs to the end of an extended expression ends at a newline.
    return compile("(?:" + rest + "\\E)") || compile("(?:" + rest + "\r\n)");
}

// The folded expression takes the start positions from At (a subject offset)
// up to the end of this subject (at least up to the text offset MinLimit,
// where a held run of CRs ends the subject early).
void TGrepStreamSearch::TPrivate::Fold(qint64 at, bool tried, qint64 minLimit) {
    TRun& run = FRun;
    run.Mode = M_Anywhere;
    run.AnywhereRunning = false;
    run.AnywhereFrom = run.BufText + at;
    run.AnywhereFromTried = tried;
    run.AnywhereLimit = std::max(run.BufText + FLen, minLimit);
    // Without going on in the next block, it takes the starts of the first
    // half only: a path from them still open at the end is long, and the
    // text it needs grows at least twofold each time.
    if (!Continuable && !FWindow.IsLast())
        run.AnywhereLimit = std::max(run.BufText + at + (FLen - at) / 2, minLimit);
    run.AnywhereLong = false;
    run.Start = at;
}

// Moves Start up to the floor, to the next place the matcher may start.
void TGrepStreamSearch::TPrivate::FromFloor() {
    TRun& run = FRun;
    if (run.BufText + run.Start > run.FloorStart)
        return;
    run.Start = std::min(run.FloorStart - run.BufText, FLen);
    if (Utf)
        while (run.Start < FLen && IsUtf8Continuation(FBuf[run.Start]))
            ++run.Start;
    if (SkipsLfAfterCr && run.Start > 0 && run.Start < FLen && FBuf[run.Start] == '\n' &&
        FBuf[run.Start - 1] == '\r')
        ++run.Start;
}

// The start positions after a failed partial match at At (or from At, when not
// Tried) get their turn: all at once where the folded expression serves, else
// one by one.
bool TGrepStreamSearch::TPrivate::AfterFailedPartial(qint64 at, bool tried) {
    if (!FRun.AnywhereFailed && PrepareAnywhere()) {
        if (!ReadFrom(at))
            return false;
        Fold(FRun.Start, tried, tried ? at + 1 : at);
        return true;
    }
    FRun.AnywhereFailed = true;
    if (!ReadFrom(at))
        return false;
    FRun.Mode = M_Normal;
    if (tried)
        FRun.Start = NextStart(FRun.Start);
    return true;
}

// The expression, with the callout that asks for the stop first where that
// changes nothing else the library reads from it; False with the compiler's
// error code when it does not compile.
bool TGrepStreamSearch::TPrivate::CompileWholeText(const QByteArray& pattern, int& errorCode) {
    WholeTicks = false;
    if (!WholeCode.Compile(pattern, Options, errorCode))
        return false;
    const qsizetype settings = StartSettingsEnd(pattern);
    // What the library knows of where and how a match may start and end.
    const auto facts = [](const TPcre2Code8& code) {
        QByteArray out;
        for (const std::uint32_t what :
             {PCRE2_INFO_CAPTURECOUNT, PCRE2_INFO_FIRSTCODETYPE, PCRE2_INFO_FIRSTCODEUNIT,
              PCRE2_INFO_LASTCODETYPE, PCRE2_INFO_LASTCODEUNIT, PCRE2_INFO_MINLENGTH, PCRE2_INFO_ALLOPTIONS,
              PCRE2_INFO_MATCHEMPTY}) {
            std::uint32_t value = 0;
            pcre2_pattern_info_8(code.Code(), what, &value);
            out.append(reinterpret_cast<const char*>(&value), sizeof value);
        }
        const std::uint8_t* bitmap = nullptr;
        pcre2_pattern_info_8(code.Code(), PCRE2_INFO_FIRSTBITMAP, &bitmap);
        if (bitmap)
            out.append(reinterpret_cast<const char*>(bitmap), 32);
        return out;
    };
    const QByteArray plain = facts(WholeCode);
    // A "\\E" closes quoted text that runs to the end; a line end closes a
    // comment of extended syntax that does.
    for (const char* close : {"\\E)", "\r\n\\E)"}) {
        const QByteArray ticking = pattern.left(settings) + "(?C255)(?:" + pattern.mid(settings) + close;
        TPcre2Code8 code;
        int ignored = 0;
        if (code.Compile(ticking, Options, ignored) && facts(code) == plain)
            return WholeTicks = WholeCode.Compile(ticking, Options, errorCode);
    }
    return true;
}

int TGrepStreamSearch::TPrivate::OnWholeTextCallout(pcre2_callout_block_8*, void* data) {
    return static_cast<TPrivate*>(data)->Poll() ? StoppedCode : 0;
}

// A larger workspace for the folded expression, up to a bound; False when it is already that large.
bool TGrepStreamSearch::TPrivate::GrowWorkspace() {
    if (FAnywhereWorkspace.size() >= FWorkspaceCap)
        return false;
    FAnywhereWorkspace.assign(std::min(FAnywhereWorkspace.size() * 4, FWorkspaceCap), 0);
    return true;
}

void TGrepStreamSearch::SetFoldEagerly(bool on) {
    D->FoldEagerly = on;
}

bool TGrepStreamSearch::UsesLiteralScan() const {
    return !D->Needle.IsEmpty();
}

} // namespace trawlex
