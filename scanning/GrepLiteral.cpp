/*
 * Finds a literal that every match of a regular expression must contain, and searches bytes for
 * it. ReadSteps turns the pattern's items into steps; TLiteralParser then walks them by recursive
 * descent (body of alternatives, sequence, atom, group body) into a TPiece: the most characters
 * consumed, plus the longest run of fixed characters found together with how far into a match it
 * can start. Anything the analysis cannot be certain of throws TUnsupported, and
 * FindRequiredLiteral turns that into an empty needle. The needle is stored as UTF-8 or Latin-1
 * bytes with OR masks for case-blind ASCII letters. FindNeedle scans for it with memchr, SSE2,
 * AVX2 or a plain loop.
 */
#include "scanning/GrepLiteral.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <QChar>
#include <QString>

#include "scanning/GrepPatternItems.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TRAWLEX_GREP_X86 1
#endif

namespace trawlex {

namespace {

// Marks a length with no known upper limit; AddLen and MulLen carry it through.
constexpr qint64 Unbounded = -1;
// Longer literals add nothing to the search but time.
constexpr std::size_t MaxNeedleChars = 64;

// AddLen(3, 4) is 7, while AddLen(3, Unbounded) is Unbounded.
qint64 AddLen(qint64 a, qint64 b) {
    return a == Unbounded || b == Unbounded ? Unbounded : a + b;
}

// A zero wins over Unbounded, so "x{0}" adds 0 even when the count is unbounded. Products at or
// above 2^30 become Unbounded rather than overflowing: 2^20 characters times 2048 gives Unbounded,
// because 2^30 / 2048 is 2^19.
qint64 MulLen(qint64 len, qint64 count) {
    if (len == 0 || count == 0)
        return 0;
    if (len == Unbounded || count == Unbounded || len > (qint64(1) << 30) / count)
        return Unbounded;
    return len * count;
}

// One needle character, together with the case-blindness that was in force where it was written.
struct TLitChar {
    char32_t C;
    bool Caseless;
};

// What the analysis knows of a part of the expression: the most characters a
// match of it consumes and the best literal every match of it holds.
struct TPiece {
    // The value may be Unbounded, for example after "*".
    qint64 MaxLen = 0;
    std::vector<TLitChar> Req;
    // If this is Unbounded, the needle cannot be placed in the match, and FindRequiredLiteral does
    // not use it.
    qint64 ReqBefore = 0; // characters of the match before Req, at most
};

// Thrown wherever the analysis gives up; it is caught only in FindRequiredLiteral.
struct TUnsupported {};

// Whether a case-blind character is matched by itself or its ASCII other case
// only, so a byte search with masks finds exactly its matches. In UTF mode "k"
// and "s" also match the Kelvin sign and the long s; letters beyond ASCII have
// other cases of other lengths.
bool IsSimple(char32_t c, bool caseless, bool utf) {
    // A case-sensitive character, and any character outside UTF mode, is matched by its own bytes
    // alone.
    if (!caseless || !utf)
        return true;
    if (c < 0x80)
        return c != 'k' && c != 'K' && c != 's' && c != 'S';
    // A cased letter beyond ASCII is never simple. Any other character is simple only if all of
    // its case mappings leave it unchanged.
    const QChar::Category category = QChar::category(c);
    if (category == QChar::Letter_Uppercase || category == QChar::Letter_Lowercase ||
        category == QChar::Letter_Titlecase)
        return false;
    return QChar::toLower(c) == c && QChar::toUpper(c) == c && QChar::toTitleCase(c) == c &&
           QChar::toCaseFolded(c) == c;
}

// One step of the expression as the analysis takes it, made from the items:
// a quotation is its characters, a character of several UTF-8 bytes one step.
enum TStepKind {
    SK_Char,       // C
    SK_Width,      // one item of up to MaxLen characters
    SK_Zero,       // an assertion
    SK_Nothing,    // a comment
    SK_Open,       // a group that captures or not; Flags: its settings, if any
    SK_Look,       // a look-around
    SK_Close,
    SK_Bar,
    SK_Quantifier, // Min to Max
    SK_Settings,   // an inline setting, Flags
};

struct TStep {
    // The defaults Min = Max = 1 let a default step stand for "taken once". ParseSequence relies
    // on this for atoms that have no quantifier.
    TStep(TStepKind kind = SK_Nothing, char32_t c = 0, qint64 maxLen = 0, qint64 min = 1, qint64 max = 1,
          const QByteArray& flags = {})
        : Kind(kind), C(c), MaxLen(maxLen), Min(min), Max(max), Flags(flags) {}
    TStepKind Kind;
    char32_t C;
    qint64 MaxLen;
    qint64 Min;
    qint64 Max;
    QByteArray Flags;
};

// A count's digits, at most 2^20.
qint64 CountValue(const QByteArray& digits) {
    // The value is clamped at each digit, so "{99999999}" reads as 1048576 and cannot overflow.
    qint64 value = 0;
    for (const char c : digits)
        value = std::min<qint64>(value * 10 + (c - '0'), 1 << 20);
    return value;
}

// The step an escape other than "\\Q" makes; Nothing for "\\E".
TStep EscapeStep(const QByteArray& text, bool utf) {
    // The second character of the escape is what chooses among the cases below.
    const TEscapeMeaning meaning = ReadEscapeMeaning(text);
    const char e = text.size() > 1 ? text[1] : '\0';
    switch (meaning.Kind) {
    case TEscapeKind::Type:
        // A character type such as "\d" consumes exactly one character.
        return {SK_Width, 0, 1};
    case TEscapeKind::Several:
        // "\\C" takes a code unit, which may be part of a character.
        if (e == 'C')
            throw TUnsupported();
        // "\R" consumes at most two characters (CR LF); any other escape of this kind has no known
        // bound.
        return {SK_Width, 0, e == 'R' ? 2 : Unbounded};
    case TEscapeKind::Assertion:
        // "\\G" holds only at the offset a match attempt starts from, so trying
        // fewer start positions would change where it holds; "\\K" moves the start.
        if (e == 'G' || e == 'K')
            throw TUnsupported();
        return {SK_Zero};
    case TEscapeKind::QuoteEnd:
        return {SK_Nothing};
    case TEscapeKind::Character:
        // A code point outside the mode's range (0xFF without UTF, 0x10FFFF with it), or a
        // surrogate, ends the analysis.
        if (meaning.Code < 0 || meaning.Code > (utf ? 0x10FFFF : 0xFF) ||
            (meaning.Code >= 0xD800 && meaning.Code <= 0xDFFF))
            throw TUnsupported();
        return {SK_Char, char32_t(meaning.Code)};
    default:
        // Back references, calls written as groups, a lone backslash.
        throw TUnsupported();
    }
}

// The characters of Text: in UTF mode decoded from UTF-8, else one a byte.
std::u32string Characters(const QByteArray& text, bool utf) {
    // Outside UTF mode, each byte is a character from 0 to 255.
    if (!utf) {
        std::u32string out;
        for (const char c : text)
            out.push_back(static_cast<unsigned char>(c));
        return out;
    }
    return QString::fromUtf8(text).toStdU32String();
}

// Where the settings ("(?i-s" of "(?i-s)" or "(?i-s:") leave case-blindness
// from Caseless; only that option matters here, and extended syntax is not read.
bool CaselessAfter(const QByteArray& flags, bool caseless) {
    // A leading "^" resets case-blindness, and after "-" an "i" turns it off. The other listed
    // letters are accepted and ignored; any other letter throws. For example, "i-s" gives true,
    // "-i" gives false, and "^i" gives true.
    bool on = true;
    for (qsizetype k = 0; k < flags.size(); ++k) {
        const char c = flags[k];
        if (c == '^' && k == 0)
            caseless = false;
        else if (c == '-' && on)
            on = false;
        else if (c == 'i')
            caseless = on;
        else if (c != 'm' && c != 'n' && c != 's' && c != 'U' && c != 'J')
            throw TUnsupported();
    }
    return caseless;
}

// The steps of the expression; TUnsupported where an item is not taken.
std::vector<TStep> ReadSteps(const QByteArray& pattern, bool utf) {
    // Steps correspond to items one for one, except that a quotation becomes one step per
    // character and a multi-byte UTF-8 character becomes one step.
    const std::vector<TPatternPiece> items = ReadPatternItems(pattern);
    std::vector<TStep> steps;
    for (std::size_t k = 0; k < items.size(); ++k) {
        const QByteArray& text = items[k].Text;
        const char c = text[0];
        switch (items[k].Kind) {
        case TPatternItem::Literal: {
            // A quantifier character that reaches this point as a literal ends the analysis.
            if (c == '.') {
                steps.push_back({SK_Width, 0, 1});
            } else if (c == '^' || c == '$') {
                steps.push_back({SK_Zero});
            } else if (c == '*' || c == '+' || c == '?' || c == '{') {
                throw TUnsupported();
            } else {
                // A character of several bytes is one item to the matcher in UTF mode.
                QByteArray bytes = text;
                // After a lead byte (top bits 11), the following continuation bytes (top bits 10)
                // are appended. Anything that does not then decode to exactly one character
                // throws.
                while (utf && k + 1 < items.size() && items[k + 1].Kind == TPatternItem::Literal &&
                       (static_cast<unsigned char>(items[k + 1].Text[0]) & 0xC0) == 0x80 &&
                       (static_cast<unsigned char>(c) & 0xC0) == 0xC0)
                    bytes += items[++k].Text;
                const std::u32string one = Characters(bytes, utf);
                if (one.size() != 1)
                    throw TUnsupported();
                steps.push_back({SK_Char, one.front()});
            }
            break;
        }
        case TPatternItem::Quotation:
            // The "\Q" is dropped, and so is the "\E" when the quotation is closed. "\Qa.b\E"
            // gives the three characters a, ".", b.
            for (const char32_t q : Characters(text.mid(2, text.size() - (items[k].Closed ? 4 : 2)), utf))
                steps.push_back({SK_Char, q});
            break;
        case TPatternItem::Escape:
            // "\N" followed by an item that starts with a brace ends the analysis.
            if (text == "\\N" && k + 1 < items.size() && items[k + 1].Text.startsWith('{'))
                throw TUnsupported();
            // A "\E" with no quotation open adds no step.
            if (text != "\\E")
                steps.push_back(EscapeStep(text, utf));
            break;
        case TPatternItem::Class:
            // A closed class consumes one character. Which characters it takes is not analysed.
            if (!items[k].Closed)
                throw TUnsupported();
            steps.push_back({SK_Width, 0, 1});
            break;
        case TPatternItem::Comment:
            steps.push_back({SK_Nothing});
            break;
        case TPatternItem::GroupOpen:
            // Plain, non-capturing, branch-reset, atomic and named groups become SK_Open. The four
            // look-arounds become SK_Look. "(?flags:" becomes SK_Open carrying its flags. Every
            // other group form throws.
            if (text == "(" || text == "(?:" || text == "(?|" || text == "(?>" ||
                (text.startsWith("(?<") && text.endsWith('>') && text.size() > 4) ||
                (text.startsWith("(?P<") && text.endsWith('>')) || (text.startsWith("(?'") && text.size() > 3))
                steps.push_back({SK_Open});
            else if (text == "(?=" || text == "(?!" || text == "(?<=" || text == "(?<!")
                steps.push_back({SK_Look});
            else if (text.startsWith("(?") && text.endsWith(':') && text.size() > 3)
                steps.push_back({SK_Open, 0, 0, 1, 1, text.mid(2, text.size() - 3)});
            else
                throw TUnsupported();
            break;
        case TPatternItem::GroupClose:
            steps.push_back({SK_Close});
            break;
        case TPatternItem::Alternation:
            steps.push_back({SK_Bar});
            break;
        case TPatternItem::Quantifier: {
            TQuantifier q;
            // An empty Max is read as Unbounded; both counts are clamped by CountValue.
            ReadQuantifier(text, 0, q);
            steps.push_back({SK_Quantifier, 0, 0, CountValue(q.Min),
                             q.Max.isEmpty() ? Unbounded : CountValue(q.Max)});
            break;
        }
        case TPatternItem::Setting:
            if (!text.startsWith("(?"))
                throw TUnsupported();
            // Flags are the text between "(?" and the closing ")".
            steps.push_back({SK_Settings, 0, 0, 1, 1, text.mid(2, text.size() - 3)});
            break;
        default: // verbs, callouts
            throw TUnsupported();
        }
    }
    return steps;
}

// A conservative reading of the expression: whatever it does not know for
// certain ends the analysis (TUnsupported), so a needle is only ever claimed
// where every match must hold it.
class TLiteralParser {
public:
    TLiteralParser(const QByteArray& pattern, bool utf) : S(ReadSteps(pattern, utf)), Utf(utf) {}

    // Every step must be consumed. A ")" with no matching open stops ParseBody early and makes
    // this throw.
    TPiece Parse(bool caseless) {
        TPiece piece = ParseBody(caseless);
        if (K != S.size())
            throw TUnsupported();
        return piece;
    }

    // UTF-8 length in UTF mode, and one byte per character otherwise. This is the measure that
    // candidates are compared by.
    qint64 NeedleBytes(const std::vector<TLitChar>& chars) const {
        qint64 bytes = 0;
        for (const TLitChar& c : chars)
            bytes += Utf ? Utf8Length(c.C) : 1;
        return bytes;
    }

private:
    enum TAtomKind { AK_Nothing, AK_Zero, AK_Literal, AK_Width, AK_Group };

    struct TAtom {
        TAtomKind Kind = AK_Nothing;
        char32_t C = 0;
        bool Caseless = false;
        qint64 MaxLen = 0;
        TPiece Piece;
    };

    bool At(TStepKind kind) const { return K < S.size() && S[K].Kind == kind; }

    const TStep& Next() {
        if (K >= S.size())
            throw TUnsupported();
        return S[K++];
    }

    // With several alternatives, no literal is required by all of them, so the result keeps only
    // the largest MaxLen. If any branch is Unbounded, the result is Unbounded.
    TPiece ParseBody(bool caseless) {
        std::vector<TPiece> branches;
        for (;;) {
            branches.push_back(ParseSequence(caseless));
            if (!At(SK_Bar))
                break;
            ++K;
        }
        if (branches.size() == 1)
            return branches.front();
        TPiece result;
        for (const TPiece& branch : branches)
            result.MaxLen = branch.MaxLen == Unbounded || result.MaxLen == Unbounded
                                ? Unbounded
                                : std::max(result.MaxLen, branch.MaxLen);
        return result;
    }

    // A candidate with more bytes wins. On equal bytes, the one that can start closer to the match
    // start wins: "ab" with before 0 beats "cd" with before 5.
    void Consider(TPiece& best, const std::vector<TLitChar>& chars, qint64 before) const {
        if (chars.empty() || before == Unbounded)
            return;
        const qint64 bytes = NeedleBytes(chars);
        const qint64 bestBytes = NeedleBytes(best.Req);
        if (bytes > bestBytes || (bytes == bestBytes && before < best.ReqBefore)) {
            best.Req = chars;
            best.ReqBefore = before;
        }
    }

    // Caseless is taken by reference so that an inline setting changes the rest of this sequence.
    // A group gets its own copy through ParseGroupBody.
    TPiece ParseSequence(bool& caseless) {
        TPiece best;
        qint64 consumed = 0;
        std::vector<TLitChar> run;
        qint64 runBefore = 0;
        auto endRun = [&] {
            Consider(best, run, runBefore);
            run.clear();
        };
        while (K < S.size() && !At(SK_Bar) && !At(SK_Close)) {
            const TAtom atom = ParseAtom(caseless);
            // With no quantifier, q keeps its defaults of Min = Max = 1.
            TStep q;
            const bool quantified = At(SK_Quantifier);
            if (quantified)
                q = Next();
            // A second quantifier directly after the first ends the analysis.
            if (At(SK_Quantifier))
                throw TUnsupported();
            switch (atom.Kind) {
            case AK_Nothing:
                // An atom that consumes nothing, such as a comment or a setting, cannot carry a
                // quantifier.
                if (quantified)
                    throw TUnsupported();
                break;
            case AK_Zero:
                break;
            case AK_Literal:
                // A required, simple character is added Min times, up to 64 characters. A variable
                // count ends the run, because what follows can start at different places. In
                // "ab{2,3}c" the run "abb" ends, and "c" starts a new run with before 4.
                if (q.Min >= 1 && IsSimple(atom.C, atom.Caseless, Utf)) {
                    if (run.empty())
                        runBefore = consumed;
                    for (qint64 k = 0; k < q.Min && run.size() < MaxNeedleChars; ++k)
                        run.push_back({atom.C, atom.Caseless});
                    if (q.Min != q.Max || run.size() >= MaxNeedleChars)
                        endRun();
                } else {
                    endRun();
                }
                // Consumed grows by the maximum count, so the before values of later runs stay
                // upper bounds.
                consumed = AddLen(consumed, MulLen(1, q.Max));
                break;
            case AK_Width:
                endRun();
                consumed = AddLen(consumed, MulLen(atom.MaxLen, q.Max));
                break;
            case AK_Group:
                endRun();
                // The literal inside a group counts only if the group must occur at least once.
                // Its offset is shifted by what precedes the group.
                if (q.Min >= 1 && consumed != Unbounded)
                    Consider(best, atom.Piece.Req, AddLen(consumed, atom.Piece.ReqBefore));
                // MaxLen and ReqBefore of a group are taken as already worked out by its
                // ParseBody.
                consumed = AddLen(consumed, MulLen(atom.Piece.MaxLen, q.Max));
                break;
            }
        }
        endRun();
        best.MaxLen = consumed;
        return best;
    }

    TPiece ParseGroupBody(bool caseless) {
        TPiece piece = ParseBody(caseless);
        if (!At(SK_Close))
            throw TUnsupported();
        ++K;
        return piece;
    }

    TAtom ParseAtom(bool& caseless) {
        const TStep& step = Next();
        TAtom atom;
        switch (step.Kind) {
        case SK_Char:
            atom.Kind = AK_Literal;
            atom.C = step.C;
            atom.Caseless = caseless;
            break;
        case SK_Width:
            atom.Kind = AK_Width;
            atom.MaxLen = step.MaxLen;
            break;
        case SK_Zero:
            atom.Kind = AK_Zero;
            break;
        case SK_Nothing:
            break;
        case SK_Open:
            atom.Kind = AK_Group;
            // The group's flags apply only inside it: caseless is passed by value, so settings
            // written in the group do not leak out.
            atom.Piece = ParseGroupBody(CaselessAfter(step.Flags, caseless));
            break;
        case SK_Look:
            // A look-around is parsed only so the steps are walked correctly. It is zero width,
            // and its literal is not required of the match.
            ParseGroupBody(caseless);
            atom.Kind = AK_Zero;
            break;
        case SK_Settings:
            // An inline setting applies to the remaining atoms of the enclosing sequence.
            caseless = CaselessAfter(step.Flags, caseless);
            break;
        default:
            throw TUnsupported();
        }
        return atom;
    }

    const std::vector<TStep> S;
    const bool Utf;
    std::size_t K = 0;
};

// OR-ing the mask folds an ASCII letter to lower case before comparing. 'C' (0x43) | 0x20 gives
// 'c' (0x63), which is the byte the needle stores.
bool MatchesAt(const unsigned char* s, const unsigned char* bytes, const unsigned char* masks, qint64 len) {
    for (qint64 k = 0; k < len; ++k)
        if ((s[k] | masks[k]) != bytes[k])
            return false;
    return true;
}

qint64 FindScalar(const unsigned char* s, qint64 from, qint64 to, const unsigned char* bytes,
                  const unsigned char* masks, qint64 len) {
    // Only start positions that leave room for the whole needle before "to" are tried.
    for (qint64 i = from; i + len <= to; ++i)
        if (MatchesAt(s + i, bytes, masks, len))
            return i;
    return -1;
}

#ifdef TRAWLEX_GREP_X86
// Candidates are the positions where the first and the last needle byte both
// match, tested 16 or 32 positions at a time; each is then checked in full.
qint64 FindSse2(const unsigned char* s, qint64 from, qint64 to, const unsigned char* bytes,
                const unsigned char* masks, qint64 len) {
    const __m128i first = _mm_set1_epi8(char(bytes[0]));
    const __m128i firstMask = _mm_set1_epi8(char(masks[0]));
    const __m128i last = _mm_set1_epi8(char(bytes[len - 1]));
    const __m128i lastMask = _mm_set1_epi8(char(masks[len - 1]));
    qint64 i = from;
    // The loop runs only while all 16 last-byte loads stay before "to". The remaining positions
    // are finished by FindScalar from i.
    for (; i + len - 1 + 16 <= to; i += 16) {
        const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), firstMask);
        const __m128i b =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + len - 1)), lastMask);
        unsigned bits =
            unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (bits) {
            // The lowest set bit is the earliest candidate, so the first full match found is the
            // leftmost one. bits &= bits - 1 then clears that bit.
            const int k = __builtin_ctz(bits);
            if (MatchesAt(s + i + k, bytes, masks, len))
                return i + k;
            bits &= bits - 1;
        }
    }
    return FindScalar(s, i, to, bytes, masks, len);
}

// Compiled for AVX2 through the target attribute; FindNeedle calls it only when HasAvx2 is true.
__attribute__((target("avx2"))) qint64 FindAvx2(const unsigned char* s, qint64 from, qint64 to,
                                                const unsigned char* bytes, const unsigned char* masks,
                                                qint64 len) {
    const __m256i first = _mm256_set1_epi8(char(bytes[0]));
    const __m256i firstMask = _mm256_set1_epi8(char(masks[0]));
    const __m256i last = _mm256_set1_epi8(char(bytes[len - 1]));
    const __m256i lastMask = _mm256_set1_epi8(char(masks[len - 1]));
    qint64 i = from;
    // As in FindSse2, but 32 positions at a time; the tail goes to FindScalar.
    for (; i + len - 1 + 32 <= to; i += 32) {
        const __m256i a =
            _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)), firstMask);
        const __m256i b =
            _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + len - 1)), lastMask);
        unsigned bits = unsigned(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last))));
        while (bits) {
            const int k = __builtin_ctz(bits);
            if (MatchesAt(s + i + k, bytes, masks, len))
                return i + k;
            bits &= bits - 1;
        }
    }
    return FindScalar(s, i, to, bytes, masks, len);
}

bool HasAvx2() {
    // The CPU is queried once, on the first call, and the answer is cached in the static.
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
}
#endif

} // namespace

int Utf8Length(char32_t c) {
    // The thresholds 0x80, 0x800 and 0x10000 separate the one- to four-byte UTF-8 forms.
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

void PutUtf8(char* out, char32_t c, int length) {
    // Length must be the value Utf8Length gives for c; the bytes are written without checking it.
    switch (length) {
    case 1:
        out[0] = char(c);
        break;
    case 2:
        out[0] = char(0xC0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3F));
        break;
    case 3:
        out[0] = char(0xE0 | (c >> 12));
        out[1] = char(0x80 | ((c >> 6) & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        break;
    default:
        out[0] = char(0xF0 | (c >> 18));
        out[1] = char(0x80 | ((c >> 12) & 0x3F));
        out[2] = char(0x80 | ((c >> 6) & 0x3F));
        out[3] = char(0x80 | (c & 0x3F));
        break;
    }
}

TGrepNeedle FindRequiredLiteral(const QByteArray& pattern, bool caseless, bool utf) {
    TGrepNeedle needle;
    TPiece piece;
    try {
        TLiteralParser parser(pattern, utf);
        piece = parser.Parse(caseless);
    } catch (const TUnsupported&) {
        // Any unsupported construct yields an empty needle, and FindNeedle then always returns -1.
        return needle;
    }
    if (piece.Req.empty() || piece.ReqBefore == Unbounded)
        return needle;
    for (const TLitChar& c : piece.Req) {
        const qsizetype at = needle.Bytes.size();
        if (utf) {
            const int length = Utf8Length(c.C);
            needle.Bytes.resize(at + length);
            PutUtf8(needle.Bytes.data() + at, c.C, length);
        } else
            needle.Bytes.append(char(c.C));
        // Every byte starts with mask 0 and must match exactly.
        needle.Masks.append(needle.Bytes.size() - at, '\0');
        // For a case-blind ASCII letter, the byte is stored in lower case with mask 0x20. In UTF
        // mode, IsSimple has already kept "k" and "s" out of this path.
        if (c.Caseless && c.C < 0x80 && QChar::isLetter(c.C)) {
            needle.Bytes[at] = char(c.C | 0x20);
            needle.Masks[at] = char(0x20);
        }
    }
    // Four bytes per character is the longest UTF-8 form, so these are upper bounds in bytes. With
    // ReqBefore 3 and a two-character needle in UTF mode, MaxBytesBefore is 12 and PartialReach is
    // 20.
    const qint64 bytesPerChar = utf ? 4 : 1;
    needle.MaxBytesBefore = piece.ReqBefore * bytesPerChar;
    needle.PartialReach = (piece.ReqBefore + qint64(piece.Req.size())) * bytesPerChar;
    return needle;
}

qint64 FindNeedle(const char* data, qint64 from, qint64 to, const TGrepNeedle& needle) {
    const qint64 len = needle.Bytes.size();
    // Returns -1 when the needle is empty, when "from" is negative, or when the range is shorter
    // than the needle.
    if (len == 0 || from < 0 || to - from < len)
        return -1;
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    const auto* bytes = reinterpret_cast<const unsigned char*>(needle.Bytes.constData());
    const auto* masks = reinterpret_cast<const unsigned char*>(needle.Masks.constData());
    // A single byte with no mask is found by memchr, which needs no candidate check.
    if (len == 1 && masks[0] == 0) {
        const void* hit = std::memchr(s + from, bytes[0], std::size_t(to - from));
        return hit ? static_cast<const unsigned char*>(hit) - s : -1;
    }
#ifdef TRAWLEX_GREP_X86
    return HasAvx2() ? FindAvx2(s, from, to, bytes, masks, len) : FindSse2(s, from, to, bytes, masks, len);
#else
    return FindScalar(s, from, to, bytes, masks, len);
#endif
}

} // namespace trawlex
