#pragma once
// The block-wise content search of one expression in one text encoding: the
// file is read in blocks of bounded size and searched with the DFA matcher,
// continuing partial matches across block boundaries.

#include <chrono>
#include <functional>
#include <memory>

#include <QByteArray>
#include <QString>

#include "scanning/GrepBlockWindow.h"
#include "scanning/GrepLiteral.h"

namespace trawlex {

// The DFA matcher's workspace, in integers.
constexpr int GrepWorkspaceSize = 512;

// Texts up to this size may be searched without the first pass at first
// (SetLazyFirstPass).
constexpr qint64 LazyFirstPassSize = qint64(64) << 10;

// When a searcher has its first pass: as SetLazyFirstPass says, or for every
// text from its start, or never (tests search both ways and require the same
// answers).
enum class TGrepFirstPass { AsBudgeted, Always, Never };

class TGrepStreamSearch {
public:
    // SR_ReadError: the file could not be read (the system's message); SR_Error:
    // the matcher failed (the library's message).
    enum TResult { SR_NotFound, SR_Found, SR_Stopped, SR_ReadError, SR_Error };
    // Called after each block without a match with the bytes read from the file
    // so far, and in between whenever the poll interval has passed; True stops
    // the search.
    using TProgress = std::function<bool(qint64 bytesRead)>;

    TGrepStreamSearch(TGrepEncoding encoding, bool caseSensitive);
    ~TGrepStreamSearch();
    TGrepStreamSearch(const TGrepStreamSearch&) = delete;
    TGrepStreamSearch& operator=(const TGrepStreamSearch&) = delete;

    // With the fast paths off every block is matched by the DFA matcher from
    // its first new byte; on (the default), a first pass with Hyperscan rules
    // out the text before the first place where a match may end, and the DFA
    // matcher runs only where a required literal of the expression occurs.
    // Both give the same answers. Set before Compile.
    void SetFastPaths(bool on) { FFastPaths = on; }
    // The progress is also asked while one block is searched, once this much
    // time has passed since it was last asked, so that a stop takes effect
    // soon whatever the expression.
    void SetPollInterval(int milliseconds);
    // Blocks of BlockSize new bytes that keep Overlap bytes of the last one
    // (at least 64 and 16; GrepBlockSize and GrepOverlap by default), and
    // blank lines taken in whole up to BlankStretch bytes (at least four
    // blocks), so that tests cross many block edges with short texts. Set
    // before Search.
    void SetBlockSize(qint64 blockSize, qint64 overlap, qint64 blankStretch = MaxBlankStretch);
    // Start positions tried one at a time are handed to the folded expression
    // (all of them at once) when that grows costly; with this set, after every
    // slice of them that finds nothing, so that tests meet it on short texts.
    void SetFoldEagerly(bool on);

    // The first pass is compiled when a search needs it, not by Compile, which
    // costs a short text more than the search itself: a text of at most
    // LazyFirstPassSize bytes is searched without it as long as Budget lasts
    // (processor time, summed over this searcher's searches); a search that
    // outlasts it starts again from the text's start with the first pass, and
    // longer texts have it from their start. Answers are the same either way.
    // Set before Compile; a negative budget (the default) compiles it with the
    // expression.
    void SetLazyFirstPass(std::chrono::microseconds budget);
    // Set before Compile.
    void SetFirstPass(TGrepFirstPass mode);

    // Whether the compiled expression has a literal that the scan uses.
    bool UsesLiteralScan() const;
    // Whether Hyperscan takes the compiled expression for the first pass.
    bool UsesPrefilter() const;
    // Bytes that every match's text holds (the literal of the scan), as they
    // stand in a file of this searcher's encoding; empty when that cannot be
    // said. A file whose bytes do not hold them has no match for this searcher.
    TGrepNeedle FileNeedle() const;

    // Watching a file of Size bytes while another attempt reads it: the
    // file's bytes, from its start and in order, go through this searcher's
    // decoding into its first pass. BeginWatch is False without a first pass,
    // and where its own search would go without one (a text too short for
    // any match, or one it would search without the first pass at first);
    // EndWatch, after the last byte, is True when the first pass reported
    // nothing, so the file holds no match for this searcher.
    bool BeginWatch(qint64 size);
    void Watch(const char* data, qint64 length);
    bool EndWatch();

    // False with the library's message when the pattern does not compile.
    bool Compile(const QString& pattern, QString& errMsg);

    // Searches the first Size bytes of Source from its start; errors leave their
    // message in ErrMsg.
    TResult Search(TGrepByteSource& source, qint64 size, const TProgress& progress, QString& errMsg);
    // The PCRE2 result behind the last SR_Error: the failed call's, or
    // PCRE2_ERROR_PARTIAL where a partial match of the standard matcher grew
    // past what a subject may hold.
    int FailureCode() const;

private:
    class TPrivate;
    std::unique_ptr<TPrivate> D;
    bool FFastPaths = true;
};

} // namespace trawlex
