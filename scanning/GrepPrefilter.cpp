#include "scanning/GrepPrefilter.h"

#include <hs.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <QList>

#include "scanning/GrepPatternItems.h"

namespace trawlex {

namespace {

// Counts above this are widened to at least WidenedPrefilterCount repeats.
constexpr qint64 MaxPrefilterCount = 64;
constexpr qint64 WidenedPrefilterCount = 32;

// A look-behind that opens the expression, or a look-ahead that ends it, only
// asks for text beside the match: read as text of the match itself, Hyperscan
// can follow it, and still reports (at or after) every end of a match.
QByteArray WidenOuterLookarounds(QByteArray pattern) {
    const std::vector<TPatternPiece> items = ReadPatternItems(pattern);
    // Each item's offset, and the group each closing parenthesis closes.
    std::vector<qsizetype> offsets;
    std::vector<std::size_t> opened(items.size(), items.size());
    std::vector<std::size_t> open;
    qsizetype at = 0;
    for (std::size_t k = 0; k < items.size(); ++k) {
        offsets.push_back(at);
        at += items[k].Text.size();
        if (items[k].Kind == TPatternItem::GroupOpen) {
            open.push_back(k);
        } else if (items[k].Kind == TPatternItem::GroupClose && !open.empty()) {
            opened[k] = open.back();
            open.pop_back();
        }
    }
    if (!items.empty() && items.back().Kind == TPatternItem::GroupClose && opened.back() < items.size() &&
        items[opened.back()].Text == "(?=")
        pattern.replace(offsets[opened.back()], 3, "(?:");
    if (!items.empty() && items.front().Text == "(?<=") {
        for (std::size_t k = 1; k < items.size(); ++k) {
            if (opened[k] != 0)
                continue;
            if (k + 1 >= items.size() || items[k + 1].Kind != TPatternItem::Quantifier)
                pattern.replace(0, 4, "(?:");
            break;
        }
    }
    return pattern;
}

// Takes the start-of-pattern settings off the front. Those that change how
// lines end make "^" and "$" unsure (Dropped tells), (*UCP) asks for Unicode
// classes; an unknown one, or a verb or group by name in front, makes the
// expression unfit (False).
bool TakeLeadingSettings(QByteArray& pattern, bool& ucp, bool& lineEndsChanged) {
    static const char* const known[] = {"UTF", "UTF8", "UCP", "NO_AUTO_POSSESS", "NO_DOTSTAR_ANCHOR", "NO_JIT",
                                        "NO_START_OPT", "NOTEMPTY", "NOTEMPTY_ATSTART", "BSR_ANYCRLF",
                                        "BSR_UNICODE"};
    static const char* const lineEnds[] = {"CR", "LF", "CRLF", "ANY", "ANYCRLF", "NUL"};
    const qsizetype end = StartSettingsEnd(pattern);
    for (qsizetype at = 0; at < end;) {
        const qsizetype close = pattern.indexOf(')', at);
        const QByteArray name = pattern.mid(at + 2, close - at - 2);
        bool ok = name.startsWith("LIMIT_");
        for (const char* k : known)
            ok = ok || name == k;
        for (const char* k : lineEnds)
            if (name == k)
                ok = lineEndsChanged = true;
        if (!ok)
            return false;
        ucp = ucp || name == "UCP";
        at = close + 1;
    }
    pattern.remove(0, end);
    return !pattern.startsWith("(*");
}

// Whether the escape Text opens braces that do not close ("\\x{41", "\\p{L"),
// which the two engines may read otherwise; BraceAfter: a "{" follows it.
bool UnclosedBraces(const QByteArray& text, bool braceAfter) {
    if (text.size() < 2 || text[0] != '\\' || text[1] == '\0' || !std::strchr("xopPgk", text[1]))
        return false;
    return text.size() == 2 ? braceAfter : text[2] == '{' && !text.endsWith('}');
}

} // namespace

QByteArray StripExtendedSyntax(const QByteArray& source) {
    // Up to where x is first set the expression is read as PCRE2 reads it.
    const std::vector<TPatternPiece> items = ReadPatternItems(source);
    if (!ChangesInlineFlag(items, 'x'))
        return source;
    if (items.front().Kind != TPatternItem::Setting || !items.front().Text.startsWith("(?"))
        return {};
    QByteArray flags = items.front().Text.mid(2, items.front().Text.size() - 3);
    if (flags.count('x') != 1 || !std::all_of(flags.begin(), flags.end(), IsAsciiLetter))
        return {};
    flags.replace("x", "");
    const QByteArray rest = source.mid(items.front().Text.size());
    QByteArray out = flags.isEmpty() ? QByteArray() : "(?" + flags + ")";
    const qsizetype n = rest.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = rest[i];
        // Escapes, quoted text, classes, comments, verb names and callout
        // texts are taken whole, as they stand: extended syntax leaves them be.
        const TPatternToken token = ReadPatternToken(rest, i);
        if ((c == '\\' && i + 1 < n) || token.Kind == TPatternItem::Quotation || token.Kind == TPatternItem::Class ||
            token.Kind == TPatternItem::Comment || token.Kind == TPatternItem::Verb ||
            token.Kind == TPatternItem::CalloutText) {
            out += rest.mid(i, token.End - i);
            i = token.End - 1;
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
    // Where x is set again, what follows is not read as extended syntax; read
    // without its blanks and comments, the expression holds that setting
    // where it stands.
    return ChangesInlineFlag(ReadPatternItems(out), 'x') ? QByteArray() : out;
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
    caseless = caseless || ChangesInlineFlag(ReadPatternItems(source), 'i');
    const QByteArray pattern = WidenOuterLookarounds(source);
    // What Hyperscan does not know becomes a wider class: any character, or
    // the characters PCRE2 takes for the item.
    const QByteArray anyChar = "[\\s\\S]";
    const QByteArray newlineAny = utf ? "(?:\\r\\n|[\\n\\x0b\\x0c\\r\\x{85}\\x{2028}\\x{2029}])"
                                      : "(?:\\r\\n|[\\n\\x0b\\x0c\\r\\x85])";
    const QByteArray blanks = "\\x09\\x20\\x{a0}\\x{1680}\\x{180e}\\x{2000}-\\x{200a}\\x{202f}\\x{205f}\\x{3000}";
    const QByteArray verticals = "\\x0a-\\x0d\\x{85}\\x{2028}\\x{2029}";
    // A class's members, loosened as the class is copied; False where
    // Hyperscan might read them otherwise.
    auto classBody = [&](const QByteArray& cls, QByteArray& out) {
        const qsizetype n = cls.size() - 1; // the closing bracket
        qsizetype i = 1;
        // A "]" (after an optional "^") right after the opening is literal.
        if (i < n && cls[i] == '^')
            ++i;
        if (i < n && cls[i] == ']')
            ++i;
        out += cls.left(i);
        while (i < n) {
            const char c = cls[i];
            const char e = i + 1 < n ? cls[i + 1] : '\0';
            if (c == '[' && (e == ':' || e == '.' || e == '=')) {
                const qsizetype end = NamedClassEnd(cls, i);
                // Hyperscan may read a "[:" that opens no named class as one.
                if (end == i + 1 && e == ':')
                    return false;
                const QByteArray name = e == ':' && end > i + 1 ? cls.mid(i + 2, end - i - 4) : QByteArray();
                if (caseless && (name == "upper" || name == "lower" || name == "^upper" || name == "^lower"))
                    return false;
                out += cls.mid(i, end - i);
                i = end;
                continue;
            }
            if (c != '\\') {
                out += c;
                ++i;
                continue;
            }
            const TPatternToken token = ReadPatternToken(cls, i);
            const QByteArray text = cls.mid(i, token.End - i);
            i = token.End;
            if (e == 'C' || (caseless && utf && (e == 'p' || e == 'P')))
                return false;
            if (utf && (e == 'h' || e == 'H' || e == 'v' || e == 'V')) {
                if (e == 'H' || e == 'V')
                    return false;
                out += e == 'h' ? blanks : verticals;
                continue;
            }
            if (UnclosedBraces(text, i < n && cls[i] == '{'))
                return false;
            out += text;
        }
        out += ']';
        return true;
    };
    QByteArray out;
    out.reserve(pattern.size() + 16);
    const std::vector<TPatternPiece> items = ReadPatternItems(pattern);
    for (std::size_t k = 0; k < items.size(); ++k) {
        const QByteArray& text = items[k].Text;
        const QByteArray next = k + 1 < items.size() ? items[k + 1].Text : QByteArray();
        switch (items[k].Kind) {
        case TPatternItem::Class:
            if (!items[k].Closed || !classBody(text, out))
                return {};
            continue;
        case TPatternItem::Quantifier:
            if (text.startsWith('{')) {
                // Hyperscan takes seconds to build a large count; at least a
                // smaller count of the same item is a wider expression.
                TQuantifier q;
                ReadQuantifier(text, 0, q);
                const auto value = [](const QByteArray& digits) {
                    return digits.size() > 9 ? MaxPrefilterCount + 1 : digits.toLongLong();
                };
                if (std::max(value(q.Min), value(q.Max)) > MaxPrefilterCount) {
                    out += "{" + QByteArray::number(std::min(value(q.Min), WidenedPrefilterCount)) + ",}";
                    if (q.Mode)
                        out += q.Mode;
                    continue;
                }
            }
            break;
        case TPatternItem::Literal:
            if (text == "$") {
                // PCRE2's "$" holds before a CR LF (the final one, or any with (?m));
                // Hyperscan's before an LF. Under another line-end convention it is left out.
                if (!lineEndsChanged)
                    out += "(?:\\r?$)";
                continue;
            }
            if (text == "^" && lineEndsChanged)
                continue;
            break;
        case TPatternItem::Escape: {
            const char e = text.size() > 1 && text[0] == '\\' ? text[1] : '\0';
            // One code unit in UTF mode is read differently.
            if (e == 'C')
                return {};
            // Case-blind properties: any character.
            if (caseless && utf && (e == 'p' || e == 'P')) {
                if (text.size() > 2 && text[2] == '{' && !text.endsWith('}'))
                    return {};
                out += anyChar;
                continue;
            }
            if (utf && (e == 'h' || e == 'H' || e == 'v' || e == 'V')) {
                const QByteArray& set = (e == 'h' || e == 'H') ? blanks : verticals;
                out += (e == 'H' || e == 'V' ? "[^" : "[") + set + "]";
                continue;
            }
            // Not a line end: a subset of any character ("\N{U+..}" names one).
            if (e == 'N') {
                if (text.size() > 2 || next.startsWith('{'))
                    return {};
                out += anyChar;
                continue;
            }
            if (e == 'R') {
                out += newlineAny;
                continue;
            }
            // Before a final CR LF PCRE2 holds "\Z"; Hyperscan knows only LF.
            if (e == 'Z') {
                out += "(?:\\r?\\Z)";
                continue;
            }
            if (UnclosedBraces(text, next.startsWith('{')))
                return {};
            break;
        }
        default:
            break;
        }
        out += text;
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

bool ReadPlainItems(const QByteArray& pattern, std::vector<TPatternPiece>& items) {
    const QByteArray plain = StripExtendedSyntax(pattern);
    if (plain.isEmpty() && !pattern.isEmpty())
        return false;
    items = ReadPatternItems(plain);
    return true;
}

} // namespace trawlex
