/*
 * Turns the positive look-aheads that end an expression into non-capturing groups, working from
 * the items ReadPatternItems yields. A first pass rebuilds each group's offsets, kind and
 * enclosing group, and returns the expression unchanged on any item or group head it does not
 * handle. A second pass checks each look-ahead's position and overwrites one byte per look-ahead,
 * so all offsets stay valid.
 */
#include "scanning/GrepLookahead.h"

#include <functional>
#include <vector>

#include "scanning/GrepPatternTraits.h"

namespace trawlex {

namespace {

enum TGroupKind { GK_Plain, GK_LookAhead, GK_Other };

// Open and Close are the offsets of the group's "(" and ")", with Close at -1 until read; Parent
// indexes the innermost enclosing group, -1 at top level.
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
    // Whether Text (after "(?") holds only inline flags, and none for extended syntax.
    auto flags = [](const QByteArray& text, bool& extended) {
        for (const char c : text)
            if (!IsInlineFlag(c))
                return false;
        extended = text.contains('x');
        return true;
    };
    std::vector<TGroup> groups;
    std::vector<int> open;
    bool any = false;
    qsizetype i = 0;
    for (const TPatternPiece& item : ReadPatternItems(pattern)) {
        const QByteArray& text = item.Text;
        // Item texts make up the pattern, so summing their sizes gives each item's offset.
        const qsizetype from = i;
        i += text.size();
        bool extended = false;
        switch (item.Kind) {
        case TPatternItem::Class:
        case TPatternItem::Comment:
            if (!item.Closed)
                return pattern;
            break;
        case TPatternItem::Verb:
        case TPatternItem::CalloutText:
            return pattern;
        case TPatternItem::Escape: {
            // Recursion and calls, and "\\K", which is refused inside a
            // look-ahead but not in a group.
            TGroupReference ref;
            if (text == "\\K" || (ReadGroupReference(text, ref) && ref.Call))
                return pattern;
            break;
        }
        case TPatternItem::Setting:
            if (text.startsWith("(?") && text.contains('x'))
                return pattern;
            break;
        case TPatternItem::GroupOpen: {
            TGroup group;
            group.Open = from;
            group.Parent = open.empty() ? -1 : open.back();
            if (text == "(?=") {
                group.Kind = GK_LookAhead;
                any = true;
            } else if (text == "(" || text == "(?:" || text == "(?|" || text.startsWith("(?'") ||
                       text.startsWith("(?P<") ||
                       (text.startsWith("(?<") && text != "(?<=" && text != "(?<!" && text != "(?<*")) {
                group.Kind = GK_Plain;
            } else if (text == "(?!" || text == "(?>" || text == "(?<=" || text == "(?<!" || text == "(?<*") {
                group.Kind = GK_Other;
            } else if (text.startsWith("(?") && text.endsWith(':') && flags(text.mid(2, text.size() - 3), extended)) {
                if (extended)
                    return pattern;
                group.Kind = GK_Plain;
            } else {
                // Conditions, and look-arounds and atomic groups by name.
                return pattern;
            }
            // Open holds the indices of unclosed groups, innermost last.
            open.push_back(int(groups.size()));
            groups.push_back(group);
            break;
        }
        case TPatternItem::GroupClose:
            if (open.empty())
                return pattern;
            groups[std::size_t(open.back())].Close = from;
            open.pop_back();
            break;
        default:
            break;
        }
    }
    // A group left open leaves some Close offsets unset.
    if (!any || !open.empty())
        return pattern;
    // Whether nothing follows the group up to the end of the expression.
    std::function<bool(int)> final = [&](int g) {
        const TGroup& group = groups[std::size_t(g)];
        // The group counts as final only when its ")" is the last byte, or is followed by "|" or
        // by a parent's ")" that is itself final. A quantifier after it keeps the group as it is.
        // Example: in "a(?=b)|c", the ")" at 5 is followed by "|", giving "a(?:b)|c".
        const char next = at(group.Close + 1);
        if (next != '\0' && next != '|' && next != ')')
            return false;
        // A NUL byte within the pattern also reads as '\0', but it is no end.
        if (group.Close + 1 < n && next == '\0')
            return false;
        if (group.Parent < 0)
            return true;
        // Look-aheads inside negative look-aheads, atomic groups or look-behinds stay as they are.
        return groups[std::size_t(group.Parent)].Kind != GK_Other && final(group.Parent);
    };
    QByteArray out = pattern;
    for (int g = 0; g < int(groups.size()); ++g)
        if (groups[std::size_t(g)].Kind == GK_LookAhead && final(g))
            out[groups[std::size_t(g)].Open + 2] = ':';
    return out;
}

} // namespace trawlex
