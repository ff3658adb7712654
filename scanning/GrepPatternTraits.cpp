#include "scanning/GrepPatternTraits.h"

#include <algorithm>

namespace trawlex {

bool RunsAhead(const QByteArray& pattern) {
    const qsizetype n = pattern.size();
    auto at = [&](qsizetype i) { return i < n ? pattern[i] : '\0'; };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    qsizetype i = 0;
    // Start-of-pattern settings such as (*UTF) change nothing here.
    while (at(i) == '(' && at(i + 1) == '*') {
        qsizetype close = i + 2;
        while (close < n && ((at(close) >= 'A' && at(close) <= 'Z') || isDigit(at(close)) ||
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
                isDigit(k) || ((k == '+' || k == '-') && isDigit(at(i + 3))) ||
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

bool KeepsOneInnerMatch(const QByteArray& pattern) {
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

bool RepeatsGroupPossessivelyFromNothing(const QByteArray& pattern) {
    const qsizetype n = pattern.size();
    auto at = [&](qsizetype i) { return i < n ? pattern[i] : '\0'; };
    auto isBlank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    for (qsizetype i = 0; i < n; ++i) {
        if (pattern[i] == '\\') {
            ++i;
            continue;
        }
        if (pattern[i] != ')')
            continue;
        // Blanks may stand between a group and its quantifier in extended syntax.
        qsizetype q = i + 1;
        while (isBlank(at(q)))
            ++q;
        if (at(q) == '*') {
            ++q;
        } else if (at(q) == '{') {
            qsizetype digits = q + 1;
            while (at(digits) == '0')
                ++digits;
            if (digits == q + 1 || (at(digits) != ',' && at(digits) != '}'))
                continue; // a lower bound above zero
            q = pattern.indexOf('}', q);
            if (q < 0)
                return false;
            ++q;
        } else {
            continue;
        }
        if (at(q) == '+')
            return true;
    }
    return false;
}

namespace {

// The expression with the anchors asked for rewritten, outside classes,
// quotations, comments, verb names and callout texts.
QByteArray RewriteAnchors(const QByteArray& pattern, bool pinStart, bool openEnd) {
    const qsizetype n = pattern.size();
    QByteArray out;
    out.reserve(n + 16);
    bool quoted = false;
    bool inClass = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = pattern[i];
        const char next = i + 1 < n ? pattern[i + 1] : '\0';
        if (c == '\\' && i + 1 < n) {
            if (quoted) {
                quoted = next != 'E';
            } else if (next == 'Q') {
                quoted = true;
            } else if (pinStart && !inClass && (next == 'A' || next == 'G')) {
                out += "(?-m:^)";
                ++i;
                continue;
            } else if (openEnd && !inClass && next == 'Z') {
                out += "(?:(?-m:$)|\\z)";
                ++i;
                continue;
            } else if (next == 'c' && i + 2 < n) {
                // "\\c" takes the next character, whatever it is.
                out += pattern.mid(i, 3);
                i += 2;
                continue;
            }
            out += c;
            out += next;
            ++i;
            continue;
        }
        if (openEnd && c == '$' && !quoted && !inClass) {
            out += "(?:$|\\z)";
            continue;
        }
        out += c;
        if (quoted)
            continue;
        if (inClass) {
            if (c == '[' && next == ':') {
                // A named class such as [:alpha:] inside the class.
                const qsizetype end = pattern.indexOf(":]", i + 2);
                if (end < 0)
                    continue;
                out += pattern.mid(i + 1, end + 1 - i);
                i = end + 1;
            } else if (c == ']') {
                inClass = false;
            }
        } else if (c == '(' && next == '?' && i + 2 < n && pattern[i + 2] == '#') {
            // A comment ends at the first ")", whatever it holds.
            const qsizetype end = pattern.indexOf(')', i + 3);
            const qsizetype stop = end < 0 ? n : end + 1;
            out += pattern.mid(i + 1, stop - i - 1);
            i = stop - 1;
        } else if (c == '(' && next == '*' && i + 2 < n &&
                   ((pattern[i + 2] >= 'A' && pattern[i + 2] <= 'Z') || pattern[i + 2] == ':')) {
            // A verb: its name, if any, runs to the first ")".
            const qsizetype end = pattern.indexOf(')', i + 2);
            const qsizetype stop = end < 0 ? n : end + 1;
            out += pattern.mid(i + 1, stop - i - 1);
            i = stop - 1;
        } else if (c == '(' && next == '?' && i + 3 < n && pattern[i + 2] == 'C' &&
                   QByteArray("`'\"^%#${").contains(pattern[i + 3])) {
            // A callout's text runs to its closing delimiter (doubled, it stands for itself).
            const char close = pattern[i + 3] == '{' ? '}' : pattern[i + 3];
            qsizetype end = i + 4;
            while (end < n && !(pattern[end] == close && !(end + 1 < n && pattern[end + 1] == close)))
                end += pattern[end] == close ? 2 : 1;
            const qsizetype stop = std::min(end + 1, n);
            out += pattern.mid(i + 1, stop - i - 1);
            i = stop - 1;
        } else if (c == '[') {
            inClass = true;
            // A "]" (after an optional "^") right after the opening is literal.
            if (i + 1 < n && pattern[i + 1] == '^')
                out += pattern[++i];
            if (i + 1 < n && pattern[i + 1] == ']')
                out += pattern[++i];
        }
    }
    return out;
}

} // namespace

QByteArray PinStartOfText(const QByteArray& pattern) {
    return RewriteAnchors(pattern, true, false);
}

QByteArray OpenEndOfText(const QByteArray& pattern) {
    return RewriteAnchors(pattern, false, true);
}

} // namespace trawlex
