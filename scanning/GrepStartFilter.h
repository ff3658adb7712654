#pragma once
// Start positions the content search's matcher can pass over without changing
// its answer: before the next byte a match can begin with, and inside a run of
// the item an expression begins with an unbounded repeat of.

#include <array>
#include <cstdint>

#include <QByteArray>

#include "scanning/GrepPcre2.h"

namespace trawlex {

struct TGrepStartFilter {
    // Every match begins with one of these bytes, and PCRE2 passes over any
    // other when looking for a start (its first code unit or start bitmap).
    bool HasFirstBytes = false;
    std::array<bool, 256> FirstBytes{};
    // The expression begins with an unbounded repeat of one single-character
    // item X (X{m,}R, greedy, lazy or possessive, nothing else at its top
    // level): X takes each of these bytes wherever it stands. A match from a
    // start right after such a byte is also a match from the start before it
    // (X takes one more character), so only the first start of each run needs
    // following.
    bool RunLed = false;
    std::array<bool, 256> RunBytes{};
    // The repeat's least count, and the bytes what follows the repeat (R) can
    // begin with, where known: inside a run R can start only at such a byte,
    // so a start in the run is as good as the one MinCount before it.
    qint64 MinCount = 0;
    bool HasFollowBytes = false;
    std::array<bool, 256> FollowBytes{};
};

// The leading repeat of an expression read in full. Item: the expression that
// matches one character as the repeat's item does (the start-of-pattern
// settings and leading inline settings in front), or an empty text where the
// expression is not of that shape or cannot be read safely (extended syntax,
// verbs, callouts, alternatives at the top level, "\\G", bounded repeats).
// Its least count, and the expression after it (the settings in front) when
// that may be matched on its own, else empty.
struct TLeadingRun {
    QByteArray Item;
    qint64 MinCount = 0;
    QByteArray Follow;
};
TLeadingRun ReadLeadingRun(const QByteArray& pattern);

// The filter for the compiled expression Code, made from Pattern (what the
// matcher gets) with the compile options. With SkipsLfAfterCr the matcher
// never starts at the LF of a CR LF pair, so an LF never carries a run on.
TGrepStartFilter MakeGrepStartFilter(const QByteArray& pattern, const TPcre2Code8& code, std::uint32_t options,
                                     bool utf, bool skipsLfAfterCr);

} // namespace trawlex
