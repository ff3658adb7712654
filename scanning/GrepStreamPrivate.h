#pragma once
// What the block-wise content search shares between its parts: the driver
// (GrepStream.cpp), the reading of the text (GrepStreamRead.cpp), the first
// pass (GrepStreamGate.cpp), the matching strategies (GrepStreamMatch.cpp) and
// the preparing of the expression (GrepStreamCompile.cpp).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>

#include "scanning/GrepBlockWindow.h"
#include "scanning/GrepLiteral.h"
#include "scanning/GrepPcre2.h"
#include "scanning/GrepPrefilter.h"
#include "scanning/GrepStartFilter.h"
#include "scanning/GrepStream.h"

namespace trawlex {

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

// The escape to the standard matcher over the whole text: texts up to this
// size, after this much processor time plus this much a byte (a linear
// search of the slowest kind takes less).
constexpr qint64 EscapeMaxText = qint64(16) << 20;
constexpr auto EscapeBaseTime = std::chrono::milliseconds(50);
constexpr std::int64_t EscapeNanosecondsPerByte = 50;

// The processor time this thread has taken: a budget of work that a busy
// machine does not use up by running other programs.
std::chrono::nanoseconds ThreadTime();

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
    // Whether WholeCode holds that callout, so that its search can be stopped.
    bool WholeTicks = false;
    // The expression as written, for WholeCode when the escape needs it.
    QByteArray WholeSource;
    // The escape: the DFA matcher follows every start at once, which some
    // expressions make quadratic on a long stretch (a possessive run of any
    // character, a look-behind that holds nowhere), where the standard matcher
    // answers at once. A search that has taken more processor time than the
    // text's length warrants (Poll) gives up and hands a text that fits in
    // memory to the standard matcher over the whole text, for as long again;
    // should that give up too, the block-wise search is made again to its end.
    bool Escape = false;
    bool EscapeDue = false;
    bool WholeTry = false;
    bool WholeGaveUp = false;
    std::chrono::nanoseconds EscapeDeadline{0};
    // The escape's clock starts at the search's first poll, worked back by the
    // wall time since the start: reading a thread's processor time is a system
    // call, and most files are done before their first poll.
    bool EscapeClockPending = false;
    std::chrono::steady_clock::time_point EscapeStartWall;
    std::chrono::nanoseconds EscapeAllowed{0};
    std::chrono::nanoseconds EscapeBegun{0};
    // Expressions the DFA matcher reads with look-arounds in place of possessive
    // runs or atomic groups, or cannot take at all, go to the standard matcher
    // over the whole text first.
    bool WholeFirst = false;
    TResult SearchEscaping(TGrepByteSource& source, qint64 size, const TProgress& progress, QString& errMsg);
    bool ReadyMatchers();
    bool TryWholeText(TGrepByteSource& source, qint64 size, const TProgress& progress, QString& errMsg,
                      std::chrono::nanoseconds deadline, TResult& result);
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

} // namespace trawlex
