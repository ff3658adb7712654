#pragma once
// A first pass of the content search over a file's text with Hyperscan, which
// scans a stream block by block in time linear in the text and reports where a
// match may end. Its expression is a loosened copy of the searched one, so that
// it reports at least every match PCRE2 finds; PCRE2 has the last word.

#include <QByteArray>
#include <QtGlobal>

#include "scanning/GrepPatternItems.h"

struct hs_database;
struct hs_scratch;
struct hs_stream;

namespace trawlex {

class TGrepPrefilter {
public:
    TGrepPrefilter() = default;
    ~TGrepPrefilter();
    TGrepPrefilter(const TGrepPrefilter&) = delete;
    TGrepPrefilter& operator=(const TGrepPrefilter&) = delete;

    // Pattern is the PCRE2 expression as the matcher gets it (UTF-8 when Utf).
    // False when Hyperscan cannot take it, or cannot take it so that it never
    // misses a match; the search then runs without the first pass.
    bool Compile(const QByteArray& pattern, bool caseless, bool utf);
    void Clear();
    bool IsReady() const { return FDatabase != nullptr; }
    // Whether a report gives a start no match ending there lies before.
    bool KnowsStarts() const { return FSom || FMaxWidth >= 0; }

    // Starts a new text.
    bool Begin();
    // Scans the next Length bytes of the text; with Last, also the end of the
    // text. Returns the smallest text offset at which a match ending in what
    // was scanned may start (0 where that is not known), or -1 for none;
    // FirstEnd is then where the first of them ends.
    qint64 Scan(const char* data, qint64 length, bool last);
    qint64 FirstEnd() const { return FFirstEnd; }

private:
    static int OnMatch(unsigned int id, unsigned long long from, unsigned long long to, unsigned int flags,
                       void* context);

    hs_database* FDatabase = nullptr;
    hs_scratch* FScratch = nullptr;
    hs_stream* FStream = nullptr;
    bool FSom = false;
    qint64 FMaxWidth = -1; // bytes, -1 unbounded
    qint64 FBound = -1;
    qint64 FFirstEnd = -1;
};

// The expression Hyperscan gets for a PCRE2 expression, or an empty text when
// the two engines might read it differently in a way that loosening cannot cover.
QByteArray LoosenForPrefilter(const QByteArray& pattern, bool caseless, bool utf);

// The expression without the blanks and comments of extended syntax, when a
// leading "(?x)" (or a leading group of settings holding x) turns it on for the
// whole of it; the expression unchanged when no x appears; an empty text when x
// is set in a way this does not follow.
QByteArray StripExtendedSyntax(const QByteArray& source);

// The items of the expression as PCRE2 reads them, with the blanks and
// comments of extended syntax taken out (StripExtendedSyntax); false where
// those cannot be taken out.
bool ReadPlainItems(const QByteArray& pattern, std::vector<TPatternPiece>& items);

} // namespace trawlex
