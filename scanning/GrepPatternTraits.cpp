#include "scanning/GrepPatternTraits.h"

#include <algorithm>

#include "scanning/GrepPrefilter.h"

namespace trawlex {

bool RunsAhead(const QByteArray& pattern) {
    const qsizetype n = pattern.size();
    auto at = [&](qsizetype i) { return i < n ? pattern[i] : '\0'; };
    qsizetype i = 0;
    // Start-of-pattern settings such as (*UTF) change nothing here.
    while (at(i) == '(' && at(i + 1) == '*') {
        qsizetype close = i + 2;
        while (close < n && ((at(close) >= 'A' && at(close) <= 'Z') || IsAsciiDigit(at(close)) ||
                             at(close) == '_' || at(close) == '='))
            ++close;
        if (at(close) != ')')
            break;
        i = close + 1;
    }
    for (; i < n; ++i) {
        const char c = pattern[i];
        if (c == '\\') {
            if (at(i + 1) == 'g' && (at(i + 2) == '<' || at(i + 2) == '\''))
                return true;
            ++i;
        } else if (c == '(' && at(i + 1) == '*') {
            return true;
        } else if (c == '(' && at(i + 1) == '?') {
            const char k = at(i + 2);
            if (k == '=' || k == '!' || k == '>' || k == '(' || k == 'R' || k == '&' || k == '*' ||
                IsAsciiDigit(k) || ((k == '+' || k == '-') && IsAsciiDigit(at(i + 3))) ||
                (k == 'P' && at(i + 3) == '>'))
                return true;
        } else if (c == ')') {
            // A possessive quantifier on a group.
            qsizetype q = i + 1;
            if (at(q) == '*' || at(q) == '+' || at(q) == '?') {
                ++q;
            } else if (at(q) == '{') {
                while (q < n && at(q) != '}')
                    ++q;
                ++q;
            } else {
                continue;
            }
            if (at(q) == '+')
                return true;
        }
    }
    return false;
}

namespace {

// KeepsOneInnerMatch by plain search for the markers, wherever they stand.
bool KeepsOneInnerMatchAnywhere(const QByteArray& pattern) {
    for (const char* marker : {"(?>", "(?R", "(?&", "(?P>", "\\g<", "\\g'", "(*atomic:"})
        if (pattern.contains(marker))
            return true;
    for (qsizetype i = 0; i + 2 < pattern.size(); ++i) {
        const char k = pattern[i + 2];
        if (pattern[i] == '(' && pattern[i + 1] == '?' &&
            ((k >= '0' && k <= '9') || ((k == '+' || k == '-') && i + 3 < pattern.size() &&
                                        pattern[i + 3] >= '0' && pattern[i + 3] <= '9')))
            return true;
    }
    for (qsizetype i = 1; i < pattern.size(); ++i) {
        if (pattern[i - 1] == '\\') {
            // An escape with braces ("\x{e4}", "\p{L}") ends at its brace, which is no count.
            const char e = pattern[i];
            if (i + 1 < pattern.size() && pattern[i + 1] == '{' &&
                (e == 'x' || e == 'o' || e == 'p' || e == 'P')) {
                const qsizetype close = pattern.indexOf('}', i + 2);
                if (close > 0)
                    i = close;
            }
            ++i;
            continue;
        }
        const char q = pattern[i - 1];
        if ((q == '*' || q == '+' || q == '?' || q == '}') && pattern[i] == '+')
            return true;
    }
    return false;
}

} // namespace

qsizetype StartSettingsEnd(const QByteArray& pattern) {
    const qsizetype n = pattern.size();
    auto at = [&](qsizetype i) { return i < n ? pattern[i] : '\0'; };
    qsizetype i = 0;
    while (at(i) == '(' && at(i + 1) == '*') {
        qsizetype close = i + 2;
        while (close < n && ((at(close) >= 'A' && at(close) <= 'Z') ||
                             (at(close) >= '0' && at(close) <= '9') || at(close) == '_' || at(close) == '='))
            ++close;
        if (at(close) != ')')
            return -1;
        i = close + 1;
    }
    return i;
}

bool IsInlineFlag(char c) {
    return c != '\0' && QByteArray("imnsxJU^-").contains(c);
}

bool KeepsOneInnerMatch(const QByteArray& pattern) {
    // Extended syntax makes "#" open a comment, which the reader does not
    // know: a "[" there would hide what follows.
    if (StripExtendedSyntax(pattern) != pattern)
        return KeepsOneInnerMatchAnywhere(pattern);
    // Only items of the expression count, not text in classes, quotations,
    // comments, verb names or callout texts.
    const qsizetype n = pattern.size();
    auto at = [&](qsizetype i) { return i < n ? pattern[i] : '\0'; };
    for (qsizetype i = 0; i < n;) {
        const TPatternToken token = ReadPatternToken(pattern, i);
        if (token.Kind == TPatternItem::Escape && at(i + 1) == 'g' && (at(i + 2) == '<' || at(i + 2) == '\''))
            return true;
        if (token.Kind == TPatternItem::GroupOpen) {
            const QByteArray head = pattern.mid(i, 9);
            for (const char* marker : {"(?>", "(?R", "(?&", "(?P>", "(*atomic:"})
                if (head.startsWith(marker))
                    return true;
            const char k = at(i + 2);
            if (at(i + 1) == '?' && (IsAsciiDigit(k) || ((k == '+' || k == '-') && IsAsciiDigit(at(i + 3)))))
                return true;
        }
        // A possessive quantifier ("}" ends a count).
        if (token.Kind == TPatternItem::Character && QByteArray("*+?}").contains(pattern[i]) &&
            at(i + 1) == '+')
            return true;
        i = token.End;
    }
    return false;
}

namespace {

bool IsPatternBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Whether a possessive quantifier follows a group that closes just before
// At (blanks before it allowed, as extended syntax allows them).
bool PossessiveAfterGroup(const QByteArray& pattern, qsizetype at) {
    const qsizetype n = pattern.size();
    while (at < n && IsPatternBlank(pattern[at]))
        ++at;
    if (at >= n)
        return false;
    if (pattern[at] == '{') {
        const qsizetype close = pattern.indexOf('}', at);
        if (close < 0)
            return false;
        at = close;
    } else if (!QByteArray("*+?").contains(pattern[at])) {
        return false;
    }
    return at + 1 < n && pattern[at + 1] == '+';
}

const char* const AtomicGroupMarkers[] = {"(?>", "(*atomic:", "(*asr:", "(*atomic_script_run:"};

} // namespace

bool HoldsAtomicGroup(const QByteArray& pattern) {
    // Extended syntax makes "#" open a comment, which the reader does not
    // know: the markers count wherever they stand.
    if (StripExtendedSyntax(pattern) != pattern) {
        for (const char* marker : AtomicGroupMarkers)
            if (pattern.contains(marker))
                return true;
        for (qsizetype i = pattern.indexOf(')'); i >= 0; i = pattern.indexOf(')', i + 1))
            if (PossessiveAfterGroup(pattern, i + 1))
                return true;
        return false;
    }
    for (qsizetype i = 0; i < pattern.size();) {
        const TPatternToken token = ReadPatternToken(pattern, i);
        if (token.Kind == TPatternItem::GroupOpen)
            for (const char* marker : AtomicGroupMarkers)
                if (pattern.mid(i, qstrlen(marker)) == marker)
                    return true;
        if (token.Kind == TPatternItem::GroupClose && PossessiveAfterGroup(pattern, token.End))
            return true;
        i = token.End;
    }
    return false;
}

bool HoldsBacktrackingVerb(const QByteArray& pattern) {
    static const char* const verbs[] = {"ACCEPT", "COMMIT", "PRUNE", "SKIP", "THEN"};
    // In extended syntax, as for atomic groups: wherever they stand.
    if (StripExtendedSyntax(pattern) != pattern) {
        for (const char* verb : verbs)
            if (pattern.contains(QByteArray("(*") + verb))
                return true;
        return false;
    }
    for (qsizetype i = 0; i < pattern.size();) {
        const TPatternToken token = ReadPatternToken(pattern, i);
        if (token.Kind == TPatternItem::Verb) {
            // The name runs to a ":" or the closing parenthesis.
            qsizetype end = i + 2;
            while (end < token.End && pattern[end] != ':' && pattern[end] != ')')
                ++end;
            const QByteArray name = pattern.mid(i + 2, end - i - 2);
            for (const char* verb : verbs)
                if (name == verb)
                    return true;
        }
        i = token.End;
    }
    return false;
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
        // A "]" (after an optional "^") right after the opening is a member.
        if (at(j) == '^')
            ++j;
        if (at(j) == ']')
            ++j;
        while (j < n && pattern[j] != ']') {
            if (pattern[j] == '\\') {
                j = ReadPatternToken(pattern, j).End;
            } else if (pattern[j] == '[' && (at(j + 1) == ':' || at(j + 1) == '.' || at(j + 1) == '=')) {
                // A named class such as [:alpha:] inside the class.
                const char kind[3] = {at(j + 1), ']', '\0'};
                const qsizetype end = pattern.indexOf(kind, j + 2);
                j = end < 0 ? j + 1 : end + 2;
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
    return {TPatternItem::Character, i + 1};
}

namespace {

// What RewriteItems writes anew.
enum TItemRewrite : unsigned {
    IR_PinStart = 1,
    IR_OpenEnd = 2,
    IR_SpellOutAny = 4,
    IR_CodeUnitAsCharacter = 8,
    IR_CodeUnitInGroup = 16,
};

// A character other than a line end under CR LF newlines, which never makes
// the matcher wait to see whether a CR it stands at ends the subject.
constexpr const char* AnyButLineEnd = "(?:[^\\r]|\\r(?!\\n))";
// The same, and in single-line mode the CR of a CR LF pair too: "." reads as
// either, whatever the setting where it stands.
constexpr const char* AnyCharacter = "(?:[^\\r]|\\r(?!\\n)|(?=\\r\\n).)";

// The expression with the items asked for rewritten, outside classes,
// quotations, comments, verb names and callout texts.
QByteArray RewriteItems(const QByteArray& pattern, unsigned rewrites) {
    const qsizetype n = pattern.size();
    QByteArray out;
    out.reserve(n + 16);
    for (qsizetype i = 0; i < n;) {
        const TPatternToken token = ReadPatternToken(pattern, i);
        const char next = i + 1 < n ? pattern[i + 1] : '\0';
        const bool escape = token.Kind == TPatternItem::Escape;
        const bool character = token.Kind == TPatternItem::Character;
        if (escape && (rewrites & IR_PinStart) && (next == 'A' || next == 'G')) {
            out += "(?-m:^)";
        } else if (escape && (rewrites & IR_OpenEnd) && next == 'Z') {
            out += "(?:(?-m:$)|\\z)";
        } else if (character && (rewrites & IR_OpenEnd) && pattern[i] == '$') {
            out += "(?:$|\\z)";
        } else if (escape && (rewrites & IR_SpellOutAny) && next == 'N' && pattern.mid(i + 2, 3) != "{U+") {
            // A count in braces stays after it.
            out += AnyButLineEnd;
            out += pattern.mid(i + 2, token.End - i - 2);
        } else if (escape && (rewrites & IR_CodeUnitAsCharacter) && next == 'C') {
            out += "(?s:.)";
        } else if (escape && (rewrites & IR_CodeUnitInGroup) && next == 'C') {
            out += "(?:\\C)";
        } else if (character && (rewrites & IR_SpellOutAny) && pattern[i] == '.') {
            out += AnyCharacter;
        } else {
            out += pattern.mid(i, token.End - i);
        }
        i = token.End;
    }
    return out;
}

} // namespace

QByteArray PinStartOfText(const QByteArray& pattern) {
    return RewriteItems(pattern, IR_PinStart);
}

QByteArray OpenEndOfText(const QByteArray& pattern) {
    return RewriteItems(pattern, IR_OpenEnd);
}

QByteArray SpellOutAnyCharacter(const QByteArray& pattern) {
    return RewriteItems(pattern, IR_SpellOutAny);
}

QByteArray CodeUnitAsCharacter(const QByteArray& pattern) {
    return RewriteItems(pattern, IR_CodeUnitAsCharacter);
}

QByteArray CodeUnitInGroup(const QByteArray& pattern) {
    return RewriteItems(pattern, IR_CodeUnitInGroup);
}

} // namespace trawlex
