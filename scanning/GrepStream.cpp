#include "scanning/GrepStream.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/SystemErrors.h"
#include "scanning/GrepClassFolding.h"
#include "scanning/GrepLiteral.h"
#include "scanning/GrepLookahead.h"
#include "scanning/GrepPatternTraits.h"
#include "scanning/GrepPcre2.h"
#include "scanning/GrepPrefilter.h"
#include "scanning/GrepRepeats.h"
#include "scanning/GrepStartFilter.h"

namespace trawlex {

namespace {


struct TMatchContextDeleter {
    void operator()(pcre2_match_context_8* context) const { pcre2_match_context_free_8(context); }
};

// Every literal occurrence opens a window of start positions; more windows
// than this in one block are searched as one stretch.
constexpr int MaxWindowsPerBlock = 48;

// The matcher's workspace starts at the size the search is specified with and
// grows, up to this many integers, where following every path at once needs more.
// The matcher does not merge the paths of a repeat that started at different
// places, and compares every new path with all it follows, so following many
// start positions at once costs more than linear time: the folded expression
// keeps the workspace the search is specified with, and only the short look
// back of a first-pass report may take more.
constexpr std::size_t MaxWorkspaceSize = GrepWorkspaceSize;
constexpr std::size_t MaxQuickConfirmWorkspaceSize = std::size_t(1) << 14;

// A partial match that a continuation cannot be trusted with is matched again
// from its start with up to this much text in view.
constexpr qint64 MaxRematchSubject = qint64(64) << 20;

// Required literals of this many bytes or more make the first pass needless.
constexpr qsizetype MinLiteralBeforeFirstPass = 5;

// How far before a reported end the first pass's report is checked at once
// when it does not tell where the match starts.
constexpr qint64 QuickConfirmReach = 256;

// Reports of ever earlier starts each read the text again from there; after
// this many the matcher goes back to the start of the text once.
constexpr int MaxActivations = 8;

// The folded expression keeps one more path alive beside its own, which makes
// its callout every this many characters, so that the stop is asked however
// long the paths run after the last start. It ends where fewer than this many
// characters (at most four bytes each) are left: at the end of the subject it
// would look like an open partial match.
constexpr int TickCharacters = 1024;

// A matcher call from one start over more text than this, in a subject kept
// for a partial match to be matched again, is left to the folded expression,
// which asks for the stop while it runs.
constexpr qint64 LongWalk = qint64(256) << 10;

// What Match returns when the caller asked to stop between two calls.
constexpr int StoppedCode = -100000;
// What Match returns when trying the start positions one at a time grows
// costly: the folded expression is to take them on from FoldFrom.
constexpr int FoldCode = -100001;

// Trying start positions one at a time costs each start the length of its
// paths; past this many nanoseconds a start, on average over a slice of this
// much time at least, following them all at once costs less.
constexpr std::int64_t SlowStartNanoseconds = 1000;
constexpr auto SlowSliceTime = std::chrono::milliseconds(1);

// The work one call of the matcher over a slice of starts may do (calls of
// its inner function: one a start, and one for each look-around it evaluates).
constexpr std::uint32_t SliceWorkLimit = std::uint32_t(1) << 22;

// That limit does not count the characters a start's paths walk: a slice grown
// over cheap text could meet a line where each start walks to its end. A slice
// takes at most this many characters over the starts' longest walks (the rest
// of the subject), but never fewer than MinSliceStarts starts.
constexpr qint64 SliceWalkBudget = qint64(1) << 22;
constexpr qint64 MinSliceStarts = 16;

// Limits of the standard matcher, which backtracks: per start position, so that
// one call at one start ends within a small fraction of a second.
constexpr std::uint32_t StandardMatchLimit = 1000000;
constexpr std::uint32_t StandardDepthLimit = 1000000;
constexpr std::uint32_t StandardHeapLimitKiB = 64 * 1024;

// The processor time this thread has taken: a budget of work that a busy
// machine does not use up by running other programs.
std::chrono::nanoseconds ThreadTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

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

// The length of the start-of-pattern settings such as (*UTF) at the front of
// Pattern (a backtracking verb there belongs to the expression), or -1 when
// one is not of that form.
qsizetype LeadingSettingsEnd(const QByteArray& pattern) {
    qsizetype verbs = 0;
    while (pattern.mid(verbs).startsWith("(*")) {
        const qsizetype close = pattern.indexOf(')', verbs);
        if (close < 0)
            return -1;
        const QByteArray name = pattern.mid(verbs + 2, close - verbs - 2);
        if (name.contains(':'))
            return verbs;
        for (const char* verb : {"ACCEPT", "COMMIT", "F", "FAIL", "MARK", "PRUNE", "SKIP", "THEN"})
            if (name == verb)
                return verbs;
        for (qsizetype i = verbs + 2; i < close; ++i) {
            const char c = pattern[i];
            if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '='))
                return -1;
        }
        verbs = close + 1;
    }
    return verbs;
}

// Pattern with its possessive runs of one character written with look-aheads
// (after the blanks and comments of extended syntax and the quoting of text
// are undone, marks left out before: their names run to the first ")"), with
// atomic groups read as the standard matcher reads them; empty when that
// cannot be read.
QByteArray WithRunsAsLookAheads(const QByteArray& pattern, bool utf) {
    const qsizetype verbs = LeadingSettingsEnd(pattern);
    if (verbs < 0 || verbs == pattern.size())
        return {};
    const QByteArray plain = StripExtendedSyntax(WithoutMarks(pattern.mid(verbs)));
    const QByteArray unquoted = plain.isEmpty() ? QByteArray() : UnquoteText(plain, utf);
    const QByteArray rewritten = unquoted.isEmpty() ? QByteArray() : WithoutPossessiveRuns(unquoted, utf);
    return rewritten.isEmpty() ? QByteArray() : pattern.left(verbs) + rewritten;
}

// Whether the expression may hold a look-ahead (erring on the safe side): one
// that reaches the end of a subject is decided there as if the text ended.
bool MayLookAhead(const QByteArray& pattern) {
    for (const char* marker : {"(?=", "(?!", "(?*", "(*pla:", "(*nla:", "(*napla:", "(*positive_lookahead:",
                               "(*negative_lookahead:", "(*non_atomic_positive_lookahead:"})
        if (pattern.contains(marker))
            return true;
    return false;
}

// The fewest characters a match of the compiled expression takes, as PCRE2
// works it out; a setting that turns its start-up checks off does not change
// what matches, so the bound is worked out without it.
qint64 MinMatchLength(const TPcre2Code8& code, const QByteArray& pattern, std::uint32_t options) {
    std::uint32_t length = 0;
    pcre2_pattern_info_8(code.Code(), PCRE2_INFO_MINLENGTH, &length);
    const qsizetype settings = StartSettingsEnd(pattern);
    if (length == 0 && settings > 0 && pattern.left(settings).contains("(*NO_START_OPT)")) {
        QByteArray studied = pattern;
        studied.remove(studied.indexOf("(*NO_START_OPT)"), qsizetype(qstrlen("(*NO_START_OPT)")));
        TPcre2Code8 study;
        int errorCode = 0;
        if (study.Compile(studied, options, errorCode))
            pcre2_pattern_info_8(study.Code(), PCRE2_INFO_MINLENGTH, &length);
    }
    return qint64(length);
}

} // namespace

class TGrepStreamSearch::TPrivate {
public:
    TGrepEncoding Encoding = TGrepEncoding::Binary;
    // How the file is read: an expression that turns on UTF mode itself reads
    // the byte attempt's text as UTF-8.
    TGrepEncoding ReadEncoding = TGrepEncoding::Binary;
    bool Utf = false;
    std::uint32_t Options = 0;
    QByteArray Pattern;
    // What the matcher is given: "$" rewritten (OpenEndOfText).
    QByteArray MatchPattern;
    TPcre2Code8 Code;
    TGrepNeedle Needle;
    // The matcher never starts at the LF of a CR LF pair after failing at the CR.
    bool SkipsLfAfterCr = false;
    // A continued partial match of the expression finds only what the text holds.
    bool Continuable = true;
    // Asking the matcher for the shortest match loses no match of the expression.
    bool ShortestSafe = true;
    // A complete match that ends before the subject's end looked at nothing
    // after it (no look-ahead reached the end).
    bool EndsWithinView = true;
    qint64 Lookbehind = 0; // bytes of text a look-behind may inspect
    // Start positions the matcher may pass over.
    TGrepStartFilter Starts;
    TGrepLineEnds LineEnds = TGrepLineEnds::CrLf;
    // The expression with all start positions folded into one anchored match,
    // made when first needed.
    TPcre2Code8 Anywhere;
    bool AnywhereTried = false;
    bool AnywhereReady = false;
    // The same for every start to the end of the text (no limit to check).
    TPcre2Code8 AnywhereAll;
    bool AnywhereAllReady = false;
    bool IsFolded(const TPcre2Code8& code) const { return &code == &Anywhere || &code == &AnywhereAll; }
    // The expression with the ticker of the folded one beside it, for one
    // start's long walk (made with the folded expression).
    TPcre2Code8 Ticking;
    bool TickingReady = false;
    // The first pass, when Hyperscan takes the expression.
    TGrepPrefilter Gate;
    // The first pass is still to be compiled (SetLazyFirstPass); the
    // processor time searches may yet take without it, negative for none.
    bool GatePending = false;
    std::chrono::nanoseconds LazyBudget{-1};
    TGrepFirstPass FirstPass = TGrepFirstPass::AsBudgeted;
    std::chrono::nanoseconds LazyLeft{0};
    // A search without the first pass gives up at the deadline (Poll), and
    // says so in Regate.
    bool Lazy = false;
    bool Regate = false;
    std::chrono::nanoseconds LazyDeadline{0};
    bool ReadyGate();
    // Whether the DFA matcher cannot take the expression at all (back references)
    // or reads it otherwise (atomic groups, groups repeated possessively).
    bool NeedsStandard = false;
    // An expression with backtracking control verbs is matched once over the
    // whole text by the standard matcher (HoldsBacktrackingVerb), with a
    // callout at its start, where it can be added without changing what the
    // expression does, that asks for the stop at every start tried.
    bool WholeText = false;
    TPcre2Code8 WholeCode;
    bool CompileWholeText(const QByteArray& pattern, int& errorCode);
    TResult SearchWholeText(TGrepByteSource& source, qint64 size, const TProgress& progress, QString& errMsg);
    static int OnWholeTextCallout(pcre2_callout_block_8* block, void* data);
    // Whether the expression, as the matcher gets it, can match no text at all.
    bool Never = false;
    // The fewest characters a match takes (PCRE2's own bound), so the fewest
    // bytes of any file a match can be found in: a text of each encoding
    // holds at most one character a byte.
    qint64 MinLength = 0;
    // The standard matcher decides this file: the DFA matcher gave up (an item it
    // does not know, a workspace or limit too small), for the reason kept.
    bool Standard = false;
    int StandardCause = 0;
    // What ended the last search with SR_Error (FailureCode).
    int Failure = 0;
    // Under CR LF newlines, the expression with "." and "\\N" written out
    // (SpellOutAnyCharacter); empty where it holds neither. A subject that ends
    // between two CRs (inside a run of them longer than a subject takes in)
    // sets CrRunCut, and the text is searched again with the written-out form.
    QString SpelledOutPattern;
    bool CrRunCut = false;
    std::unique_ptr<TGrepStreamSearch> SpelledOut;
    bool SpelledOutTried = false;
    TGrepStreamSearch* SpelledOutSearch(bool fastPaths);

    TResult Search(TGrepByteSource& source, qint64 size, const TProgress& progress, QString& errMsg);
    // Search, with the first pass compiled once it is due (SetLazyFirstPass).
    TResult SearchText(TGrepByteSource& source, qint64 size, const TProgress& progress, QString& errMsg);

private:
    // What one search has found out so far, shared by its steps.
    enum TMode { M_Normal, M_Continue, M_Anywhere };
    struct TRun {
        qint64 BufText = 0;  // text offset of the subject's first byte
        qint64 NewStart = 0; // the first byte not in the kept overlap
        qint64 Start = 0;    // where the next ordinary match begins
        TMode Mode = M_Normal;
        bool AnywhereRunning = false;
        qint64 AnywhereFrom = 0;       // text offset where the folded expression started
        bool AnywhereFromTried = true; // whether the matcher had tried that start before
        qint64 AnywhereLimit = -1;     // text offset of the last start it takes; -1 for every start
        bool AnywhereLong = false;     // its paths outlived a block after that last start
        qint64 PartialStart = 0;       // text offset where the pending partial match began
        bool AnywhereFailed = false;   // the starts go one at a time from now on
        // The folded expression of an expression whose partial matches cannot be
        // continued is matched again from its first start with more text in view.
        bool Refold = false;
        // Every start before this text offset is decided: the folded expression
        // followed all its paths to their ends.
        qint64 FloorStart = 0;
        // The first pass runs, and whether it has reported a possible match yet.
        bool Gated = false;
        bool Active = true;
        qint64 CoveredFrom = 0; // the matcher has taken every start from here on
        int Activations = 0;
        qint64 GateFed = 0; // text offset up to which the first pass has had the text
        // The subject holds the text from a partial match's start, to match it again.
        bool Rematch = false;
        // The pending partial match began a run of the leading repeat's item,
        // which went on unbroken to RunScanned (a text offset) and, once it
        // ended, ended at RunEnd: every start up to there follows from it.
        bool RunContinue = false;
        qint64 RunScanned = 0;
        qint64 RunEnd = -1;
        // Only the repeat itself is alive (what follows it could not begin
        // yet): no matcher state is kept, the run is only read on.
        bool RunVirtual = false;
        // The start the run stands at once it stopped, which the matcher
        // follows itself (read again, it would only read on again).
        qint64 RunStand = -1;
    };
    TRun FRun;
    // What a step of the search leaves to do: its matcher call's outcome
    // decides; the next step in this subject; start again with the subject
    // read anew; a read error (errno set); a match; a matcher error.
    enum TStep { S_Decided, S_Again, S_Reloaded, S_ReadError, S_Found, S_Error };
    TStep FeedGate(std::uint32_t options, bool last);
    TStep ContinueStep(std::uint32_t options, int& rc);
    TStep RunOn(int& rc);
    TStep FoldedStep(std::uint32_t options, int& rc);
    TStep OrdinaryStep(std::uint32_t options, int& rc);
    TStep StandardTakesOver(int rc);
    TStep NextSubject(qint64 keep);
    void Sync();
    static TResult ReadError(int err, QString& errMsg);
    bool ReadFrom(qint64 at);
    void Fold(qint64 at, bool tried, qint64 minLimit);
    void FromFloor();
    bool AfterFailedPartial(qint64 at, bool tried = true);

public:
    // Watching another attempt's read: the text decoded so far goes through the first pass.
    TChunkSource FWatchSource;
    std::unique_ptr<TGrepTextReader> FWatchReader;
    std::vector<char> FWatchText;
    bool FWatching = false;
    bool FWatchReported = false;
    void WatchDrain(bool last);

private:
    int Match(const TPcre2Code8& code, qint64 start, std::uint32_t options, qint64 lastStart = -1);
    int MatchStarts(const TPcre2Code8& code, qint64 from, qint64 to, qint64 first, qint64 lastStart,
                    std::uint32_t options, pcre2_match_context_8* context);
    qint64 NextTriedStart(qint64 at, qint64 first, std::uint32_t options, qint64 limit) const;
    qint64 RunEndFrom(qint64 at) const;
    qint64 RunStop(qint64 at, qint64 from) const;
    int MatchOnce(const TPcre2Code8& code, qint64 start, std::uint32_t options,
                  pcre2_match_context_8* context);
    // Whether the caller asks to stop; asks it at most every PollInterval.
    bool Poll();
    int CallMatcher(const TPcre2Code8& code, qint64 start, std::uint32_t options,
                    pcre2_match_context_8* context);
    int NormalStep(qint64 start, std::uint32_t options);
    qint64 NextStart(qint64 at) const;
    bool PrepareAnywhere();
    bool FoldAnywhere();

public:
    QByteArray TakeForMatcher(const QByteArray& candidate, const QByteArray& current);

private:
    bool GrowWorkspace();
    // Whether Match may hand its start positions to the folded expression.
    bool FCanFold = false;
    // The expression whose call made the last partial match, and the one that goes on with it.
    const TPcre2Code8* FLastCode = nullptr;
    const TPcre2Code8* FContinueCode = nullptr;
    qint64 FFoldFrom = 0;
    bool QuickConfirm(qint64 end, std::uint32_t options, bool needsLookbehind);

    TGrepBlockWindow FWindow;
    qint64 FSliceStarts = 16;
    const TProgress* FProgress = nullptr;
    std::function<qint64()> FBytesRead;
    std::chrono::steady_clock::time_point FLastPoll;

public:
    std::chrono::milliseconds PollInterval{50};
    qint64 BlockSize = GrepBlockSize;
    qint64 Overlap = GrepOverlap;
    qint64 BlankStretch = MaxBlankStretch;
    bool FoldEagerly = false;
    // Set once the caller asked to stop; every later poll says so too.
    bool FStopped = false;
    // Callouts of the folded expression between two looks at the clock.
    int FCalloutsToClock = 0;

private:
    // The window's subject, as the matcher gets it (QuickConfirm shortens it for a while).
    char* FBuf = nullptr;
    qint64 FLen = 0;
    std::vector<int> FWorkspace;
    std::vector<int> FAnywhereWorkspace;
    std::size_t FWorkspaceCap = MaxWorkspaceSize;
    std::vector<int> FSavedWorkspace;
    std::vector<int> FPartialWorkspace;
    TPcre2MatchData8 FMatchData;
    std::unique_ptr<pcre2_match_context_8, TMatchContextDeleter> FSliceContext;
    std::unique_ptr<pcre2_match_context_8, TMatchContextDeleter> FStandardContext;
    std::unique_ptr<pcre2_match_context_8, TMatchContextDeleter> FFoldContext;
    std::unique_ptr<pcre2_match_context_8, TMatchContextDeleter> FWholeContext;

public:
    static constexpr std::uint32_t TickCallout = 2;
    // The last start the folded expression may take, as a subject offset.
    PCRE2_SIZE FFoldLimit = PCRE2_UNSET;
    static int OnFoldCallout(pcre2_callout_block_8* block, void* data);
};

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

bool TGrepStreamSearch::TPrivate::Poll() {
    if (FStopped)
        return true;
    if (Lazy && ThreadTime() >= LazyDeadline) {
        Regate = true;
        FStopped = true;
        return true;
    }
    if (!FProgress || !*FProgress)
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - FLastPoll < PollInterval)
        return false;
    FLastPoll = now;
    FStopped = (*FProgress)(FBytesRead());
    return FStopped;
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
    const qsizetype verbs = LeadingSettingsEnd(MatchPattern);
    if (verbs < 0)
        return false;
    const QByteArray rest = MatchPattern.mid(verbs);
    // A recursion into the whole expression would take in the added prefix, and
    // callouts of its own would meet the prefix's.
    for (const char* marker :
         {"(?R", "(?0", "(?+0", "(?-0", "\\g0", "\\g<0", "\\g'0", "\\g{0", "\\g+0", "\\g-0", "(?C"})
        if (rest.contains(marker))
            return false;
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

// Takes the window's subject.
void TGrepStreamSearch::TPrivate::Sync() {
    FBuf = FWindow.Data();
    FLen = FWindow.Length();
    if (!SpelledOutPattern.isEmpty() && FWindow.EndsInsideLineEnds() && FLen > 0 && FBuf[FLen - 1] == '\r')
        CrRunCut = true;
    FRun.BufText = FWindow.TextOffset();
    FRun.NewStart = FWindow.NewStart();
}

TGrepStreamSearch::TResult TGrepStreamSearch::TPrivate::ReadError(int err, QString& errMsg) {
    errMsg = SystemErrorMessage(WindowsErrorFromErrno(err));
    return SR_ReadError;
}

// Reads the text again from a block start that leaves room for a look-behind
// before At, and makes At the next start.
bool TGrepStreamSearch::TPrivate::ReadFrom(qint64 at) {
    if (!FWindow.ReadFrom(std::max<qint64>(at - Lookbehind, 0), at))
        return false;
    Sync();
    FRun.Rematch = false;
    FRun.Start = std::min(at - FRun.BufText, FLen);
    return true;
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

TGrepStreamSearch::TResult TGrepStreamSearch::TPrivate::Search(TGrepByteSource& source, qint64 size,
                                                               const TProgress& progress, QString& errMsg) {
    // Every block keeps the text the longest look-behind may inspect.
    const qint64 keep = std::max<qint64>(Overlap, Lookbehind + 8);
    FWindow.SetSizes(BlockSize, Overlap, keep, BlankStretch);
    FWindow.SetLineEnds(LineEnds);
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
    Standard = NeedsStandard;
    StandardCause = NeedsStandard ? PCRE2_ERROR_DFA_UITEM : 0;
    if (!FMatchData || !FSliceContext || !FStandardContext || !FFoldContext || !FWholeContext) {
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

// The expression, with the callout that asks for the stop first where that
// changes nothing else the library reads from it; False with the compiler's
// error code when it does not compile.
bool TGrepStreamSearch::TPrivate::CompileWholeText(const QByteArray& pattern, int& errorCode) {
    if (!WholeCode.Compile(pattern, Options, errorCode))
        return false;
    const qsizetype settings = LeadingSettingsEnd(pattern);
    if (settings < 0)
        return true;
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
            return WholeCode.Compile(ticking, Options, errorCode);
    }
    return true;
}

int TGrepStreamSearch::TPrivate::OnWholeTextCallout(pcre2_callout_block_8*, void* data) {
    return static_cast<TPrivate*>(data)->Poll() ? StoppedCode : 0;
}

// The whole text read at once (up to a bound), then one match over it.
TGrepStreamSearch::TResult TGrepStreamSearch::TPrivate::SearchWholeText(TGrepByteSource& source, qint64 size,
                                                                        const TProgress& progress,
                                                                        QString& errMsg) {
    if (!source.Seek(0))
        return ReadError(errno, errMsg);
    // As for the block-wise search: a UTF attempt's own mark is no text.
    qint64 textStart = 0;
    if (Encoding != TGrepEncoding::Binary) {
        unsigned char head[3] = {};
        qint64 got = 0;
        while (got < qint64(sizeof head) && got < size) {
            const qint64 n = source.Read(reinterpret_cast<char*>(head) + got, std::min<qint64>(3, size) - got);
            if (n < 0)
                return ReadError(errno, errMsg);
            if (n == 0)
                break;
            got += n;
        }
        if (EncodingFromMark(head, got) == Encoding)
            textStart = MarkLength(Encoding);
    }
    TGrepTextReader reader(source, ReadEncoding, size);
    if (!reader.Restart(textStart))
        return ReadError(errno, errMsg);
    QByteArray text;
    while (!reader.AtEnd()) {
        const qint64 at = text.size();
        if (at >= MaxRematchSubject) {
            Failure = PCRE2_ERROR_HEAPLIMIT;
            errMsg = QStringLiteral("The text is longer than %1 MB, the most that an expression with "
                                    "backtracking control verbs is matched over at once.")
                         .arg(MaxRematchSubject >> 20);
            return SR_Error;
        }
        text.resize(at + BlockSize);
        const qint64 got = reader.Fill(text.data() + at, BlockSize);
        if (got < 0)
            return ReadError(errno, errMsg);
        text.resize(at + got);
        if (progress && progress(reader.BytesRead()))
            return SR_Stopped;
        if (got == 0)
            break;
    }
    FProgress = &progress;
    FBytesRead = [&reader] { return reader.BytesRead(); };
    FLastPoll = std::chrono::steady_clock::now();
    FStopped = false;
    const int rc = pcre2_match_8(WholeCode.Code(), reinterpret_cast<PCRE2_SPTR8>(text.constData()),
                                 PCRE2_SIZE(text.size()), 0, Utf ? PCRE2_NO_UTF_CHECK : 0, FMatchData.get(),
                                 FWholeContext.get());
    FBytesRead = nullptr;
    if (rc >= 0)
        return SR_Found;
    if (rc == PCRE2_ERROR_NOMATCH)
        return SR_NotFound;
    if (rc == StoppedCode)
        return SR_Stopped;
    Failure = rc;
    errMsg = Pcre2ErrorMessage(rc);
    return SR_Error;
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

// The next subject: the last Keep bytes of this one, then a block of new text.
TGrepStreamSearch::TPrivate::TStep TGrepStreamSearch::TPrivate::NextSubject(qint64 keep) {
    TRun& run = FRun;
    qint64 keepFrom = FLen - std::min(FLen, keep);
    qint64 fresh = BlockSize;
    // A pending partial match of an expression whose continuation cannot be
    // trusted is matched again from its start with more text in view: the
    // subject keeps the text from there and grows fourfold (each time the
    // text is walked again from there), up to a bound.
    bool rematch = false;
    // (Once it was too long to hold, its start is gone: it goes on as it is.)
    if (run.Mode == M_Continue && (!Continuable || Standard) && run.PartialStart >= run.BufText) {
        const qint64 from = std::max<qint64>(run.PartialStart - Lookbehind - 4 - run.BufText, 0);
        const qint64 kept = FLen - std::min(from, keepFrom);
        // Once the text from its start has been let go (it grew too long), the
        // partial match only goes on.
        if (run.PartialStart >= run.BufText && kept + std::max(BlockSize, kept) <= MaxRematchSubject) {
            keepFrom = std::min(from, keepFrom);
            fresh = std::max(BlockSize, std::min(3 * kept, MaxRematchSubject - kept));
            rematch = true;
        } else if (Standard) {
            // The standard matcher cannot go on with a partial match.
            return S_Error;
        } else if (run.Refold) {
            // Too long to hold: its starts go one at a time.
            run.Refold = false;
            run.AnywhereFailed = true;
            return AfterFailedPartial(run.PartialStart, run.AnywhereFromTried) ? S_Reloaded : S_ReadError;
        }
    }
    if (!FWindow.Advance(keepFrom, fresh))
        return S_ReadError;
    Sync();
    run.Rematch = rematch;
    run.Start = run.NewStart;
    if (rematch) {
        run.Mode = M_Normal;
        run.Start = std::min(run.PartialStart - run.BufText, FLen);
        if (run.Refold)
            Fold(run.Start, run.AnywhereFromTried, 0);
        run.Refold = false;
    }
    return S_Again;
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

// The matcher gets Candidate, which matches the same texts as Current (the
// expression it has now), where that compiles with as many groups.
QByteArray TGrepStreamSearch::TPrivate::TakeForMatcher(const QByteArray& candidate,
                                                       const QByteArray& current) {
    if (candidate == current)
        return current;
    const QByteArray matchPattern = OpenEndOfText(candidate);
    TPcre2Code8 code;
    int errorCode = 0;
    if (!code.Compile(matchPattern, Options | PCRE2_USE_OFFSET_LIMIT, errorCode))
        return current;
    std::uint32_t captures = 0;
    std::uint32_t candidateCaptures = 0;
    pcre2_pattern_info_8(Code.Code(), PCRE2_INFO_CAPTURECOUNT, &captures);
    pcre2_pattern_info_8(code.Code(), PCRE2_INFO_CAPTURECOUNT, &candidateCaptures);
    if (candidateCaptures != captures ||
        !Code.Compile(matchPattern, Options | PCRE2_USE_OFFSET_LIMIT, errorCode))
        return current;
    MatchPattern = matchPattern;
    return candidate;
}

// A larger workspace for the folded expression, up to a bound; False when it is already that large.
bool TGrepStreamSearch::TPrivate::GrowWorkspace() {
    if (FAnywhereWorkspace.size() >= FWorkspaceCap)
        return false;
    FAnywhereWorkspace.assign(std::min(FAnywhereWorkspace.size() * 4, FWorkspaceCap), 0);
    return true;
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

void TGrepStreamSearch::SetBlockSize(qint64 blockSize, qint64 overlap, qint64 blankStretch) {
    D->BlockSize = std::max<qint64>(blockSize, 64);
    D->Overlap = std::max<qint64>(overlap, 16);
    D->BlankStretch = std::max(blankStretch, 4 * D->BlockSize);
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

void TGrepStreamSearch::SetFoldEagerly(bool on) {
    D->FoldEagerly = on;
}

bool TGrepStreamSearch::UsesLiteralScan() const {
    return !D->Needle.IsEmpty();
}

bool TGrepStreamSearch::UsesPrefilter() const {
    return D->ReadyGate();
}

TGrepNeedle TGrepStreamSearch::FileNeedle() const {
    const TGrepNeedle& needle = D->Needle;
    // A "?" in the text may stand for bytes that do not decode.
    if (needle.IsEmpty() || needle.Bytes.contains('?'))
        return {};
    TGrepNeedle out;
    switch (D->ReadEncoding) {
    case TGrepEncoding::Binary:
    case TGrepEncoding::Utf8:
        // Checking UTF-8 only turns bytes into "?".
        out.Bytes = needle.Bytes;
        out.Masks = needle.Masks;
        return out;
    case TGrepEncoding::Utf16LE:
    case TGrepEncoding::Utf16BE:
        break;
    }
    // An ASCII character of the text is one unit with a zero high byte.
    const bool little = D->ReadEncoding == TGrepEncoding::Utf16LE;
    for (qsizetype i = 0; i < needle.Bytes.size(); ++i) {
        if (static_cast<unsigned char>(needle.Bytes[i]) >= 0x80)
            return {};
        const char pair[2] = {little ? needle.Bytes[i] : '\0', little ? '\0' : needle.Bytes[i]};
        const char masks[2] = {little ? needle.Masks[i] : '\0', little ? '\0' : needle.Masks[i]};
        out.Bytes.append(pair, 2);
        out.Masks.append(masks, 2);
    }
    return out;
}

bool TGrepStreamSearch::Compile(const QString& aPattern, QString& errMsg) {
    const bool utfAttempt = D->Encoding != TGrepEncoding::Binary;
    // "\C" is one code unit of the file's encoding: in UTF-16 one unit, which
    // the text the matcher gets holds as one character.
    const bool utf16 = D->Encoding == TGrepEncoding::Utf16LE || D->Encoding == TGrepEncoding::Utf16BE;
    const QByteArray written = aPattern.toUtf8();
    const bool utfSetting = written.left(std::max<qsizetype>(StartSettingsEnd(written), 0)).contains("(*UTF)");
    const QString pattern = utf16                     ? QString::fromUtf8(CodeUnitAsCharacter(written))
                            : utfAttempt || utfSetting ? QString::fromUtf8(CodeUnitInGroup(written))
                                                       : aPattern;
    D->SpelledOutPattern.clear();
    D->SpelledOut.reset();
    D->SpelledOutTried = false;
    D->Pattern = TakeFinalLookaheads(PinStartOfText(utfAttempt ? pattern.toUtf8() : pattern.toLocal8Bit()));
    D->Needle = TGrepNeedle();
    D->Starts = TGrepStartFilter();
    // No first pass of an expression compiled before, nor one still to compile for it.
    D->Gate.Clear();
    D->GatePending = false;
    D->AnywhereTried = false;
    D->AnywhereAllReady = false;
    D->TickingReady = false;
    int errorCode = 0;
    // The expression as written decides what is an error ("$*" is one, its
    // rewritten form would not be).
    D->MatchPattern = OpenEndOfText(D->Pattern);
    if (D->MatchPattern != D->Pattern && !TPcre2Code8().Compile(D->Pattern, D->Options, errorCode)) {
        errMsg = Pcre2ErrorMessage(errorCode);
        return false;
    }
    // Every call of the matcher may be given a bound on its start positions.
    if (!D->Code.Compile(D->MatchPattern, D->Options | PCRE2_USE_OFFSET_LIMIT, errorCode)) {
        errMsg = Pcre2ErrorMessage(errorCode);
        return false;
    }
    // "(*UTF)" in the expression turns UTF mode on for the byte attempt too: its
    // text must then be valid UTF-8, cut only between characters.
    std::uint32_t allOptions = 0;
    pcre2_pattern_info_8(D->Code.Code(), PCRE2_INFO_ALLOPTIONS, &allOptions);
    D->Utf = utfAttempt || (allOptions & PCRE2_UTF) != 0;
    D->ReadEncoding = D->Utf && !utfAttempt ? TGrepEncoding::Utf8 : D->Encoding;
    // The expression as written, with no shortcut that passes over start positions.
    const QByteArray whole = utfAttempt ? pattern.toUtf8() : pattern.toLocal8Bit();
    D->WholeText = HoldsBacktrackingVerb(whole);
    if (D->WholeText) {
        if (!D->CompileWholeText(whole, errorCode)) {
            errMsg = Pcre2ErrorMessage(errorCode);
            return false;
        }
        D->Never = false;
        return true;
    }
    // The matcher gets possessive runs and atomic groups that match one way as
    // look-aheads, and no verb it cannot take where none changes the answer,
    // which lets it follow every start at once where nothing else keeps one
    // inner match.
    QByteArray matched = D->Pattern;
    const qsizetype settingsEnd = LeadingSettingsEnd(D->Pattern);
    const bool verbs = settingsEnd >= 0 && D->Pattern.indexOf("(*", settingsEnd) >= 0;
    const QByteArray lookAheads =
        KeepsOneInnerMatch(D->Pattern) || verbs ? WithRunsAsLookAheads(D->Pattern, D->Utf) : QByteArray();
    if (!lookAheads.isEmpty() && !KeepsOneInnerMatch(lookAheads)) {
        std::uint32_t captures = 0;
        pcre2_pattern_info_8(D->Code.Code(), PCRE2_INFO_CAPTURECOUNT, &captures);
        const QByteArray candidate = OpenEndOfText(lookAheads);
        std::uint32_t candidateCaptures = 0;
        if (D->Code.Compile(candidate, D->Options | PCRE2_USE_OFFSET_LIMIT, errorCode))
            pcre2_pattern_info_8(D->Code.Code(), PCRE2_INFO_CAPTURECOUNT, &candidateCaptures);
        if (D->Code.IsCompiled() && candidateCaptures == captures) {
            matched = lookAheads;
            D->MatchPattern = candidate;
        } else if (!D->Code.Compile(D->MatchPattern, D->Options | PCRE2_USE_OFFSET_LIMIT, errorCode)) {
            errMsg = Pcre2ErrorMessage(errorCode);
            return false;
        }
    }
    matched = D->TakeForMatcher(LookaroundsAsClasses(matched), matched);
    D->Never = matched.mid(std::max<qsizetype>(LeadingSettingsEnd(matched), 0)) == "(?!)";
    D->Continuable = !RunsAhead(matched);
    D->ShortestSafe = !KeepsOneInnerMatch(matched);
    D->EndsWithinView = !MayLookAhead(matched);
    std::uint32_t backRefMax = 0;
    pcre2_pattern_info_8(D->Code.Code(), PCRE2_INFO_BACKREFMAX, &backRefMax);
    D->NeedsStandard = backRefMax > 0 || HoldsAtomicGroup(matched);
    if (FFastPaths && D->Utf == utfAttempt) {
        std::u32string codePoints;
        if (D->Utf) {
            codePoints = QString::fromUtf8(D->Pattern).toStdU32String();
        } else {
            for (const char c : std::as_const(D->Pattern))
                codePoints.push_back(static_cast<unsigned char>(c));
        }
        D->Needle = FindRequiredLiteral(codePoints, (D->Options & PCRE2_CASELESS) != 0, D->Utf);
    }
    // A long required literal is found faster by the literal scan than by the
    // first pass, and rare enough that the matcher runs seldom; a short one
    // may occur everywhere.
    D->Gate.Clear();
    D->GatePending = FFastPaths && D->FirstPass != TGrepFirstPass::Never &&
                     D->Needle.Bytes.size() < MinLiteralBeforeFirstPass;
    D->LazyLeft = D->LazyBudget;
    if (D->LazyBudget.count() < 0 || D->FirstPass == TGrepFirstPass::Always)
        D->ReadyGate();
    std::uint32_t hasCrOrLf = 0;
    std::uint32_t newline = 0;
    pcre2_pattern_info_8(D->Code.Code(), PCRE2_INFO_HASCRORLF, &hasCrOrLf);
    pcre2_pattern_info_8(D->Code.Code(), PCRE2_INFO_NEWLINE, &newline);
    D->SkipsLfAfterCr = hasCrOrLf == 0 && (newline == PCRE2_NEWLINE_CRLF || newline == PCRE2_NEWLINE_ANY ||
                                           newline == PCRE2_NEWLINE_ANYCRLF);
    switch (newline) {
    case PCRE2_NEWLINE_CR:
        D->LineEnds = TGrepLineEnds::Cr;
        break;
    case PCRE2_NEWLINE_LF:
        D->LineEnds = TGrepLineEnds::Lf;
        break;
    case PCRE2_NEWLINE_ANYCRLF:
        D->LineEnds = TGrepLineEnds::AnyCrLf;
        break;
    case PCRE2_NEWLINE_ANY:
        D->LineEnds = TGrepLineEnds::Any;
        break;
    case PCRE2_NEWLINE_NUL:
        D->LineEnds = TGrepLineEnds::Nul;
        break;
    default:
        D->LineEnds = TGrepLineEnds::CrLf;
        break;
    }
    if (D->LineEnds == TGrepLineEnds::CrLf) {
        const QString spelled = QString::fromUtf8(SpellOutAnyCharacter(pattern.toUtf8()));
        if (spelled != pattern)
            D->SpelledOutPattern = spelled;
    }
    D->MinLength = MinMatchLength(D->Code, D->MatchPattern, D->Options);
    const int lookbehind = D->Code.MaxLookbehind();
    D->Lookbehind = lookbehind < 0 ? 32 : qint64(lookbehind) * (D->Utf ? 4 : 1);
    D->Starts = MakeGrepStartFilter(D->MatchPattern, D->Code, D->Options, D->Utf, D->SkipsLfAfterCr);
    return true;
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

TGrepStreamSearch::TResult TGrepStreamSearch::TPrivate::SearchText(TGrepByteSource& source, qint64 size,
                                                                   const TProgress& progress,
                                                                   QString& errMsg) {
    if (GatePending && size >= MinLength && (size > LazyFirstPassSize || LazyLeft.count() <= 0))
        ReadyGate();
    if (!GatePending)
        return Search(source, size, progress, errMsg);
    const std::chrono::nanoseconds begun = ThreadTime();
    Lazy = true;
    Regate = false;
    LazyDeadline = begun + LazyLeft;
    const TResult result = Search(source, size, progress, errMsg);
    Lazy = false;
    LazyLeft -= ThreadTime() - begun;
    // The matcher may give up on text that the first pass would have ruled out.
    if (!Regate && result != SR_Error)
        return result;
    if (!ReadyGate() && !Regate)
        return result;
    Failure = 0;
    errMsg.clear();
    return Search(source, size, progress, errMsg);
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
