#include "scanning/GrepPatternItems.h"

#include <algorithm>

namespace trawlex {

bool IsInlineFlag(char c) {
    return c != '\0' && QByteArray("imnsxJU^-").contains(c);
}

// Past the named class ("[:alpha:]", "[.a.]", "[=a=]") at I inside a class,
// or past its "[" where PCRE2 reads none there: a "]" or another opening of
// the same kind before the closing one ends the reading, a backslash keeps a
// "]" or a backslash after it from doing so.
qsizetype NamedClassEnd(const QByteArray& pattern, qsizetype i) {
    const qsizetype n = pattern.size();
    const char kind = pattern[i + 1];
    if (n - (i + 1) < 3)
        return i + 1;
    for (qsizetype k = i + 2; n - k >= 2; ++k) {
        const char c = pattern[k];
        const char next = pattern[k + 1];
        if (c == '\\' && (next == ']' || next == '\\'))
            ++k;
        else if ((c == '[' && next == kind) || c == ']')
            return i + 1;
        else if (c == kind && next == ']')
            return k + 2;
    }
    return i + 1;
}

TPatternToken ReadPatternToken(const QByteArray& pattern, qsizetype i) {
    const qsizetype n = pattern.size();
    auto at = [&](qsizetype k) { return k < n ? pattern[k] : '\0'; };
    // Runs to the first Stop at or after From (the end, unclosed, when there is none).
    auto upTo = [&](TPatternItem kind, const char* stop, qsizetype from) {
        const qsizetype end = pattern.indexOf(stop, from);
        return end < 0 ? TPatternToken{kind, n, false} : TPatternToken{kind, end + qsizetype(qstrlen(stop))};
    };
    const char c = pattern[i];
    const char next = at(i + 1);
    if (c == '\\') {
        if (next == 'Q')
            return upTo(TPatternItem::Quotation, "\\E", i + 2);
        // An escape with braces ("\\x{e4}", "\\p{L}", "\\g{1}") ends at its brace, which is no count.
        if (at(i + 2) == '{' && QByteArray("xopPNgk").contains(next)) {
            const qsizetype close = pattern.indexOf('}', i + 3);
            if (close > 0)
                return {TPatternItem::Escape, close + 1};
        }
        return {TPatternItem::Escape, std::min(i + (next == 'c' ? 3 : 2), n)};
    }
    if (c == '[') {
        qsizetype j = i + 1;
        // A "]" right after the opening is a member; a "^", "\\E" and "\\Q\\E"
        // may stand before it.
        bool negated = false;
        for (;;) {
            if (at(j) == '\\' && at(j + 1) == 'E') {
                j += 2;
            } else if (pattern.mid(j, 4) == "\\Q\\E") {
                j += 4;
            } else if (at(j) == '^' && !negated) {
                negated = true;
                ++j;
            } else {
                break;
            }
        }
        if (at(j) == ']')
            ++j;
        while (j < n && pattern[j] != ']') {
            if (pattern[j] == '\\') {
                j = ReadPatternToken(pattern, j).End;
            } else if (pattern[j] == '[' && (at(j + 1) == ':' || at(j + 1) == '.' || at(j + 1) == '=')) {
                // A named class such as [:alpha:] inside the class.
                j = NamedClassEnd(pattern, j);
            } else {
                ++j;
            }
        }
        return j < n ? TPatternToken{TPatternItem::Class, j + 1}
                     : TPatternToken{TPatternItem::Class, n, false};
    }
    if (c == '(' && next == '?' && at(i + 2) == '#')
        return upTo(TPatternItem::Comment, ")", i + 3);
    // A verb (its name, if any, runs to the first ")"); "(*pla:" and the like open groups.
    if (c == '(' && next == '*' && ((at(i + 2) >= 'A' && at(i + 2) <= 'Z') || at(i + 2) == ':'))
        return upTo(TPatternItem::Verb, ")", i + 2);
    if (c == '(' && next == '?' && at(i + 2) == 'C' && at(i + 3) != '\0' &&
        QByteArray("`'\"^%#${").contains(at(i + 3))) {
        // A callout's text runs to its closing delimiter (doubled, it stands for itself).
        const char close = at(i + 3) == '{' ? '}' : at(i + 3);
        qsizetype end = i + 4;
        while (end < n && !(pattern[end] == close && at(end + 1) != close))
            end += pattern[end] == close ? 2 : 1;
        return end < n ? TPatternToken{TPatternItem::CalloutText, end + 1}
                       : TPatternToken{TPatternItem::CalloutText, n, false};
    }
    if (c == '(')
        return {TPatternItem::GroupOpen, i + 1};
    if (c == ')')
        return {TPatternItem::GroupClose, i + 1};
    if (c == '|')
        return {TPatternItem::Alternation, i + 1};
    return {TPatternItem::Literal, i + 1};
}

// The end of the quantifier at I (with its mode), or -1 when there is none
// there (a brace that is no count is a literal).
qsizetype ReadQuantifier(const QByteArray& p, qsizetype i, TQuantifier& q) {
    const qsizetype n = p.size();
    qsizetype end = i + 1;
    q = {};
    if (p[i] == '*') {
        q.Min = "0";
    } else if (p[i] == '+') {
        q.Min = "1";
    } else if (p[i] == '?') {
        q.Min = "0";
        q.Max = "1";
    } else {
        qsizetype j = i + 1;
        while (j < n && IsAsciiDigit(p[j]))
            ++j;
        if (j == i + 1)
            return -1;
        q.Min = p.mid(i + 1, j - i - 1);
        if (j < n && p[j] == '}') {
            q.Max = q.Min;
            end = j + 1;
        } else {
            if (j >= n || p[j] != ',')
                return -1;
            const qsizetype maxFrom = ++j;
            while (j < n && IsAsciiDigit(p[j]))
                ++j;
            if (j >= n || p[j] != '}')
                return -1;
            q.Max = p.mid(maxFrom, j - maxFrom);
            end = j + 1;
        }
    }
    if (end < n && (p[end] == '+' || p[end] == '?'))
        q.Mode = p[end++];
    return end;
}

namespace {

bool IsHexDigit(char c) {
    return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsVerbName(const QByteArray& name) {
    for (const char* verb : {"ACCEPT", "COMMIT", "F", "FAIL", "MARK", "PRUNE", "SKIP", "THEN"})
        if (name == verb)
            return true;
    return false;
}

// Where the escape at I ends, given where ReadPatternToken ends it: the digits
// of "\x41", "\012" and "\12", the letter of "\pL" and the name of
// "\g<n>" or "\k'n'" belong to it; "\N{2,}" is "\N" and a count.
qsizetype EscapeEnd(const QByteArray& p, qsizetype i, qsizetype end) {
    const qsizetype n = p.size();
    auto at = [&](qsizetype k) { return k < n ? p[k] : '\0'; };
    const char e = at(i + 1);
    if (end != i + 2)
        return e == 'N' && at(i + 2) == '{' && p.mid(i + 3, 2) != "U+" ? i + 2 : end;
    auto upTo = [&](qsizetype from, auto digit, qsizetype most) {
        qsizetype k = from;
        while (k < from + most && digit(at(k)))
            ++k;
        return k;
    };
    switch (e) {
    case 'x':
        return upTo(i + 2, IsHexDigit, 2);
    case '0':
        return upTo(i + 2, [](char c) { return c >= '0' && c <= '7'; }, 2);
    case 'p':
    case 'P':
        return at(i + 2) != '\0' ? i + 3 : end;
    case 'g':
    case 'k': {
        const char open = at(i + 2);
        if (open == '<' || open == '\'') {
            const qsizetype close = p.indexOf(open == '<' ? '>' : '\'', i + 3);
            return close < 0 ? end : close + 1;
        }
        if (e == 'g')
            return upTo(i + 2 + (open == '+' || open == '-'), IsAsciiDigit, n);
        return end;
    }
    default:
        return e >= '1' && e <= '9' ? upTo(i + 2, IsAsciiDigit, 2) : end;
    }
}

// The item that an opening parenthesis at I begins, when it is no comment,
// verb or delimited callout: the head of a group up to where its contents
// begin, an inline setting, a back reference or call, a numbered callout.
TPatternToken GroupHead(const QByteArray& p, qsizetype i) {
    const qsizetype n = p.size();
    auto at = [&](qsizetype k) { return k < n ? p[k] : '\0'; };
    // Up to and with the first Close from From; From when there is none.
    auto through = [&](TPatternItem kind, char close, qsizetype from) {
        const qsizetype end = p.indexOf(close, from);
        return TPatternToken{kind, end < 0 ? from : end + 1};
    };
    if (at(i + 1) == '*') {
        qsizetype j = i + 2;
        while ((at(j) >= 'a' && at(j) <= 'z') || at(j) == '_')
            ++j;
        return {TPatternItem::GroupOpen, at(j) == ':' && j > i + 2 ? j + 1 : i + 1};
    }
    if (at(i + 1) != '?')
        return {TPatternItem::GroupOpen, i + 1};
    const char k = at(i + 2);
    switch (k) {
    case ':':
    case '|':
    case '>':
    case '=':
    case '!':
    case '*': // a look-ahead that may be gone back into
        return {TPatternItem::GroupOpen, i + 3};
    case '<':
        if (at(i + 3) == '=' || at(i + 3) == '!' || at(i + 3) == '*')
            return {TPatternItem::GroupOpen, i + 4};
        return through(TPatternItem::GroupOpen, '>', i + 3);
    case '\'':
        return through(TPatternItem::GroupOpen, '\'', i + 3);
    case 'P':
        if (at(i + 3) == '<')
            return through(TPatternItem::GroupOpen, '>', i + 4);
        if (at(i + 3) == '=' || at(i + 3) == '>')
            return through(TPatternItem::Escape, ')', i + 4);
        return {TPatternItem::GroupOpen, i + 3};
    case 'R':
    case '&':
        return through(TPatternItem::Escape, ')', i + 3);
    case '(':
        // A condition that is an assertion is a group of its own.
        if (at(i + 3) == '?' || at(i + 3) == '*')
            return {TPatternItem::GroupOpen, i + 2};
        return through(TPatternItem::GroupOpen, ')', i + 3);
    case 'C':
        return through(TPatternItem::CalloutText, ')', i + 3);
    default:
        break;
    }
    if (IsAsciiDigit(k) || ((k == '+' || k == '-') && IsAsciiDigit(at(i + 3))))
        return through(TPatternItem::Escape, ')', i + 3);
    if (IsInlineFlag(k)) {
        qsizetype j = i + 2;
        while (IsInlineFlag(at(j)))
            ++j;
        if (at(j) == ')')
            return {TPatternItem::Setting, j + 1};
        if (at(j) == ':')
            return {TPatternItem::GroupOpen, j + 1};
    }
    return {TPatternItem::GroupOpen, i + 2};
}

// Past the start-of-pattern setting at I ("(*UTF)", "(*LIMIT_MATCH=9)":
// capitals, digits, "_" and "=", and no verb), or I where none is there.
qsizetype StartSettingEnd(const QByteArray& pattern, qsizetype i) {
    const qsizetype n = pattern.size();
    auto at = [&](qsizetype k) { return k < n ? pattern[k] : '\0'; };
    if (at(i) != '(' || at(i + 1) != '*')
        return i;
    qsizetype close = i + 2;
    while ((at(close) >= 'A' && at(close) <= 'Z') || IsAsciiDigit(at(close)) || at(close) == '_' ||
           at(close) == '=')
        ++close;
    return at(close) != ')' || IsVerbName(pattern.mid(i + 2, close - i - 2)) ? i : close + 1;
}

} // namespace

qsizetype StartSettingsEnd(const QByteArray& pattern) {
    qsizetype i = 0;
    for (qsizetype end = StartSettingEnd(pattern, i); end > i; end = StartSettingEnd(pattern, i))
        i = end;
    return i;
}

bool ChangesInlineFlag(const std::vector<TPatternPiece>& items, char flag) {
    for (const TPatternPiece& item : items) {
        if ((item.Kind != TPatternItem::Setting && item.Kind != TPatternItem::GroupOpen) ||
            !item.Text.startsWith("(?"))
            continue;
        for (qsizetype k = 2; k < item.Text.size() && IsInlineFlag(item.Text[k]); ++k)
            if (item.Text[k] == flag || item.Text[k] == '^')
                return true;
    }
    return false;
}

std::vector<TPatternPiece> ReadPatternItems(const QByteArray& pattern) {
    const qsizetype n = pattern.size();
    auto at = [&](qsizetype k) { return k < n ? pattern[k] : '\0'; };
    std::vector<TPatternPiece> items;
    auto add = [&](TPatternItem kind, qsizetype from, qsizetype to, bool closed = true) {
        items.push_back({kind, pattern.mid(from, to - from), closed});
    };
    qsizetype i = 0;
    for (qsizetype end = StartSettingEnd(pattern, i); end > i; end = StartSettingEnd(pattern, i)) {
        add(TPatternItem::Setting, i, end);
        i = end;
    }
    while (i < n) {
        const char c = pattern[i];
        TPatternToken token = ReadPatternToken(pattern, i);
        if (token.Kind == TPatternItem::Literal && (c == '*' || c == '+' || c == '?' || c == '{')) {
            TQuantifier quantifier;
            const qsizetype end = ReadQuantifier(pattern, i, quantifier);
            if (end > i)
                token = {TPatternItem::Quantifier, end};
        } else if (token.Kind == TPatternItem::Escape) {
            token.End = EscapeEnd(pattern, i, token.End);
        } else if (token.Kind == TPatternItem::GroupOpen) {
            token = GroupHead(pattern, i);
        } else if (token.Kind == TPatternItem::CalloutText && token.Closed && at(token.End) == ')') {
            ++token.End;
        }
        add(token.Kind, i, token.End, token.Closed);
        i = token.End;
    }
    return items;
}

namespace {

// The value of Digits in Base (8 or 16), -1 where they are none, more than 8
// or not all digits of it.
qint64 DigitsValue(const QByteArray& digits, int base) {
    if (digits.isEmpty() || digits.size() > 8)
        return -1;
    qint64 value = 0;
    for (const char c : digits) {
        const int d = IsAsciiDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : base;
        if (d >= base)
            return -1;
        value = value * base + d;
    }
    return value;
}

} // namespace

TEscapeMeaning ReadEscapeMeaning(const QByteArray& text) {
    const qsizetype n = text.size();
    if (n < 2 || text[0] != '\\')
        return {};
    auto character = [](qint64 code) { return TEscapeMeaning{TEscapeKind::Character, code}; };
    auto kind = [n](TEscapeKind k) { return n == 2 ? TEscapeMeaning{k} : TEscapeMeaning{}; };
    // The digits between the braces of "\\x{..}", or a null text.
    const bool braced = n > 3 && text[2] == '{' && text.endsWith('}');
    const QByteArray inBraces = braced ? text.mid(3, n - 4) : QByteArray();
    const char e = text[1];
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
    case 'N':
        return kind(TEscapeKind::Type);
    case 'p':
    case 'P':
        return (n == 3 && text[2] != '{') || (braced && n > 4) ? TEscapeMeaning{TEscapeKind::Type} : TEscapeMeaning{};
    case 'R':
    case 'X':
    case 'C':
        return kind(TEscapeKind::Several);
    case 'b':
    case 'B':
    case 'A':
    case 'z':
    case 'Z':
    case 'G':
    case 'K':
        return kind(TEscapeKind::Assertion);
    case 'E':
        return kind(TEscapeKind::QuoteEnd);
    case 'a':
        return n == 2 ? character(7) : TEscapeMeaning{};
    case 'e':
        return n == 2 ? character(27) : TEscapeMeaning{};
    case 'f':
        return n == 2 ? character(12) : TEscapeMeaning{};
    case 'n':
        return n == 2 ? character(10) : TEscapeMeaning{};
    case 'r':
        return n == 2 ? character(13) : TEscapeMeaning{};
    case 't':
        return n == 2 ? character(9) : TEscapeMeaning{};
    case 'c': {
        // The character with bit 6 flipped, a lower-case letter taken as upper case.
        const char c = n == 3 ? text[2] : '\0';
        if (c < 0x20 || c >= 0x7F)
            return {};
        return character((c >= 'a' && c <= 'z' ? c - 0x20 : c) ^ 0x40);
    }
    case 'x':
        if (n == 2)
            return character(0);
        return character(DigitsValue(braced ? inBraces : text.mid(2), 16));
    case 'o':
        return braced ? character(DigitsValue(inBraces, 8)) : TEscapeMeaning{};
    case '0':
        return character(n == 2 ? 0 : DigitsValue(text.mid(2), 8));
    default:
        break;
    }
    if (IsAsciiAlnum(e) || n != 2)
        return {};
    // Any other character stands for itself; one beyond ASCII is no single byte in UTF mode.
    const auto b = static_cast<unsigned char>(e);
    return character(b >= 0x80 ? -1 : qint64(b));
}

bool ReadGroupReference(const QByteArray& text, TGroupReference& ref) {
    ref = {};
    const qsizetype n = text.size();
    if (n < 2)
        return false;
    // What names the group, from From up to the last End bytes: a number,
    // signed where it counts from where it stands, or a name.
    auto target = [&](qsizetype from, qsizetype end) {
        QByteArray name = text.mid(from, n - end - from);
        if (name.startsWith('+') || name.startsWith('-')) {
            ref.Relative = true;
            name.remove(0, 1);
        }
        bool number = !name.isEmpty();
        for (const char c : name)
            number = number && IsAsciiDigit(c);
        if (number)
            ref.Number = std::min<qint64>(name.toLongLong(), 1 << 20);
        else
            ref.Named = true;
        return !name.isEmpty();
    };
    if (text.startsWith("(?")) {
        if (!text.endsWith(')') || n < 4)
            return false;
        ref.Call = !text.startsWith("(?P=");
        if (text == "(?R)") {
            ref.Number = 0;
            return true;
        }
        if (text.startsWith("(?&"))
            return target(3, 1) && ref.Named;
        if (text.startsWith("(?P>") || text.startsWith("(?P="))
            return target(4, 1) && ref.Named;
        return target(2, 1) && !ref.Named;
    }
    if (text[0] != '\\')
        return false;
    const char e = text[1];
    if (e >= '1' && e <= '9')
        return target(1, 0);
    if (e != 'g' && e != 'k')
        return false;
    if (n < 3)
        return false;
    const char open = text[2];
    const char close = open == '{' ? '}' : open == '<' ? '>' : open;
    if (open == '{' || open == '<' || open == '\'') {
        if (n < 5 || !text.endsWith(close))
            return false;
        // "\\g<1>" and "\\g'n'" call a group; "\\k<n>" refers to what it took.
        ref.Call = e == 'g' && open != '{';
        return target(3, 1) && (e == 'g' || ref.Named);
    }
    return e == 'g' && target(2, 0) && !ref.Named;
}

std::vector<TPatternPiece> ReadClassMembers(const QByteArray& cls) {
    const qsizetype n = cls.size();
    std::vector<TPatternPiece> members;
    for (qsizetype i = 0; i < n;) {
        TPatternToken token{TPatternItem::Literal, i + 1};
        if (cls[i] == '\\') {
            token = ReadPatternToken(cls, i);
            if (token.Kind == TPatternItem::Escape)
                token.End = std::min(EscapeEnd(cls, i, token.End), n);
        } else if (i > 0 && cls[i] == '[' && i + 1 < n && QByteArray(":.=").contains(cls[i + 1])) {
            const qsizetype end = NamedClassEnd(cls, i);
            if (end > i + 1)
                token = {TPatternItem::Class, end};
        }
        members.push_back({token.Kind, cls.mid(i, token.End - i), token.Closed});
        i = token.End;
    }
    return members;
}

QByteArray WritePatternItems(const std::vector<TPatternPiece>& items) {
    QByteArray out;
    for (const TPatternPiece& item : items)
        out += item.Text;
    return out;
}

} // namespace trawlex
