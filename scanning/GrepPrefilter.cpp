#include "scanning/GrepPrefilter.h"

#include <hs.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <QList>

namespace trawlex {

namespace {

// Counts above this are widened to at least WidenedPrefilterCount repeats.
constexpr qint64 MaxPrefilterCount = 64;
constexpr qint64 WidenedPrefilterCount = 32;

// The offset of the parenthesis that closes the group opened at Open, or -1.
qsizetype ClosingParen(const QByteArray& pattern, qsizetype open) {
    int depth = 0;
    bool inClass = false;
    for (qsizetype i = open; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\') {
            if (i + 1 < pattern.size() && pattern[i + 1] == 'Q') {
                const qsizetype end = pattern.indexOf("\\E", i + 2);
                if (end < 0)
                    return -1;
                i = end + 1;
            } else {
                ++i;
            }
        } else if (inClass) {
            if (c == ']')
                inClass = false;
        } else if (c == '[') {
            inClass = true;
            if (i + 1 < pattern.size() && pattern[i + 1] == '^')
                ++i;
            if (i + 1 < pattern.size() && pattern[i + 1] == ']')
                ++i;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return i;
        }
    }
    return -1;
}

// A look-behind that opens the expression, or a look-ahead that ends it, only
// asks for text beside the match: read as text of the match itself, Hyperscan
// can follow it, and still reports (at or after) every end of a match.
QByteArray WidenOuterLookarounds(QByteArray pattern) {
    if (pattern.startsWith("(?<=")) {
        const qsizetype close = ClosingParen(pattern, 0);
        const char next = close >= 0 && close + 1 < pattern.size() ? pattern[close + 1] : '\0';
        if (close > 0 && next != '*' && next != '+' && next != '?' && next != '{')
            pattern.replace(0, 4, "(?:");
    }
    const qsizetype ahead = pattern.lastIndexOf("(?=");
    if (ahead >= 0 && ClosingParen(pattern, ahead) == pattern.size() - 1 &&
        (ahead == 0 || pattern[ahead - 1] != '\\'))
        pattern.replace(ahead, 3, "(?:");
    return pattern;
}

// Whether an inline option setting such as "(?x)" or "(?i-x:" mentions Flag.
bool HasInlineFlag(const QByteArray& pattern, char flag) {
    for (qsizetype at = pattern.indexOf("(?"); at >= 0; at = pattern.indexOf("(?", at + 2)) {
        for (qsizetype i = at + 2; i < pattern.size(); ++i) {
            const char c = pattern[i];
            if (c == flag)
                return true;
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '^'))
                break;
        }
    }
    return false;
}

// Takes the start-of-pattern settings off the front. Those that change how
// lines end make "^" and "$" unsure (Dropped tells), (*UCP) asks for Unicode
// classes; an unknown one makes the expression unfit (False).
bool TakeLeadingSettings(QByteArray& pattern, bool& ucp, bool& lineEndsChanged) {
    static const char* const known[] = {"UTF", "UTF8", "UCP", "NO_AUTO_POSSESS", "NO_DOTSTAR_ANCHOR", "NO_JIT",
                                        "NO_START_OPT", "NOTEMPTY", "NOTEMPTY_ATSTART", "BSR_ANYCRLF",
                                        "BSR_UNICODE"};
    static const char* const lineEnds[] = {"CR", "LF", "CRLF", "ANY", "ANYCRLF", "NUL"};
    while (pattern.startsWith("(*")) {
        const qsizetype close = pattern.indexOf(')');
        if (close < 0)
            return false;
        const QByteArray name = pattern.mid(2, close - 2);
        bool ok = name.startsWith("LIMIT_");
        for (const char* k : known)
            ok = ok || name == k;
        for (const char* k : lineEnds)
            if (name == k)
                ok = lineEndsChanged = true;
        if (!ok)
            return false;
        ucp = ucp || name == "UCP";
        pattern.remove(0, close + 1);
    }
    return true;
}

} // namespace

QByteArray StripExtendedSyntax(const QByteArray& source) {
    if (!HasInlineFlag(source, 'x'))
        return source;
    if (!source.startsWith("(?"))
        return {};
    qsizetype close = 2;
    while (close < source.size() && ((source[close] >= 'a' && source[close] <= 'z') ||
                                     (source[close] >= 'A' && source[close] <= 'Z')))
        ++close;
    if (close >= source.size() || source[close] != ')')
        return {};
    QByteArray flags = source.mid(2, close - 2);
    if (flags.count('x') != 1)
        return {};
    flags.replace("x", "");
    const QByteArray rest = source.mid(close + 1);
    if (HasInlineFlag(rest, 'x'))
        return {};
    QByteArray out = flags.isEmpty() ? QByteArray() : "(?" + flags + ")";
    const qsizetype n = rest.size();
    bool inClass = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = rest[i];
        if (c == '\\' && i + 1 < n) {
            if (rest[i + 1] == 'Q') {
                const qsizetype end = rest.indexOf("\\E", i + 2);
                const qsizetype stop = end < 0 ? n : end + 2;
                out += rest.mid(i, stop - i);
                i = stop - 1;
            } else {
                out += c;
                out += rest[i + 1];
                ++i;
            }
            continue;
        }
        if (inClass) {
            if (c == '[' && i + 1 < n && rest[i + 1] == ':') {
                const qsizetype end = rest.indexOf(":]", i + 2);
                if (end < 0)
                    return {};
                out += rest.mid(i, end + 2 - i);
                i = end + 1;
                continue;
            }
            if (c == ']')
                inClass = false;
            out += c;
            continue;
        }
        if (c == '[') {
            inClass = true;
            out += c;
            if (i + 1 < n && rest[i + 1] == '^')
                out += rest[++i];
            if (i + 1 < n && rest[i + 1] == ']')
                out += rest[++i];
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
            continue;
        if (c == '#') {
            // A comment runs to the end of the line (CR LF); a lone CR or LF in it is not sure.
            const qsizetype end = rest.indexOf("\r\n", i);
            const QByteArray comment = rest.mid(i, end < 0 ? n - i : end - i);
            if (comment.contains('\r') || comment.contains('\n'))
                return {};
            i = end < 0 ? n : end + 1;
            continue;
        }
        // A quantifier brace may hold blanks in extended syntax; not followed here.
        if (c == '{' && i + 1 < n && rest[i + 1] >= '0' && rest[i + 1] <= '9') {
            const qsizetype end = rest.indexOf('}', i);
            if (end > 0 && rest.mid(i, end - i).contains(' '))
                return {};
        }
        out += c;
    }
    return out;
}

QByteArray LoosenForPrefilter(const QByteArray& original, bool caseless, bool utf) {
    // Start-of-pattern settings change how PCRE2 reads everything after them:
    // they become flags, or loosen what they touch. The blanks and comments of
    // extended syntax go.
    QByteArray source = original;
    bool ucp = false;
    bool lineEndsChanged = false;
    if (!TakeLeadingSettings(source, ucp, lineEndsChanged) || ucp)
        return {};
    source = StripExtendedSyntax(source);
    if (source.isEmpty())
        return {};
    // Case-blindness switched on inside counts as much as from outside.
    caseless = caseless || HasInlineFlag(source, 'i');
    const QByteArray pattern = WidenOuterLookarounds(source);
    // What Hyperscan does not know becomes a wider class: any character, or
    // the characters PCRE2 takes for the item.
    const QByteArray anyChar = "[\\s\\S]";
    const QByteArray newlineAny = utf ? "(?:\\r\\n|[\\n\\x0b\\x0c\\r\\x{85}\\x{2028}\\x{2029}])"
                                      : "(?:\\r\\n|[\\n\\x0b\\x0c\\r\\x85])";
    const QByteArray blanks = "\\x09\\x20\\x{a0}\\x{1680}\\x{180e}\\x{2000}-\\x{200a}\\x{202f}\\x{205f}\\x{3000}";
    const QByteArray verticals = "\\x0a-\\x0d\\x{85}\\x{2028}\\x{2029}";
    QByteArray out;
    out.reserve(pattern.size() + 16);
    const qsizetype n = pattern.size();
    bool inClass = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = pattern[i];
        if (c == '\\' && i + 1 < n) {
            const char e = pattern[i + 1];
            if (e == 'Q') {
                // Quoted text up to "\E" (or the end) is literal.
                const qsizetype end = pattern.indexOf("\\E", i + 2);
                const qsizetype stop = end < 0 ? n : end + 2;
                out += pattern.mid(i, stop - i);
                i = stop - 1;
                continue;
            }
            // One code unit in UTF mode is read differently.
            if (e == 'C')
                return {};
            if (caseless && utf && (e == 'p' || e == 'P')) {
                // Case-blind properties: any character (not inside a class).
                if (inClass)
                    return {};
                qsizetype end = i + 2;
                if (end < n && pattern[end] == '{') {
                    end = pattern.indexOf('}', end);
                    if (end < 0)
                        return {};
                }
                out += anyChar;
                i = end;
                continue;
            }
            if (utf && (e == 'h' || e == 'H' || e == 'v' || e == 'V')) {
                const QByteArray& set = (e == 'h' || e == 'H') ? blanks : verticals;
                const bool negated = e == 'H' || e == 'V';
                if (inClass && negated)
                    return {};
                out += inClass ? set : (negated ? "[^" : "[") + set + "]";
                ++i;
                continue;
            }
            if (e == 'N' && !inClass) {
                // Not a line end: a subset of any character ("\N{U+..}" names one).
                if (i + 2 < n && pattern[i + 2] == '{')
                    return {};
                out += anyChar;
                ++i;
                continue;
            }
            if (e == 'R' && !inClass) {
                out += newlineAny;
                ++i;
                continue;
            }
            if (e == 'Z' && !inClass) {
                // Before a final CR LF PCRE2 holds "\Z"; Hyperscan knows only LF.
                out += "(?:\\r?\\Z)";
                ++i;
                continue;
            }
            out += c;
            out += e;
            ++i;
            // The braces of "\x{41}", "\p{L}" and the like belong to the escape.
            if (i + 1 < n && pattern[i + 1] == '{' && std::strchr("xopPgk", e)) {
                const qsizetype end = pattern.indexOf('}', i + 1);
                if (end < 0)
                    return {};
                out += pattern.mid(i + 1, end - i);
                i = end;
            }
            continue;
        }
        if (c == '{' && !inClass) {
            // Hyperscan takes seconds to build a large count; at least a
            // smaller count of the same item is a wider expression.
            const qsizetype end = pattern.indexOf('}', i + 1);
            const QByteArray body = end > 0 ? pattern.mid(i + 1, end - i - 1) : QByteArray();
            const QList<QByteArray> counts = body.split(',');
            bool ok = !body.isEmpty() && counts.size() <= 2 && !counts[0].isEmpty();
            qint64 largest = 0;
            qint64 least = 0;
            for (qsizetype k = 0; ok && k < counts.size(); ++k) {
                const QByteArray& digits = counts[k];
                for (const char d : digits)
                    ok = ok && d >= '0' && d <= '9';
                if (ok && !digits.isEmpty()) {
                    const qint64 value = digits.size() > 9 ? MaxPrefilterCount + 1 : digits.toLongLong();
                    largest = std::max(largest, value);
                    if (k == 0)
                        least = value;
                }
            }
            if (ok && largest > MaxPrefilterCount) {
                out += "{" + QByteArray::number(std::min(least, WidenedPrefilterCount)) + ",}";
                i = end;
                continue;
            }
        }
        if (inClass) {
            if (c == '[' && i + 1 < n && pattern[i + 1] == ':') {
                const qsizetype end = pattern.indexOf(":]", i + 2);
                if (end < 0)
                    return {};
                const QByteArray name = pattern.mid(i + 2, end - i - 2);
                if (caseless && (name == "upper" || name == "lower" || name == "^upper" || name == "^lower"))
                    return {};
                out += pattern.mid(i, end + 2 - i);
                i = end + 1;
                continue;
            }
            if (c == ']')
                inClass = false;
            out += c;
            continue;
        }
        if (c == '[') {
            inClass = true;
            out += c;
            // A "]" (after an optional "^") right after the opening is literal.
            if (i + 1 < n && pattern[i + 1] == '^') {
                out += '^';
                ++i;
            }
            if (i + 1 < n && pattern[i + 1] == ']') {
                out += ']';
                ++i;
            }
            continue;
        }
        if (c == '$') {
            // PCRE2's "$" holds before a CR LF (the final one, or any with (?m)); Hyperscan's before an LF.
            // Under another line-end convention it is left out.
            if (!lineEndsChanged)
                out += "(?:\\r?$)";
            continue;
        }
        if (c == '^' && lineEndsChanged)
            continue;
        out += c;
    }
    return out;
}

TGrepPrefilter::~TGrepPrefilter() {
    Clear();
}

void TGrepPrefilter::Clear() {
    if (FStream)
        hs_close_stream(FStream, FScratch, nullptr, nullptr);
    FStream = nullptr;
    hs_free_scratch(FScratch);
    FScratch = nullptr;
    hs_free_database(FDatabase);
    FDatabase = nullptr;
    FSom = false;
    FMaxWidth = -1;
}

bool TGrepPrefilter::Compile(const QByteArray& pattern, bool caseless, bool utf) {
    Clear();
    const QByteArray loose = LoosenForPrefilter(pattern, caseless, utf);
    if (loose.isEmpty())
        return false;
    // "." always matches a newline: PCRE2's dot takes lone CRs and LFs that Hyperscan's would not.
    // An expression that may match the empty text is reported where it does,
    // from the start of the text on.
    const unsigned int flags = HS_FLAG_DOTALL | HS_FLAG_ALLOWEMPTY | (caseless ? HS_FLAG_CASELESS : 0u) |
                               (utf ? HS_FLAG_UTF8 : 0u);
    hs_compile_error_t* error = nullptr;
    hs_expr_info_t* info = nullptr;
    // Where Hyperscan follows the expression itself its reports are matches of
    // the loosened expression; elsewhere its prefilter mode reads a superset of
    // it. (Asking for the start of each match as well makes the scan several
    // times slower; the width of a match, where it is bounded, or a look back
    // from the reported end serves instead.)
    for (const unsigned int modeFlags : {0u, unsigned(HS_FLAG_PREFILTER)}) {
        if (hs_compile(loose.constData(), flags | modeFlags, HS_MODE_STREAM, nullptr, &FDatabase, &error) ==
            HS_SUCCESS) {
            if (hs_expression_info(loose.constData(), flags | modeFlags, &info, &error) != HS_SUCCESS) {
                hs_free_compile_error(error);
                Clear();
                return false;
            }
            break;
        }
        hs_free_compile_error(error);
        error = nullptr;
    }
    if (!FDatabase)
        return false;
    FMaxWidth = info->max_width == UINT_MAX ? -1 : qint64(info->max_width);
    std::free(info);
    if (hs_alloc_scratch(FDatabase, &FScratch) != HS_SUCCESS) {
        Clear();
        return false;
    }
    return true;
}

bool TGrepPrefilter::Begin() {
    if (!FDatabase)
        return false;
    FFirstEnd = -1;
    if (FStream)
        return hs_reset_stream(FStream, 0, FScratch, nullptr, nullptr) == HS_SUCCESS;
    return hs_open_stream(FDatabase, 0, &FStream) == HS_SUCCESS;
}

int TGrepPrefilter::OnMatch(unsigned int, unsigned long long from, unsigned long long to, unsigned int,
                            void* context) {
    auto* self = static_cast<TGrepPrefilter*>(context);
    qint64 bound = 0;
    if (self->FSom)
        bound = qint64(from);
    else if (self->FMaxWidth >= 0)
        bound = std::max<qint64>(0, qint64(to) - self->FMaxWidth);
    if (self->FBound < 0 || bound < self->FBound)
        self->FBound = bound;
    if (self->FFirstEnd < 0)
        self->FFirstEnd = qint64(to);
    return 0;
}

qint64 TGrepPrefilter::Scan(const char* data, qint64 length, bool last) {
    FBound = -1;
    FFirstEnd = -1;
    if (!FStream)
        return -1;
    if (length > 0 && hs_scan_stream(FStream, data, static_cast<unsigned int>(length), 0, FScratch, OnMatch,
                                     this) != HS_SUCCESS)
        return 0;
    if (last) {
        // Matches that need the end of the text are reported as the stream closes.
        hs_close_stream(FStream, FScratch, OnMatch, this);
        FStream = nullptr;
    }
    return FBound;
}

} // namespace trawlex
