#include "scanning/GrepClassFolding.h"

#include <vector>

#include "scanning/GrepPatternItems.h"

namespace trawlex {

namespace {

enum TTokenKind { TK_Item, TK_Quantifier, TK_Open, TK_Close, TK_Bar, TK_Other, TK_Impossible };

// What a single-character item is.
enum TItemKind {
    IK_Literal,    // one ASCII character, plain or escaped
    IK_Shorthand,  // \d \D \w \W \s \S \h \H \v \V
    IK_Property,   // \p{..} \P{..} \pL \PL
    IK_Class,      // [..]
    IK_NegClass,   // [^..]
    IK_AnyButLine, // . \N
};

enum TOpenKind { OK_Plain, OK_LookAhead, OK_NegLookAhead, OK_Other };

struct TToken {
    TTokenKind Kind = TK_Other;
    QByteArray Text;
    TItemKind Item = IK_Literal;
    TOpenKind Open = OK_Other;
};

// Whether the settings between "(?" and Close ("(?i-s)", "(?i:") leave
// extended syntax alone.
bool PlainSettings(const QByteArray& text) {
    return !text.mid(2).contains('x');
}

// The pattern as tokens, one for each of its items; False where it holds
// something this does not read (extended syntax, quoted text, comments,
// verbs, conditions, back references).
bool Tokenize(const QByteArray& pattern, std::vector<TToken>& tokens) {
    int depth = 0;
    for (const TPatternPiece& item : ReadPatternItems(pattern)) {
        const QByteArray& text = item.Text;
        TToken token;
        token.Text = text;
        switch (item.Kind) {
        case TPatternItem::Setting:
            // Start-of-pattern settings such as (*UTF) stay as they are.
            if (text.startsWith("(?") && !PlainSettings(text))
                return false;
            token.Kind = TK_Other;
            break;
        case TPatternItem::Escape: {
            const char e = text.size() > 1 && text[0] == '\\' ? text[1] : '\0';
            token.Kind = TK_Item;
            if (e != '\0' && QByteArray("dDwWsShHvV").contains(e)) {
                token.Item = IK_Shorthand;
            } else if (e == 'p' || e == 'P') {
                if (text.size() > 2 && text[2] == '{' && !text.endsWith('}'))
                    return false;
                token.Item = IK_Property;
            } else if (e == 'N') {
                // \N{U+..} is a character by its number.
                if (text.size() > 2)
                    return false;
                token.Item = IK_AnyButLine;
            } else if (e == 'x' || e == 'n' || e == 'r' || e == 't' || e == 'f' || e == 'e' || e == 'a') {
                token.Item = IK_Literal;
            } else if (e == 'Q' || e == 'c' || e == 'o' || e == 'g' || e == 'k' || (e >= '0' && e <= '9') ||
                       e == '\0' || static_cast<unsigned char>(e) >= 0x80) {
                return false; // back references and calls written as groups too
            } else if (IsAsciiAlnum(e)) {
                // Assertions and other escapes: \b \B \A \z \Z \G \K \R \X \C \E.
                token.Kind = TK_Other;
            }
            break;
        }
        case TPatternItem::Class:
            token.Kind = TK_Item;
            token.Item = text.startsWith("[^") ? IK_NegClass : IK_Class;
            // A quotation inside would be taken for members by Complement and InsideClass.
            if (!item.Closed || text.contains("\\Q"))
                return false;
            break;
        case TPatternItem::GroupOpen:
            token.Kind = TK_Open;
            if (text == "(?:") {
                token.Open = OK_Plain;
            } else if (text == "(?=") {
                token.Open = OK_LookAhead;
            } else if (text == "(?!") {
                token.Open = OK_NegLookAhead;
            } else if (text.startsWith("(?<") || text.startsWith("(?P<")) {
                // Look-behinds and named groups.
                if (!text.endsWith('>') && text != "(?<=" && text != "(?<!")
                    return false;
            } else if (text.startsWith("(?'")) {
                if (text.size() < 4 || !text.endsWith('\''))
                    return false;
            } else if (text != "(" && text != "(?>" && text != "(?|" &&
                       !(text.startsWith("(?") && text.endsWith(':') && PlainSettings(text))) {
                // Groups by name ("(*pla:"), conditions.
                return false;
            }
            ++depth;
            break;
        case TPatternItem::GroupClose:
            if (--depth < 0)
                return false;
            token.Kind = TK_Close;
            break;
        case TPatternItem::Alternation:
            token.Kind = TK_Bar;
            break;
        case TPatternItem::Quantifier:
            token.Kind = TK_Quantifier;
            break;
        case TPatternItem::Literal: {
            const char c = text[0];
            if (c == '{')
                return false;
            if (c == '^' || c == '$' || static_cast<unsigned char>(c) >= 0x80) {
                token.Kind = TK_Other;
            } else {
                token.Kind = TK_Item;
                token.Item = c == '.' ? IK_AnyButLine : IK_Literal;
            }
            break;
        }
        default: // quotations, comments, verbs, callouts
            return false;
        }
        tokens.push_back(token);
    }
    return depth == 0;
}

// Whether the item matches only characters that no newline convention takes
// for a line end (LF, CR, VT, FF, NEL, LS, PS, NUL), whatever the case.
bool NeverLineEnd(const TToken& t) {
    switch (t.Item) {
    case IK_Literal:
        if (t.Text.size() == 1)
            return t.Text[0] >= ' ' && t.Text[0] <= '~';
        // Escaped punctuation, tab, escape and bell; \n \r \f and \x.. are left out.
        return t.Text.size() == 2 && !IsAsciiAlnum(t.Text[1])
                   ? true
                   : t.Text == "\\t" || t.Text == "\\e" || t.Text == "\\a";
    case IK_Shorthand:
        return t.Text == "\\d" || t.Text == "\\w" || t.Text == "\\h";
    case IK_Class: {
        // Printable ASCII only, ranges included.
        const QByteArray body = t.Text.mid(1, t.Text.size() - 2);
        for (const char c : body)
            if (c < ' ' || c > '~' || c == '\\' || c == '[')
                return false;
        return !body.isEmpty();
    }
    default:
        return false;
    }
}

// The text inside a class that matches what the item does not, or empty.
QByteArray Complement(const TToken& t) {
    if (t.Item == IK_Shorthand) {
        const char e = t.Text[1];
        const char swapped = e >= 'a' ? char(e - 'a' + 'A') : char(e - 'A' + 'a');
        return QByteArray("\\") + swapped;
    }
    if (t.Item == IK_NegClass) {
        const QByteArray body = t.Text.mid(2, t.Text.size() - 3);
        // A "-" at the end would make a range with what follows.
        if (body.isEmpty() || body.endsWith('-'))
            return {};
        return body;
    }
    return {};
}

// The item's text as it stands inside a class after other items, or empty.
QByteArray InsideClass(const TToken& t) {
    switch (t.Item) {
    case IK_Literal:
        if (t.Text.size() == 1)
            return QByteArray("]\\^-[").contains(t.Text[0]) ? "\\" + t.Text : t.Text;
        return t.Text;
    case IK_Shorthand:
        return t.Text;
    case IK_Class: {
        const QByteArray body = t.Text.mid(1, t.Text.size() - 2);
        if (body.isEmpty() || body.startsWith(']') || body.startsWith('-') || body.endsWith('-'))
            return {};
        return body;
    }
    default:
        return {};
    }
}

// The quantifier that takes the rest after the first of "+", "+?", "++"; empty for others.
QByteArray RestQuantifier(const QByteArray& q) {
    if (q == "+")
        return "*";
    if (q == "+?")
        return "*?";
    if (q == "++")
        return "*+";
    return {};
}

// Drops the items around an impossible one, and a plain group that holds nothing else.
void Spread(std::vector<TToken>& tokens, std::size_t k) {
    for (;;) {
        if (k >= 2 && tokens[k - 1].Kind == TK_Quantifier && tokens[k - 2].Kind == TK_Item) {
            tokens.erase(tokens.begin() + std::ptrdiff_t(k - 2), tokens.begin() + std::ptrdiff_t(k));
            k -= 2;
        } else if (k >= 1 && tokens[k - 1].Kind == TK_Item) {
            tokens.erase(tokens.begin() + std::ptrdiff_t(k - 1));
            k -= 1;
        } else if (k + 1 < tokens.size() && tokens[k + 1].Kind == TK_Item) {
            const bool quantified = k + 2 < tokens.size() && tokens[k + 2].Kind == TK_Quantifier;
            tokens.erase(tokens.begin() + std::ptrdiff_t(k + 1),
                         tokens.begin() + std::ptrdiff_t(k + (quantified ? 3 : 2)));
        } else if (k >= 1 && k + 1 < tokens.size() && tokens[k - 1].Kind == TK_Open &&
                   tokens[k - 1].Open == OK_Plain && tokens[k + 1].Kind == TK_Close &&
                   (k + 2 >= tokens.size() || tokens[k + 2].Kind != TK_Quantifier)) {
            tokens.erase(tokens.begin() + std::ptrdiff_t(k + 1));
            tokens.erase(tokens.begin() + std::ptrdiff_t(k - 1));
            k -= 1;
        } else {
            return;
        }
    }
}

// Whether the group that the close at I ends is a plain one without
// alternatives and without a quantifier: what follows it follows its end.
bool PlainSequenceEnds(const std::vector<TToken>& tokens, std::size_t i) {
    if (i + 1 < tokens.size() && tokens[i + 1].Kind == TK_Quantifier)
        return false;
    int depth = 0;
    for (std::size_t j = i; j-- > 0;) {
        const TToken& t = tokens[j];
        if (t.Kind == TK_Close) {
            ++depth;
        } else if (t.Kind == TK_Open && depth > 0) {
            --depth;
        } else if (t.Kind == TK_Open) {
            return t.Open == OK_Plain;
        } else if (t.Kind == TK_Bar && depth == 0) {
            return false;
        }
    }
    return false;
}

} // namespace

QByteArray LookaroundsAsClasses(const QByteArray& pattern) {
    std::vector<TToken> tokens;
    if (!Tokenize(pattern, tokens))
        return pattern;
    bool changed = false;
    for (std::size_t k = 0; k + 3 < tokens.size(); ++k) {
        const TToken& open = tokens[k];
        if (open.Kind != TK_Open || (open.Open != OK_LookAhead && open.Open != OK_NegLookAhead) ||
            tokens[k + 1].Kind != TK_Item || tokens[k + 2].Kind != TK_Close)
            continue;
        // C follows the look-ahead, or the end of plain groups it ends.
        std::size_t m = k + 3;
        while (m < tokens.size() && tokens[m].Kind == TK_Close && PlainSequenceEnds(tokens, m))
            ++m;
        if (m >= tokens.size() || tokens[m].Kind != TK_Item)
            continue;
        const TToken x = tokens[k + 1];
        const TToken c = tokens[m];
        const bool positive = open.Open == OK_LookAhead;
        const bool quantified = m + 1 < tokens.size() && tokens[m + 1].Kind == TK_Quantifier;
        const QByteArray rest = quantified ? RestQuantifier(tokens[m + 1].Text) : QByteArray();
        if (quantified && rest.isEmpty())
            continue;
        const std::size_t end = m + (quantified ? 2 : 1);
        if (!positive && x.Item == IK_AnyButLine && NeverLineEnd(c)) {
            // Nothing can follow: the look-ahead becomes the impossible item and C goes.
            tokens.erase(tokens.begin() + std::ptrdiff_t(m), tokens.begin() + std::ptrdiff_t(end));
            tokens.erase(tokens.begin() + std::ptrdiff_t(k), tokens.begin() + std::ptrdiff_t(k + 3));
            tokens.insert(tokens.begin() + std::ptrdiff_t(k), TToken{TK_Impossible, "(?!)"});
            Spread(tokens, k);
            changed = true;
            k = std::size_t(-1); // from the start again: the items before may have gone
            continue;
        }
        TToken out;
        out.Kind = TK_Item;
        if (!positive && !Complement(c).isEmpty() && !InsideClass(x).isEmpty()) {
            out.Item = IK_NegClass;
            out.Text = "[^" + Complement(c) + InsideClass(x) + "]";
        } else if (positive && c.Item == IK_AnyButLine && NeverLineEnd(x)) {
            out = x;
        } else {
            continue;
        }
        std::vector<TToken> replacement{out};
        if (quantified) {
            replacement.push_back(c);
            replacement.push_back({TK_Quantifier, rest});
        }
        tokens.erase(tokens.begin() + std::ptrdiff_t(m), tokens.begin() + std::ptrdiff_t(end));
        tokens.insert(tokens.begin() + std::ptrdiff_t(m), replacement.begin(), replacement.end());
        tokens.erase(tokens.begin() + std::ptrdiff_t(k), tokens.begin() + std::ptrdiff_t(k + 3));
        changed = true;
    }
    if (!changed)
        return pattern;
    QByteArray result;
    for (const TToken& t : tokens)
        result += t.Text;
    return result;
}

} // namespace trawlex
