#include "scanning/GrepLookahead.h"

#include <functional>
#include <vector>

namespace trawlex {

namespace {

enum TGroupKind { GK_Plain, GK_LookAhead, GK_Other };

struct TGroup {
    qsizetype Open = 0;
    qsizetype Close = -1;
    TGroupKind Kind = GK_Plain;
    int Parent = -1;
};

bool IsFlag(char c) {
    return c != '\0' && QByteArray("imnsxJU^-").contains(c);
}

} // namespace

QByteArray TakeFinalLookaheads(const QByteArray& pattern) {
    const qsizetype n = pattern.size();
    auto at = [&](qsizetype i) { return i < n ? pattern[i] : '\0'; };
    qsizetype i = 0;
    // Start-of-pattern settings such as (*UTF).
    while (at(i) == '(' && at(i + 1) == '*') {
        qsizetype close = i + 2;
        while (close < n && ((at(close) >= 'A' && at(close) <= 'Z') ||
                             (at(close) >= '0' && at(close) <= '9') || at(close) == '_' || at(close) == '='))
            ++close;
        if (at(close) != ')')
            return pattern;
        i = close + 1;
    }
    std::vector<TGroup> groups;
    std::vector<int> open;
    bool any = false;
    while (i < n) {
        const char c = pattern[i];
        if (c == '\\') {
            if (at(i + 1) == 'Q') {
                const qsizetype end = pattern.indexOf("\\E", i + 2);
                i = end < 0 ? n : end + 2;
            } else {
                i += at(i + 1) == 'c' ? 3 : 2;
            }
        } else if (c == '[') {
            qsizetype j = i + 1;
            if (at(j) == '^')
                ++j;
            if (at(j) == ']')
                ++j;
            while (j < n && pattern[j] != ']') {
                if (pattern[j] == '\\' && at(j + 1) == 'Q') {
                    const qsizetype end = pattern.indexOf("\\E", j + 2);
                    j = end < 0 ? n : end + 2;
                } else if (pattern[j] == '\\') {
                    j += 2;
                } else if (pattern[j] == '[' && at(j + 1) == ':') {
                    const qsizetype end = pattern.indexOf(":]", j + 2);
                    j = end < 0 ? j + 1 : end + 2;
                } else {
                    ++j;
                }
            }
            if (j >= n)
                return pattern;
            i = j + 1;
        } else if (c == '(') {
            TGroup group;
            group.Open = i;
            group.Parent = open.empty() ? -1 : open.back();
            if (at(i + 1) == '*') {
                return pattern;
            } else if (at(i + 1) != '?') {
                group.Kind = GK_Plain;
                i += 1;
            } else {
                const char k = at(i + 2);
                if (k == '#') {
                    const qsizetype end = pattern.indexOf(')', i);
                    if (end < 0)
                        return pattern;
                    i = end + 1;
                    continue;
                }
                if (k == '=') {
                    group.Kind = GK_LookAhead;
                    any = true;
                } else if (k == ':' || k == '|' || k == '\'' || (k == 'P' && at(i + 3) == '<') ||
                           (k == '<' && at(i + 3) != '=' && at(i + 3) != '!')) {
                    group.Kind = GK_Plain;
                } else if (k == '!' || k == '>' || k == '<') {
                    group.Kind = GK_Other;
                } else if (IsFlag(k)) {
                    qsizetype j = i + 2;
                    while (IsFlag(at(j))) {
                        if (at(j) == 'x')
                            return pattern;
                        ++j;
                    }
                    if (at(j) == ')') {
                        // A setting, not a group.
                        i = j + 1;
                        continue;
                    }
                    if (at(j) != ':')
                        return pattern;
                    group.Kind = GK_Plain;
                } else {
                    // Recursion, subroutine calls, conditions, callouts.
                    return pattern;
                }
                i += 3;
            }
            open.push_back(int(groups.size()));
            groups.push_back(group);
        } else if (c == ')') {
            if (open.empty())
                return pattern;
            groups[std::size_t(open.back())].Close = i;
            open.pop_back();
            ++i;
        } else {
            ++i;
        }
    }
    // "\K" is refused inside a look-ahead but not in a group.
    if (!any || !open.empty() || pattern.contains("\\g<") || pattern.contains("\\g'") ||
        pattern.contains("\\K"))
        return pattern;
    // Whether nothing follows the group up to the end of the expression.
    std::function<bool(int)> final = [&](int g) {
        const TGroup& group = groups[std::size_t(g)];
        const char next = at(group.Close + 1);
        if (next != '\0' && next != '|' && next != ')')
            return false;
        if (group.Close + 1 < n && next == '\0')
            return false;
        if (group.Parent < 0)
            return true;
        return groups[std::size_t(group.Parent)].Kind != GK_Other && final(group.Parent);
    };
    QByteArray out = pattern;
    for (int g = 0; g < int(groups.size()); ++g)
        if (groups[std::size_t(g)].Kind == GK_LookAhead && final(g))
            out[groups[std::size_t(g)].Open + 2] = ':';
    return out;
}

} // namespace trawlex
