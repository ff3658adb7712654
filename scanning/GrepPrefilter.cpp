#include "scanning/GrepPrefilter.h"

#include <hs.h>

#include <algorithm>
#include <cstdlib>

namespace trawlex {

namespace {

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

// Whether an inline option setting such as "(?x)" or "(?i-x:" mentions x.
bool HasExtendedFlag(const QByteArray& pattern) {
    for (qsizetype at = pattern.indexOf("(?"); at >= 0; at = pattern.indexOf("(?", at + 2)) {
        for (qsizetype i = at + 2; i < pattern.size(); ++i) {
            const char c = pattern[i];
            if (c == 'x')
                return true;
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '^'))
                break;
        }
    }
    return false;
}

} // namespace

QByteArray LoosenForPrefilter(const QByteArray& source, bool caseless, bool utf) {
    // Start-of-pattern settings ((*UTF), (*UCP), newline conventions) change
    // how PCRE2 reads everything after them; an extended expression may hide
    // its structure in comments.
    if (source.startsWith("(*") || HasExtendedFlag(source))
        return {};
    const QByteArray pattern = WidenOuterLookarounds(source);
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
            // One code unit in UTF mode, and case-blind properties, are read differently.
            if (e == 'C' || (caseless && utf && (e == 'p' || e == 'P')) ||
                (utf && (e == 'h' || e == 'H' || e == 'v' || e == 'V')))
                return {};
            if (e == 'Z' && !inClass) {
                // Before a final CR LF PCRE2 holds "\Z"; Hyperscan knows only LF.
                out += "(?:\\r?\\Z)";
                ++i;
                continue;
            }
            out += c;
            out += e;
            ++i;
            continue;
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
            out += "(?:\\r?$)";
            continue;
        }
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
    const unsigned int flags =
        HS_FLAG_DOTALL | (caseless ? HS_FLAG_CASELESS : 0u) | (utf ? HS_FLAG_UTF8 : 0u);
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
    // An expression that matches the empty text is found by PCRE2 at once.
    const bool usable = info->min_width > 0;
    FMaxWidth = info->max_width == UINT_MAX ? -1 : qint64(info->max_width);
    std::free(info);
    if (!usable || hs_alloc_scratch(FDatabase, &FScratch) != HS_SUCCESS) {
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
