#include "scanning/GrepPatternTraits.h"

#include <algorithm>

#include "scanning/GrepPrefilter.h"

namespace trawlex {

namespace {

// A call: "(?1)", "(?R)", "(?&name)", "\\g<1>"; not a back reference.
bool IsCallEscape(const QByteArray& text) {
    TGroupReference ref;
    return ReadGroupReference(text, ref) && ref.Call;
}

// A call written as a group, which ends with a ")".
bool IsGroupCall(const QByteArray& text) {
    return text.startsWith("(?") && IsCallEscape(text);
}

bool IsPossessive(const TPatternPiece& item) {
    return item.Kind == TPatternItem::Quantifier && item.Text.endsWith('+') && item.Text.size() > 1;
}

} // namespace

bool RunsAhead(const QByteArray& pattern) {
    // In extended syntax "#" opens a comment, which the reader does not
    // know: it reads the expression without blanks and comments, and where
    // those cannot be taken out, errs on the side of yes.
    std::vector<TPatternPiece> items;
    if (!ReadPlainItems(pattern, items))
        return true;
    for (std::size_t k = 0; k < items.size(); ++k) {
        const TPatternPiece& item = items[k];
        switch (item.Kind) {
        case TPatternItem::Escape:
            if (IsCallEscape(item.Text))
                return true;
            break;
        case TPatternItem::Verb:
            return true;
        case TPatternItem::GroupOpen:
            // Look-aheads, atomic groups, conditions, and groups by name ("(*pla:").
            if (item.Text.startsWith("(*") || item.Text == "(?" || item.Text.startsWith("(?=") ||
                item.Text.startsWith("(?!") || item.Text.startsWith("(?*") || item.Text.startsWith("(?>") || item.Text.startsWith("(?("))
                return true;
            break;
        case TPatternItem::GroupClose:
            if (k + 1 < items.size() && IsPossessive(items[k + 1]))
                return true;
            break;
        default:
            break;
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

bool KeepsOneInnerMatch(const QByteArray& pattern) {
    // Extended syntax makes "#" open a comment, which the reader does not
    // know: a "[" there would hide what follows.
    if (StripExtendedSyntax(pattern) != pattern)
        return KeepsOneInnerMatchAnywhere(pattern);
    // Only items of the expression count, not text in classes, quotations,
    // comments, verb names or callout texts.
    for (const TPatternPiece& item : ReadPatternItems(pattern)) {
        if (item.Kind == TPatternItem::Escape && IsCallEscape(item.Text))
            return true;
        if (item.Kind == TPatternItem::GroupOpen &&
            (item.Text.startsWith("(?>") || item.Text.startsWith("(*atomic:")))
            return true;
        if (IsPossessive(item))
            return true;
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
    const std::vector<TPatternPiece> items = ReadPatternItems(pattern);
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (items[k].Kind == TPatternItem::GroupOpen)
            for (const char* marker : AtomicGroupMarkers)
                if (items[k].Text.startsWith(marker))
                    return true;
        // A call written as a group ends with a ")" too; blanks before the
        // quantifier count as extended syntax would read them.
        const bool closes = items[k].Kind == TPatternItem::GroupClose ||
                            (items[k].Kind == TPatternItem::Escape && IsGroupCall(items[k].Text));
        std::size_t next = k + 1;
        while (next < items.size() && items[next].Kind == TPatternItem::Literal &&
               IsPatternBlank(items[next].Text[0]))
            ++next;
        if (closes && next < items.size() && IsPossessive(items[next]))
            return true;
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
    for (const TPatternPiece& item : ReadPatternItems(pattern)) {
        if (item.Kind != TPatternItem::Verb)
            continue;
        // The name runs to a ":" or the closing parenthesis.
        qsizetype end = 2;
        while (end < item.Text.size() && item.Text[end] != ':' && item.Text[end] != ')')
            ++end;
        const QByteArray name = item.Text.mid(2, end - 2);
        for (const char* verb : verbs)
            if (name == verb)
                return true;
    }
    return false;
}

namespace {

// What RewriteItems writes anew.
enum TItemRewrite : unsigned {
    IR_PinStart = 1,
    IR_OpenEnd = 2,
    IR_SpellOutAny = 4,
    IR_CodeUnitAsCharacter = 8,
    IR_CodeUnitInGroup = 16,
    IR_RepeatInside = 32,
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
    QByteArray out;
    out.reserve(pattern.size() + 16);
    const std::vector<TPatternPiece> items = ReadPatternItems(pattern);
    for (std::size_t at = 0; at < items.size(); ++at) {
        const TPatternPiece& item = items[at];
        const QByteArray& text = item.Text;
        const bool escape = item.Kind == TPatternItem::Escape;
        const bool literal = item.Kind == TPatternItem::Literal;
        if (escape && (rewrites & IR_PinStart) && (text == "\\A" || text == "\\G")) {
            out += "(?-m:^)";
        } else if (escape && (rewrites & IR_OpenEnd) && text == "\\Z") {
            out += "(?:(?-m:$)|\\z)";
        } else if (literal && (rewrites & IR_OpenEnd) && text == "$") {
            out += "(?:$|\\z)";
        } else if (escape && (rewrites & IR_SpellOutAny) && text == "\\N") {
            // A count after it stays after it.
            out += AnyButLineEnd;
        } else if (escape && (rewrites & IR_CodeUnitAsCharacter) && text == "\\C") {
            // A repeat taken inside the group: "(?s:.++)", unlike "(?s:.)++",
            // leaves the standard matcher its short cut for a leading run.
            const bool inside = (rewrites & IR_RepeatInside) && at + 1 < items.size() &&
                                items[at + 1].Kind == TPatternItem::Quantifier;
            out += "(?s:." + (inside ? items[++at].Text : QByteArray()) + ")";
        } else if (escape && (rewrites & IR_CodeUnitInGroup) && text == "\\C") {
            out += "(?:\\C)";
        } else if (literal && (rewrites & IR_SpellOutAny) && text == ".") {
            out += AnyCharacter;
        } else {
            out += text;
        }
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

QByteArray CodeUnitAsCharacter(const QByteArray& pattern, bool repeatInside) {
    return RewriteItems(pattern, IR_CodeUnitAsCharacter | (repeatInside ? IR_RepeatInside : 0u));
}

QByteArray CodeUnitInGroup(const QByteArray& pattern) {
    return RewriteItems(pattern, IR_CodeUnitInGroup);
}

} // namespace trawlex
