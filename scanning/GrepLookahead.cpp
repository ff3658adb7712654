#include "scanning/GrepLookahead.h"

#include <functional>
#include <vector>

#include "scanning/GrepPatternTraits.h"

namespace trawlex {

namespace {

enum TGroupKind { GK_Plain, GK_LookAhead, GK_Other };

struct TGroup {
    qsizetype Open = 0;
    qsizetype Close = -1;
    TGroupKind Kind = GK_Plain;
    int Parent = -1;
};

} // namespace

QByteArray TakeFinalLookaheads(const QByteArray& pattern) {
    const qsizetype n = pattern.size();
    auto at = [&](qsizetype i) { return i < n ? pattern[i] : '\0'; };
    // Start-of-pattern settings such as (*UTF).
    qsizetype i = StartSettingsEnd(pattern);
    if (i < 0)
        return pattern;
    std::vector<TGroup> groups;
    std::vector<int> open;
    bool any = false;
    while (i < n) {
        const TPatternToken token = ReadPatternToken(pattern, i);
        switch (token.Kind) {
        case TPatternItem::Class:
            if (!token.Closed)
                return pattern;
            break;
        case TPatternItem::Comment:
            if (!token.Closed)
                return pattern;
            break;
        case TPatternItem::Verb:
        case TPatternItem::CalloutText:
            return pattern;
        case TPatternItem::GroupOpen: {
            TGroup group;
            group.Open = i;
            group.Parent = open.empty() ? -1 : open.back();
            if (at(i + 1) == '?') {
                const char k = at(i + 2);
                if (k == '=') {
                    group.Kind = GK_LookAhead;
                    any = true;
                } else if (k == ':' || k == '|' || k == '\'' || (k == 'P' && at(i + 3) == '<') ||
                           (k == '<' && at(i + 3) != '=' && at(i + 3) != '!')) {
                    group.Kind = GK_Plain;
                } else if (k == '!' || k == '>' || k == '<') {
                    group.Kind = GK_Other;
                } else if (IsInlineFlag(k)) {
                    qsizetype j = i + 2;
                    while (IsInlineFlag(at(j))) {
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
            } else if (at(i + 1) == '*') {
                // Look-arounds and atomic groups by name.
                return pattern;
            }
            open.push_back(int(groups.size()));
            groups.push_back(group);
            break;
        }
        case TPatternItem::GroupClose:
            if (open.empty())
                return pattern;
            groups[std::size_t(open.back())].Close = i;
            open.pop_back();
            break;
        default:
            break;
        }
        i = token.End;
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
