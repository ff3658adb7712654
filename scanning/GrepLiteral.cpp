#include "scanning/GrepLiteral.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <QChar>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TRAWLEX_GREP_X86 1
#endif

namespace trawlex {

namespace {

constexpr qint64 Unbounded = -1;
// Longer literals add nothing to the search but time.
constexpr std::size_t MaxNeedleChars = 64;

qint64 AddLen(qint64 a, qint64 b) {
    return a == Unbounded || b == Unbounded ? Unbounded : a + b;
}

qint64 MulLen(qint64 len, qint64 count) {
    if (len == 0 || count == 0)
        return 0;
    if (len == Unbounded || count == Unbounded || len > (qint64(1) << 30) / count)
        return Unbounded;
    return len * count;
}

struct TLitChar {
    char32_t C;
    bool Caseless;
};

// What the analysis knows of a part of the expression: the most characters a
// match of it consumes and the best literal every match of it holds.
struct TPiece {
    qint64 MaxLen = 0;
    std::vector<TLitChar> Req;
    qint64 ReqBefore = 0; // characters of the match before Req, at most
};

struct TUnsupported {};

// Whether a case-blind character is matched by itself or its ASCII other case
// only, so a byte search with masks finds exactly its matches. In UTF mode "k"
// and "s" also match the Kelvin sign and the long s; letters beyond ASCII have
// other cases of other lengths.
bool IsSimple(char32_t c, bool caseless, bool utf) {
    if (!caseless || !utf)
        return true;
    if (c < 0x80)
        return c != 'k' && c != 'K' && c != 's' && c != 'S';
    const QChar::Category category = QChar::category(c);
    if (category == QChar::Letter_Uppercase || category == QChar::Letter_Lowercase ||
        category == QChar::Letter_Titlecase)
        return false;
    return QChar::toLower(c) == c && QChar::toUpper(c) == c && QChar::toTitleCase(c) == c &&
           QChar::toCaseFolded(c) == c;
}

bool IsAsciiAlnum(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int HexValue(char32_t c) {
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int(c - 'A' + 10);
    return -1;
}

// A conservative reader of the expression syntax: whatever it does not know
// for certain ends the analysis (TUnsupported), so a needle is only ever
// claimed where every match must hold it.
class TLiteralParser {
public:
    TLiteralParser(const std::u32string& pattern, bool utf) : P(pattern), Utf(utf) {}

    TPiece Parse(bool caseless) {
        TPiece piece = ParseBody(caseless);
        if (I != P.size())
            throw TUnsupported();
        return piece;
    }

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

    struct TQuantifier {
        qint64 Min = 1;
        qint64 Max = 1;
        bool Present = false;
    };

    bool At(char32_t c) const { return I < P.size() && P[I] == c; }
    bool AtPair(char32_t a, char32_t b) const { return I + 1 < P.size() && P[I] == a && P[I + 1] == b; }

    char32_t Next() {
        if (I >= P.size())
            throw TUnsupported();
        return P[I++];
    }

    void SkipPast(char32_t close) {
        while (Next() != close) {
        }
    }

    TPiece ParseBody(bool caseless) {
        std::vector<TPiece> branches;
        for (;;) {
            branches.push_back(ParseSequence(caseless));
            if (!At('|'))
                break;
            ++I;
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

    TPiece ParseSequence(bool& caseless) {
        TPiece best;
        qint64 consumed = 0;
        std::vector<TLitChar> run;
        qint64 runBefore = 0;
        auto endRun = [&] {
            Consider(best, run, runBefore);
            run.clear();
        };
        while (I < P.size() && !At('|') && !At(')')) {
            const TAtom atom = ParseAtom(caseless);
            const TQuantifier q = ParseQuantifier();
            switch (atom.Kind) {
            case AK_Nothing:
                if (q.Present)
                    throw TUnsupported();
                break;
            case AK_Zero:
                break;
            case AK_Literal:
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
                consumed = AddLen(consumed, MulLen(1, q.Max));
                break;
            case AK_Width:
                endRun();
                consumed = AddLen(consumed, MulLen(atom.MaxLen, q.Max));
                break;
            case AK_Group:
                endRun();
                if (q.Min >= 1 && consumed != Unbounded)
                    Consider(best, atom.Piece.Req, AddLen(consumed, atom.Piece.ReqBefore));
                consumed = AddLen(consumed, MulLen(atom.Piece.MaxLen, q.Max));
                break;
            }
        }
        endRun();
        best.MaxLen = consumed;
        return best;
    }

    // Skips "\E" and empty "\Q\E" pairs, which may stand between an item and its quantifier.
    void SkipQuoteEnds() {
        for (;;) {
            if (Quote && AtPair('\\', 'E')) {
                Quote = false;
                I += 2;
            } else if (!Quote && AtPair('\\', 'E')) {
                I += 2;
            } else if (!Quote && I + 3 < P.size() && P[I] == '\\' && P[I + 1] == 'Q' && P[I + 2] == '\\' &&
                       P[I + 3] == 'E') {
                I += 4;
            } else {
                return;
            }
        }
    }

    qint64 ParseNumber() {
        qint64 value = 0;
        bool any = false;
        while (I < P.size() && P[I] >= '0' && P[I] <= '9') {
            value = std::min<qint64>(value * 10 + (P[I] - '0'), 1 << 20);
            ++I;
            any = true;
        }
        return any ? value : -1;
    }

    TQuantifier ParseQuantifier() {
        SkipQuoteEnds();
        TQuantifier q;
        if (Quote || I >= P.size())
            return q;
        const char32_t c = P[I];
        if (c == '?' || c == '*' || c == '+') {
            ++I;
            q.Present = true;
            q.Min = c == '+' ? 1 : 0;
            q.Max = c == '?' ? 1 : Unbounded;
        } else if (c == '{') {
            // Only the forms {n}, {n,} and {n,m} repeat; anything else would be
            // literal text, which is left alone.
            ++I;
            const qint64 min = ParseNumber();
            if (min < 0)
                throw TUnsupported();
            qint64 max = min;
            if (At(',')) {
                ++I;
                max = ParseNumber();
                if (max < 0)
                    max = Unbounded;
            }
            if (!At('}'))
                throw TUnsupported();
            ++I;
            q.Present = true;
            q.Min = min;
            q.Max = max;
        } else {
            return q;
        }
        if (At('?') || At('+'))
            ++I;
        SkipQuoteEnds();
        if (!Quote && I < P.size() && (P[I] == '?' || P[I] == '*' || P[I] == '+' || P[I] == '{'))
            throw TUnsupported();
        return q;
    }

    TAtom Literal(char32_t c, bool caseless) {
        TAtom atom;
        atom.Kind = AK_Literal;
        atom.C = c;
        atom.Caseless = caseless;
        return atom;
    }

    TAtom Width(qint64 maxLen) {
        TAtom atom;
        atom.Kind = AK_Width;
        atom.MaxLen = maxLen;
        return atom;
    }

    TAtom Kind(TAtomKind kind) {
        TAtom atom;
        atom.Kind = kind;
        return atom;
    }

    TAtom ParseAtom(bool& caseless) {
        if (Quote) {
            if (AtPair('\\', 'E')) {
                Quote = false;
                I += 2;
                return Kind(AK_Nothing);
            }
            return Literal(Next(), caseless);
        }
        const char32_t c = Next();
        switch (c) {
        case '\\':
            return ParseEscape(caseless);
        case '[':
            SkipClass();
            return Width(1);
        case '.':
            return Width(1);
        case '^':
        case '$':
            return Kind(AK_Zero);
        case '(':
            return ParseGroup(caseless);
        case '*':
        case '+':
        case '?':
        case '{':
            throw TUnsupported();
        default:
            return Literal(c, caseless);
        }
    }

    TAtom ParseEscape(bool caseless) {
        const char32_t e = Next();
        switch (e) {
        case 'd':
        case 'D':
        case 'w':
        case 'W':
        case 's':
        case 'S':
        case 'h':
        case 'H':
        case 'v':
        case 'V':
            return Width(1);
        case 'N':
            if (At('{'))
                throw TUnsupported();
            return Width(1);
        case 'R':
            return Width(2);
        case 'X':
            return Width(Unbounded);
        case 'p':
        case 'P':
            if (At('{'))
                SkipPast('}');
            else
                Next();
            return Width(1);
        case 'b':
        case 'B':
        case 'A':
        case 'z':
        case 'Z':
            return Kind(AK_Zero);
        case 'G':
            // Holds only at the offset a match attempt starts from, so trying fewer
            // start positions would change where it holds.
            throw TUnsupported();
        case 'Q':
            Quote = true;
            return Kind(AK_Nothing);
        case 'E':
            return Kind(AK_Nothing);
        case 't':
            return Literal(9, caseless);
        case 'n':
            return Literal(10, caseless);
        case 'r':
            return Literal(13, caseless);
        case 'f':
            return Literal(12, caseless);
        case 'e':
            return Literal(27, caseless);
        case 'a':
            return Literal(7, caseless);
        case 'x':
            return Literal(ParseHex(), caseless);
        default:
            if (IsAsciiAlnum(e) || e >= 0x80)
                throw TUnsupported();
            return Literal(e, caseless);
        }
    }

    char32_t ParseHex() {
        char32_t value = 0;
        if (At('{')) {
            ++I;
            int digits = 0;
            while (!At('}')) {
                const int h = HexValue(Next());
                if (h < 0 || ++digits > 8)
                    throw TUnsupported();
                value = value * 16 + char32_t(h);
            }
            ++I;
            if (digits == 0)
                throw TUnsupported();
        } else {
            for (int digits = 0; digits < 2 && I < P.size() && HexValue(P[I]) >= 0; ++digits)
                value = value * 16 + char32_t(HexValue(P[I++]));
        }
        if (value > (Utf ? 0x10FFFFu : 0xFFu) || (value >= 0xD800 && value <= 0xDFFF))
            throw TUnsupported();
        return value;
    }

    void SkipClass() {
        if (At('^'))
            ++I;
        if (At(']'))
            ++I;
        for (;;) {
            const char32_t c = Next();
            if (c == ']')
                return;
            if (c == '\\') {
                const char32_t e = Next();
                if (e == 'Q' || e == 'E')
                    throw TUnsupported();
                if ((e == 'x' || e == 'p' || e == 'P' || e == 'o' || e == 'N') && At('{'))
                    SkipPast('}');
            } else if (c == '[' && (At(':') || At('.') || At('='))) {
                const char32_t kind = Next();
                while (!(At(kind) && I + 1 < P.size() && P[I + 1] == ']'))
                    Next();
                I += 2;
            }
        }
    }

    TPiece ParseGroupBody(bool caseless) {
        TPiece piece = ParseBody(caseless);
        if (!At(')'))
            throw TUnsupported();
        ++I;
        return piece;
    }

    TAtom Group(bool caseless) {
        TAtom atom;
        atom.Kind = AK_Group;
        atom.Piece = ParseGroupBody(caseless);
        return atom;
    }

    TAtom Lookaround(bool caseless) {
        ParseGroupBody(caseless);
        return Kind(AK_Zero);
    }

    TAtom ParseGroup(bool& caseless) {
        if (At('*'))
            throw TUnsupported();
        if (!At('?'))
            return Group(caseless);
        ++I;
        const char32_t c = Next();
        switch (c) {
        case ':':
        case '|':
        case '>':
            return Group(caseless);
        case '=':
        case '!':
            return Lookaround(caseless);
        case '<':
            if (At('=') || At('!')) {
                ++I;
                return Lookaround(caseless);
            }
            SkipPast('>');
            return Group(caseless);
        case 'P':
            if (!At('<'))
                throw TUnsupported();
            SkipPast('>');
            return Group(caseless);
        case '\'':
            SkipPast('\'');
            return Group(caseless);
        case '#':
            SkipPast(')');
            return Kind(AK_Nothing);
        default:
            --I;
            return ParseOptions(caseless);
        }
    }

    // "(?i)", "(?-i:...)", "(?^s)" and the like; only the case option matters here.
    TAtom ParseOptions(bool& caseless) {
        bool value = caseless;
        bool on = true;
        if (At('^')) {
            ++I;
            value = false;
        }
        for (;;) {
            const char32_t c = Next();
            if (c == ')') {
                caseless = value;
                return Kind(AK_Nothing);
            }
            if (c == ':')
                return Group(value);
            if (c == '-' && on) {
                on = false;
            } else if (c == 'i') {
                value = on;
            } else if (c != 'm' && c != 'n' && c != 's' && c != 'U' && c != 'J') {
                throw TUnsupported();
            }
        }
    }

    const std::u32string& P;
    const bool Utf;
    std::size_t I = 0;
    bool Quote = false;
};

bool MatchesAt(const unsigned char* s, const unsigned char* bytes, const unsigned char* masks, qint64 len) {
    for (qint64 k = 0; k < len; ++k)
        if ((s[k] | masks[k]) != bytes[k])
            return false;
    return true;
}

qint64 FindScalar(const unsigned char* s, qint64 from, qint64 to, const unsigned char* bytes,
                  const unsigned char* masks, qint64 len) {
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
    for (; i + len - 1 + 16 <= to; i += 16) {
        const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), firstMask);
        const __m128i b =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + len - 1)), lastMask);
        unsigned bits =
            unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (bits) {
            const int k = __builtin_ctz(bits);
            if (MatchesAt(s + i + k, bytes, masks, len))
                return i + k;
            bits &= bits - 1;
        }
    }
    return FindScalar(s, i, to, bytes, masks, len);
}

__attribute__((target("avx2"))) qint64 FindAvx2(const unsigned char* s, qint64 from, qint64 to,
                                                const unsigned char* bytes, const unsigned char* masks,
                                                qint64 len) {
    const __m256i first = _mm256_set1_epi8(char(bytes[0]));
    const __m256i firstMask = _mm256_set1_epi8(char(masks[0]));
    const __m256i last = _mm256_set1_epi8(char(bytes[len - 1]));
    const __m256i lastMask = _mm256_set1_epi8(char(masks[len - 1]));
    qint64 i = from;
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
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
}
#endif

} // namespace

int Utf8Length(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

void PutUtf8(char* out, char32_t c, int length) {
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

TGrepNeedle FindRequiredLiteral(const std::u32string& pattern, bool caseless, bool utf) {
    TGrepNeedle needle;
    TLiteralParser parser(pattern, utf);
    TPiece piece;
    try {
        piece = parser.Parse(caseless);
    } catch (const TUnsupported&) {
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
        needle.Masks.append(needle.Bytes.size() - at, '\0');
        if (c.Caseless && c.C < 0x80 && QChar::isLetter(c.C)) {
            needle.Bytes[at] = char(c.C | 0x20);
            needle.Masks[at] = char(0x20);
        }
    }
    const qint64 bytesPerChar = utf ? 4 : 1;
    needle.MaxBytesBefore = piece.ReqBefore * bytesPerChar;
    needle.PartialReach = (piece.ReqBefore + qint64(piece.Req.size())) * bytesPerChar;
    return needle;
}

qint64 FindNeedle(const char* data, qint64 from, qint64 to, const TGrepNeedle& needle) {
    const qint64 len = needle.Bytes.size();
    if (len == 0 || from < 0 || to - from < len)
        return -1;
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    const auto* bytes = reinterpret_cast<const unsigned char*>(needle.Bytes.constData());
    const auto* masks = reinterpret_cast<const unsigned char*>(needle.Masks.constData());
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
