#include "scanning/GrepRepeats.h"

#include <algorithm>
#include <bitset>
#include <limits>
#include <vector>

#include "scanning/GrepPatternTraits.h"

namespace trawlex {

namespace {

bool IsHex(char c) {
    return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// How a backslash item at I reads: its length, and whether it stands for one
// character; 0 for an item this does not read.
struct TEscape {
    qsizetype Length = 0;
    bool OneCharacter = false;
};

TEscape ReadEscape(const QByteArray& p, qsizetype i, bool utf) {
    const qsizetype n = p.size();
    if (i + 1 >= n)
        return {};
    const char e = p[i + 1];
    auto at = [&](qsizetype k) { return k < n ? p[k] : '\0'; };
    // An item in braces runs to the closing brace.
    auto braced = [&](qsizetype open) -> TEscape {
        const qsizetype close = p.indexOf('}', open);
        return close < 0 ? TEscape{} : TEscape{close + 1 - i, true};
    };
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
    case 'R':
    case 'X':
    case 'C':
    case 'a':
    case 'e':
    case 'f':
    case 'n':
    case 'r':
    case 't':
        return {2, true};
    case 'N':
        return at(i + 2) == '{' ? TEscape{} : TEscape{2, true};
    case 'p':
    case 'P':
        return at(i + 2) == '{' ? braced(i + 2) : TEscape{3, at(i + 2) != '\0'};
    case 'x': {
        if (at(i + 2) == '{')
            return braced(i + 2);
        qsizetype k = i + 2;
        while (k < i + 4 && IsHex(at(k)))
            ++k;
        return {k - i, true};
    }
    case 'o':
        return at(i + 2) == '{' ? braced(i + 2) : TEscape{};
    case '0': {
        qsizetype k = i + 2;
        while (k < i + 4 && at(k) >= '0' && at(k) <= '7')
            ++k;
        return {k - i, true};
    }
    case 'c':
        return at(i + 2) == '\0' ? TEscape{} : TEscape{3, true};
    case 'b':
    case 'B':
    case 'A':
    case 'z':
    case 'Z':
    case 'G':
    case 'K':
    case 'E':
        // Assertions and the end of a quotation: no character.
        return {2, false};
    default:
        break;
    }
    // Any other letter or digit is a back reference, a quotation or unknown;
    // other characters stand for themselves (in UTF mode all their bytes).
    const auto lead = static_cast<unsigned char>(e);
    if (IsAsciiAlnum(e) || (utf && lead >= 0x80 && lead < 0xC0))
        return {};
    if (utf && lead >= 0xC0) {
        const qsizetype length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        return i + 1 + length <= n ? TEscape{1 + length, true} : TEscape{};
    }
    return {2, true};
}

// How the item at I reads: its end (-1 when this does not read it), whether it
// is one character, and whether it always takes exactly one character ("\R",
// "\X" and "\C" do not).
struct TItem {
    qsizetype End = -1;
    bool Character = false;
    bool Single = false;
};

TItem ReadItem(const QByteArray& p, qsizetype i, bool utf) {
    const qsizetype n = p.size();
    const char c = p[i];
    if (c == '\\') {
        const TEscape e = ReadEscape(p, i, utf);
        if (e.Length == 0 || i + e.Length > n)
            return {};
        const char k = p[i + 1];
        return {i + e.Length, e.OneCharacter, e.OneCharacter && k != 'R' && k != 'X' && k != 'C'};
    }
    if (c == '[') {
        const TPatternToken token = ReadPatternToken(p, i);
        return token.Closed ? TItem{token.End, true, true} : TItem{};
    }
    if (c == '(' || c == ')' || c == '|' || c == '^' || c == '$' || c == '*' || c == '+' || c == '?' ||
        c == '{')
        return {i + 1, false, false};
    // A literal character (all its bytes in UTF mode) or ".".
    qsizetype length = 1;
    const auto lead = static_cast<unsigned char>(c);
    if (utf && lead >= 0xC0)
        length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (i + length > n)
        return {};
    return {i + length, true, true};
}

QByteArray Count(const QByteArray& item, qint64 count) {
    return count == 0 ? QByteArray() : count == 1 ? item : item + "{" + QByteArray::number(count) + "}";
}

// Item as it may stand before a count: a lone punctuation character is
// escaped, so that no brace or bracket after it changes how it reads, and "\x"
// without digits (a zero) gets braces, which a count would otherwise extend.
QByteArray Standalone(QByteArray item) {
    if (item.size() == 1 && !IsAsciiAlnum(item[0]) && item[0] != '.' && item[0] > ' ' && item[0] < 0x7F)
        item.prepend('\\');
    if (item == "\\x")
        item = "\\x{0}";
    return item;
}

// The run of Item that Q takes without giving any of it back, written with a
// look-ahead and no atomic or possessive part: where Item matches one way and
// always takes the same length, the longest run from a place is the only one
// not followed by another Item.
// Stops, when given, holds where Item matches (Item may be written so that it
// holds in fewer places than it matches, as the first of several alternatives).
QByteArray TakenRun(const QByteArray& original, const TQuantifier& q, const QByteArray& stops = {}) {
    const QByteArray item = Standalone(original);
    const qint64 min = q.Min.toLongLong();
    const QByteArray notAfter = "(?!" + (stops.isEmpty() ? item : stops) + ")";
    if (q.Max.isEmpty()) {
        const QByteArray repeat = min == 0 ? "*" : min == 1 ? "+" : "{" + q.Min + ",}";
        return "(?:" + item + repeat + notAfter + ")";
    }
    const qint64 max = q.Max.toLongLong();
    if (max <= min)
        return "(?:" + Count(item, min) + ")";
    // All Max of them, or a shorter run that ends where Item does not match.
    const QByteArray shorter =
        max - 1 == min ? Count(item, min) : item + "{" + q.Min + "," + QByteArray::number(max - 1) + "}";
    return "(?:" + Count(item, max) + "|" + shorter + notAfter + ")";
}

// One item of a group's alternative that always takes exactly one character,
// with its quantifier (none: Quantified false).
struct TPiece {
    QByteArray Item;
    TQuantifier Q;
    bool Quantified = false;
    bool Fixed() const {
        return !Quantified || (!Q.Max.isEmpty() && Q.Max.toLongLong() <= Q.Min.toLongLong());
    }
    qint64 Least() const { return Quantified ? Q.Min.toLongLong() : 1; }
};
using TSequence = std::vector<TPiece>;

// What characters one item may match, erring on the wide side: the ASCII ones,
// and the kinds of others (word characters, blanks and line ends, the rest).
// Letters count in both cases, and "k" and "s" also for the Kelvin sign and
// the long s, which a case-blind search takes for them.
struct TCharSet {
    enum : unsigned { Word = 1, Space = 2, Other = 4, AllOthers = 7 };
    std::bitset<128> Ascii;
    unsigned Others = 0;
    static TCharSet Any() {
        TCharSet set;
        set.Ascii.set();
        set.Others = AllOthers;
        return set;
    }
    void Add(const TCharSet& other) {
        Ascii |= other.Ascii;
        Others |= other.Others;
    }
    void AddCharacter(unsigned c) {
        if (c >= 128) {
            Add(Any());
            return;
        }
        Ascii.set(c);
        const char lower = char(c | 0x20);
        if (lower >= 'a' && lower <= 'z') {
            Ascii.set(c ^ 0x20);
            if (lower == 'k' || lower == 's')
                Others |= Word;
        }
    }
    void AddRange(unsigned from, unsigned to) {
        for (unsigned c = from; c <= to && c < 128; ++c)
            AddCharacter(c);
        if (to >= 128)
            Add(Any());
    }
    bool Meets(const TCharSet& other) const {
        return (Ascii & other.Ascii).any() || (Others & other.Others) != 0;
    }
};

// The set of a character type such as "\\d" (its letter), or false.
bool TypeSet(char type, TCharSet& set) {
    set = {};
    const char lower = char(type | 0x20);
    switch (lower) {
    case 'd':
        set.AddRange('0', '9');
        set.Others = TCharSet::Word;
        break;
    case 'w':
        set.AddRange('0', '9');
        set.AddRange('a', 'z');
        set.AddCharacter('_');
        set.Others = TCharSet::Word;
        break;
    case 's':
        set.AddRange('\t', '\r');
        set.AddCharacter(' ');
        set.Others = TCharSet::Space;
        break;
    case 'h':
        set.AddCharacter('\t');
        set.AddCharacter(' ');
        set.Others = TCharSet::Space | TCharSet::Other;
        break;
    case 'v':
        set.AddRange('\n', '\r');
        set.Others = TCharSet::Space;
        break;
    default:
        return false;
    }
    if (type != lower) {
        set.Ascii.flip();
        set.Others = TCharSet::AllOthers;
    }
    return true;
}

// The code of the one character an escape at I stands for (its end in End),
// or -1 where it stands for no single known character.
qint64 EscapedCharacter(const QByteArray& p, qsizetype i, qsizetype& end) {
    const qsizetype n = p.size();
    auto at = [&](qsizetype k) { return k < n ? p[k] : '\0'; };
    const char e = at(i + 1);
    end = i + 2;
    switch (e) {
    case 'a':
        return 7;
    case 'e':
        return 27;
    case 'f':
        return 12;
    case 'n':
        return 10;
    case 'r':
        return 13;
    case 't':
        return 9;
    case 'c': {
        end = i + 3;
        const char c = at(i + 2);
        return c >= 0x20 && c < 0x7F ? ((c >= 'a' && c <= 'z' ? c - 0x20 : c) ^ 0x40) : -1;
    }
    case 'x':
    case 'o':
    case '0': {
        const int base = e == 'x' ? 16 : 8;
        qsizetype from = i + 2;
        qsizetype to = from;
        if (at(from) == '{') {
            to = p.indexOf('}', from);
            if (to < 0)
                return -1;
            end = to + 1;
            ++from;
        } else if (e == 'o') {
            return -1;
        } else {
            const qsizetype most = from + (e == 'x' ? 2 : 2);
            while (to < most && (e == 'x' ? IsHex(at(to)) : (at(to) >= '0' && at(to) <= '7')))
                ++to;
            end = to;
        }
        bool ok = true;
        const qint64 value = from == to ? 0 : p.mid(from, to - from).toLongLong(&ok, base);
        return ok ? value : -1;
    }
    default:
        break;
    }
    const auto c = static_cast<unsigned char>(e);
    return c > ' ' && c < 0x7F && !IsAsciiAlnum(e) ? qint64(c) : -1;
}

// The characters Item (one item that takes one character, as ReadItem reads
// it) may match.
TCharSet ItemSet(const QByteArray& item) {
    TCharSet set;
    const auto lead = static_cast<unsigned char>(item[0]);
    if (item == "." || lead >= 0x80)
        return TCharSet::Any();
    if (item[0] == '\\') {
        if (item.size() == 2 && TypeSet(item[1], set))
            return set;
        qsizetype end = 0;
        const qint64 c = EscapedCharacter(item, 0, end);
        if (c < 0 || end != item.size())
            return TCharSet::Any();
        set.AddCharacter(unsigned(c));
        return set;
    }
    if (item[0] != '[') {
        set.AddCharacter(lead);
        return set;
    }
    // A class: characters, ranges and types; anything else (named classes,
    // properties) counts as any character.
    const qsizetype n = item.size() - 1;
    qsizetype i = 1;
    const bool negated = item[i] == '^';
    if (negated)
        ++i;
    bool first = true;
    while (i < n) {
        qint64 c = -1;
        qsizetype end = i + 1;
        if (item[i] == '[' && i + 1 < n && QByteArray(":.=").contains(item[i + 1]))
            return TCharSet::Any();
        if (item[i] == ']' && !first)
            break;
        first = false;
        if (item[i] == '\\') {
            TCharSet type;
            if (i + 1 < n && TypeSet(item[i + 1], type)) {
                set.Add(type);
                i += 2;
                continue;
            }
            c = EscapedCharacter(item, i, end);
            // "\\b" in a class is a backspace.
            if (i + 1 < n && item[i + 1] == 'b') {
                c = 8;
                end = i + 2;
            }
        } else {
            c = static_cast<unsigned char>(item[i]);
        }
        if (c < 0 || c >= 128)
            return TCharSet::Any();
        // A range ("-" last, or before the closing bracket, stands for itself).
        if (end + 1 < n && item[end] == '-') {
            qsizetype rangeEnd = end + 2;
            qint64 to = static_cast<unsigned char>(item[end + 1]);
            if (item[end + 1] == '\\') {
                to = EscapedCharacter(item, end + 1, rangeEnd);
                TCharSet type;
                if (end + 2 < n && TypeSet(item[end + 2], type))
                    return TCharSet::Any();
            }
            if (to < c || to >= 128)
                return TCharSet::Any();
            set.AddRange(unsigned(c), unsigned(to));
            i = rangeEnd;
            continue;
        }
        set.AddCharacter(unsigned(c));
        i = end;
    }
    if (negated) {
        set.Ascii.flip();
        set.Others = TCharSet::AllOthers;
    }
    return set;
}

// The alternatives of the group whose body begins at From, when each is a
// sequence of items that always take exactly one character, quantified or
// not; Close is where the group ends. False for anything else (nested groups,
// assertions, option settings, items of several characters, quotations).
bool ReadAlternatives(const QByteArray& p, qsizetype from, bool utf, std::vector<TSequence>& alternatives,
                      qsizetype& close) {
    const qsizetype n = p.size();
    alternatives.assign(1, {});
    for (qsizetype i = from; i < n;) {
        const char c = p[i];
        TSequence& pieces = alternatives.back();
        if (c == ')') {
            close = i;
            return true;
        }
        if (c == '|') {
            alternatives.emplace_back();
            ++i;
            continue;
        }
        if (c == '*' || c == '+' || c == '?' || c == '{') {
            TQuantifier q;
            const qsizetype end = ReadQuantifier(p, i, q);
            if (end >= 0) {
                if (pieces.empty() || pieces.back().Quantified)
                    return false;
                pieces.back().Q = q;
                pieces.back().Quantified = true;
                i = end;
                continue;
            }
            if (c != '{')
                return false;
            // A brace that is no count is a literal.
            pieces.push_back({"{", {}, false});
            ++i;
            continue;
        }
        const TItem item = ReadItem(p, i, utf);
        if (item.End < 0 || !item.Single)
            return false;
        pieces.push_back({p.mid(i, item.End - i), {}, false});
        i = item.End;
    }
    return false;
}

// Pieces as they match: fixed counts as counts, runs as TakenRun, so that
// with every run taken whole the sequence matches at most one way.
QByteArray Written(const TSequence& pieces) {
    QByteArray out;
    for (const TPiece& piece : pieces)
        out += !piece.Quantified ? Standalone(piece.Item)
               : piece.Fixed()   ? Count(Standalone(piece.Item), piece.Least())
                                 : TakenRun(piece.Item, piece.Q);
    return out;
}

// The quantifier of a greedy run, as written after its item.
QByteArray RunQuantifier(const TQuantifier& q) {
    if (q.Max.isEmpty())
        return q.Min == "0" ? "*" : q.Min == "1" ? "+" : "{" + q.Min + ",}";
    return "{" + q.Min + "," + q.Max + "}";
}

// One alternative of a group written so that it matches one way, as the
// standard matcher takes its first match where nothing after it can make it
// try again (which is also its longest): runs taken whole where they give
// nothing back (possessive ones, the last one, and one followed by an item
// that never matches what it takes), and at most one greedy unbounded run
// that may give back, with only fixed items after it, kept to its longest
// match by look-arounds of one item each side: "\\w+b" as
// "\\w+b(?!(?<=\\w)\\w*b)" (a longer match needs the "b" taken to be a word
// character and a word character run up to another "b"). That look-ahead runs
// only where the run's match ends, up to where the next one would. Decides
// holds where the alternative matches; Bounded when it reads a bounded stretch
// of text. False for lazy runs and for a second run that may give back.
struct TOneWay {
    QByteArray Written;
    QByteArray Decides;
    bool Bounded = true;
    qint64 Least = 0;
    TCharSet First; // what its first character may be
};

bool WriteOneWay(const TSequence& pieces, TOneWay& way) {
    way = {};
    // Where it may match nothing, it may begin before any character.
    way.First = TCharSet::Any();
    for (std::size_t j = 0; j < pieces.size(); ++j) {
        if (pieces[j].Least() > 0) {
            way.First = {};
            for (std::size_t k = 0; k <= j; ++k)
                way.First.Add(ItemSet(pieces[k].Item));
            break;
        }
    }
    for (std::size_t j = 0; j < pieces.size(); ++j) {
        const TPiece& piece = pieces[j];
        const QByteArray item = Standalone(piece.Item);
        way.Least += piece.Least();
        if (piece.Fixed()) {
            way.Written += Count(item, piece.Least());
            way.Decides += Count(item, piece.Least());
            continue;
        }
        if (piece.Q.Mode == '?')
            return false;
        // Whether it matches is decided by the least a final run takes.
        if (j + 1 == pieces.size()) {
            way.Written += TakenRun(piece.Item, piece.Q);
            way.Decides += Count(item, piece.Least());
            continue;
        }
        const TPiece& next = pieces[j + 1];
        const TCharSet run = ItemSet(piece.Item);
        if (piece.Q.Mode == '+' || (next.Least() > 0 && !run.Meets(ItemSet(next.Item)))) {
            way.Written += TakenRun(piece.Item, piece.Q);
            way.Decides += TakenRun(piece.Item, piece.Q);
            way.Bounded = way.Bounded && !piece.Q.Max.isEmpty();
            continue;
        }
        if (!piece.Q.Max.isEmpty())
            return false;
        if (std::all_of(pieces.begin() + qsizetype(j) + 1, pieces.end(),
                        [](const TPiece& after) { return after.Fixed() && after.Least() == 0; })) {
            way.Written += TakenRun(piece.Item, piece.Q);
            way.Decides += Count(item, piece.Least());
            return true;
        }
        std::vector<QByteArray> fixed;
        std::vector<TCharSet> fixedSets;
        for (std::size_t k = j + 1; k < pieces.size(); ++k) {
            if (!pieces[k].Fixed())
                return false;
            way.Least += pieces[k].Least();
            for (qint64 c = 0; c < pieces[k].Least(); ++c) {
                fixed.push_back(Standalone(pieces[k].Item));
                fixedSets.push_back(ItemSet(pieces[k].Item));
            }
        }
        QByteArray tail;
        for (const QByteArray& f : fixed)
            tail += f;
        way.Written += item + RunQuantifier(piece.Q) + tail;
        way.Decides += item + RunQuantifier(piece.Q) + tail;
        way.Bounded = false;
        // A longer match takes D more characters into the run: the D first
        // taken after it (all in the run's item), then the fixed items again.
        const qsizetype k = qsizetype(fixed.size());
        for (qsizetype d = 1; d <= k; ++d) {
            // The D characters were taken by the fixed items first.
            bool possible = true;
            for (qsizetype c = 0; c < d; ++c)
                possible = possible && run.Meets(fixedSets[c]);
            if (!possible)
                continue;
            QByteArray behind = Count(item, d);
            QByteArray ahead;
            if (d == k) {
                ahead = item + "*" + tail;
            } else {
                for (qsizetype c = 0; c < k - d; ++c)
                    behind += fixed[c];
                for (qsizetype c = k - d; c < k; ++c)
                    ahead += fixed[c];
            }
            way.Written += "(?!(?<=" + behind + ")" + ahead + ")";
        }
        return true;
    }
    return true;
}

// The alternatives as the standard matcher takes them where nothing after the
// group can make it try again: the first one that matches, each one written
// as WriteOneWay does, and to hold only where no earlier one that may begin
// with the same character matches. Any holds where one of them matches;
// Bounded when it reads a bounded stretch of text. False where an alternative
// may match nothing, matches in a way not read here, or an earlier one that
// must not match reads an unbounded stretch.
bool FirstThatMatches(const std::vector<TSequence>& alternatives, QByteArray& first, QByteArray& any,
                      bool& bounded) {
    first.clear();
    any.clear();
    bounded = true;
    std::vector<TOneWay> ways(alternatives.size());
    for (std::size_t k = 0; k < alternatives.size(); ++k)
        if (!WriteOneWay(alternatives[k], ways[k]) || ways[k].Least == 0)
            return false;
    for (std::size_t k = 0; k < alternatives.size(); ++k) {
        if (k > 0) {
            first += '|';
            any += '|';
        }
        for (std::size_t j = 0; j < k; ++j) {
            if (!ways[j].First.Meets(ways[k].First))
                continue;
            if (!ways[j].Bounded)
                return false;
            first += "(?!" + ways[j].Decides + ")";
        }
        first += ways[k].Written;
        any += ways[k].Decides;
        bounded = bounded && ways[k].Bounded;
    }
    return true;
}

// The group opened at I ("(?:" or "(?>") written so that nothing in it keeps
// one inner match, and End where it (with a possessive repeat taken into it)
// ends; empty when the group is of no shape read here. An atomic group takes
// its first alternative that matches, as the standard matcher reads it (the
// DFA matcher takes its longest match).
QByteArray OneWayGroup(const QByteArray& p, qsizetype i, bool utf, qsizetype& end) {
    // A capturing group keeps its capture, once, so that the groups count as before.
    const bool capturing = p[i + 1] != '?';
    const QByteArray open = capturing ? "(" : "(?:";
    std::vector<TSequence> alternatives;
    qsizetype close = -1;
    if (!ReadAlternatives(p, capturing ? i + 1 : i + 3, utf, alternatives, close))
        return {};
    TQuantifier q;
    const qsizetype repeatEnd = close + 1 < p.size() && QByteArray("*+?{").contains(p[close + 1])
                                    ? ReadQuantifier(p, close + 1, q)
                                    : -1;
    // PCRE2 10.42 reads a repeat just before a group repeated possessively from
    // none up to a bound as if the group had to match, and makes the repeat
    // possessive ("\\w+(?:\\s)?+b" finds nothing in "cb "): such a group is
    // left as it is, so that the matcher answers as for the expression as written.
    if (repeatEnd >= 0 && q.Mode == '+' && q.Min.toLongLong() == 0 && !q.Max.isEmpty() && i > 0 &&
        QByteArray("*+?})").contains(p[i - 1]))
        return {};
    // A bounded count other than "?" or a fixed one writes the repeated group twice (TakenRun).
    const qint64 most = q.Max.isEmpty() ? -1 : q.Max.toLongLong();
    if (capturing && (repeatEnd < 0 || q.Mode != '+' ||
                      (most >= 0 && most > q.Min.toLongLong() && !(most == 1 && q.Min.toLongLong() == 0))))
        return {};
    // A possessive repeat of a sequence that matches one way with one length
    // runs as a repeat of one character does.
    if (repeatEnd >= 0 && q.Mode == '+' && alternatives.size() == 1) {
        const TSequence& body = alternatives.front();
        bool fixed = true;
        qint64 least = 0;
        for (const TPiece& piece : body) {
            fixed = fixed && piece.Fixed();
            least += piece.Least();
        }
        if (fixed && least > 0) {
            end = repeatEnd;
            const bool single = body.size() == 1 && !body.front().Quantified && !capturing;
            return TakenRun(single ? body.front().Item : open + Written(body) + ")", q,
                            capturing ? Written(body) : QByteArray());
        }
    }
    // A possessive repeat from at most one repetition never goes back into one:
    // each takes the first alternative that matches, and the repeat ends
    // where none does (from two on, a later repetition that fails would make
    // the one before try its next alternative).
    // Where none may repeat, the look-ahead that ends the repeat is at every
    // place the group begins: it must read a bounded stretch.
    QByteArray first;
    QByteArray any;
    bool bounded = true;
    if (repeatEnd >= 0 && q.Mode == '+' && q.Min.toLongLong() <= 1 &&
        FirstThatMatches(alternatives, first, any, bounded) && (bounded || q.Min == "1")) {
        end = repeatEnd;
        return TakenRun(open + first + ")", q, any);
    }
    if (p.mid(i, 3) != "(?>")
        return {};
    const bool oneRun =
        alternatives.size() == 1 && alternatives.front().size() == 1 && !alternatives.front().front().Fixed();
    if (FirstThatMatches(alternatives, first, any, bounded)) {
        end = close + 1;
        return oneRun ? first : "(?:" + first + ")";
    }
    // Where an earlier alternative that may begin as a later one does is
    // always at least as long as it, the first that matches is also the
    // longest. Written as WriteOneWay does, each alternative matches one way,
    // its longest (nothing after a final run in the group could make it give
    // some back), so the group's match is that of an alternative no other one
    // outmatches: one that is never longer may be ignored, one that is at
    // least as long whenever it matches must not match. Lengths are counted
    // in characters.
    constexpr qint64 Unbounded = std::numeric_limits<qint64>::max();
    struct TLength {
        qint64 Least = 0;
        qint64 Most = 0;
    };
    std::vector<TLength> lengths;
    std::vector<TOneWay> ways(alternatives.size());
    for (std::size_t k = 0; k < alternatives.size(); ++k) {
        if (!WriteOneWay(alternatives[k], ways[k]))
            return {};
        TLength length{ways[k].Least, 0};
        for (const TPiece& piece : alternatives[k])
            length.Most = length.Most == Unbounded || (!piece.Fixed() && piece.Q.Max.isEmpty()) ? Unbounded
                          : piece.Fixed() ? length.Most + piece.Least()
                                          : length.Most + piece.Q.Max.toLongLong();
        lengths.push_back(length);
    }
    for (std::size_t k = 0; k < alternatives.size(); ++k)
        for (std::size_t j = 0; j < k; ++j)
            if (ways[j].First.Meets(ways[k].First) && lengths[j].Least < lengths[k].Most)
                return {};
    // Alternatives that never begin with the same character never compete.
    QByteArray out;
    for (std::size_t k = 0; k < alternatives.size(); ++k) {
        if (k > 0)
            out += '|';
        for (std::size_t j = 0; j < alternatives.size(); ++j) {
            if (j == k || lengths[j].Most <= lengths[k].Least || !ways[j].First.Meets(ways[k].First))
                continue;
            // A look-ahead here runs from every start: it must read a bounded stretch.
            if (lengths[j].Least < lengths[k].Most || !ways[j].Bounded)
                return {};
            out += "(?!" + ways[j].Decides + ")";
        }
        out += ways[k].Written;
    }
    end = close + 1;
    return oneRun ? out : "(?:" + out + ")";
}

// The verb at I with what the DFA matcher needs of it added to Out: a failure
// is a look-ahead that never holds (marks are gone before, WithoutMarks). The
// end of the verb, or -1 for any other verb.
qsizetype WithoutVerb(const QByteArray& p, qsizetype i, QByteArray& out) {
    for (const char* verb : {"(*F)", "(*FAIL)"}) {
        const qsizetype end = i + qstrlen(verb);
        if (p.mid(i, end - i) == verb && !(end < p.size() && QByteArray("*+?{").contains(p[end]))) {
            out += "(?!)";
            return end;
        }
    }
    return -1;
}

enum class TRewrite { CountFree, Deterministic };

QByteArray Rewrite(const QByteArray& p, bool utf, TRewrite how) {
    const qsizetype n = p.size();
    QByteArray out;
    out.reserve(n + n / 2 + 8);
    // The last item when it is one character, as it stands in the pattern, and
    // where it begins in Out.
    qsizetype atomFrom = -1;
    qsizetype atomTo = -1;
    qsizetype atomOut = -1;
    bool atomSingle = false;
    auto character = [&](qsizetype from, qsizetype to, bool single) {
        atomOut = out.size();
        out += p.mid(from, to - from);
        atomFrom = from;
        atomTo = to;
        atomSingle = single;
    };
    auto other = [&](qsizetype from, qsizetype to) {
        out += p.mid(from, to - from);
        atomFrom = atomTo = -1;
    };
    for (qsizetype i = 0; i < n;) {
        const char c = p[i];
        if (c == '(') {
            const TPatternToken token = ReadPatternToken(p, i);
            if (token.Kind == TPatternItem::Comment) {
                if (!token.Closed)
                    return {};
                other(i, token.End);
                i = token.End;
                continue;
            }
            if (p.mid(i, 2) == "(*") {
                if (how != TRewrite::Deterministic)
                    return {};
                const qsizetype end = WithoutVerb(p, i, out);
                if (end < 0)
                    return {};
                atomFrom = atomTo = -1;
                i = end;
                continue;
            }
            // Callouts and named references are left alone.
            if (p.mid(i, 3) == "(?C" || p.mid(i, 4) == "(?P=")
                return {};
            // Option settings: extended syntax changes what every character means.
            if (i + 1 < n && p[i + 1] == '?') {
                qsizetype k = i + 2;
                while (k < n && ((p[k] >= 'a' && p[k] <= 'z') || (p[k] >= 'A' && p[k] <= 'Z') ||
                                 p[k] == '-' || p[k] == '^')) {
                    if (p[k] == 'x')
                        return {};
                    ++k;
                }
            }
            const bool capturing = i + 1 < n && p[i + 1] != '?' && p[i + 1] != '*';
            if (how == TRewrite::Deterministic && (p.mid(i, 3) == "(?>" || p.mid(i, 3) == "(?:" || capturing)) {
                qsizetype end = -1;
                const QByteArray group = OneWayGroup(p, i, utf, end);
                if (!group.isEmpty()) {
                    out += group;
                    atomFrom = atomTo = -1;
                    i = end;
                    continue;
                }
            }
            other(i, i + 1);
            ++i;
        } else if (c == '*' || c == '+' || c == '?' || c == '{') {
            TQuantifier q;
            const qsizetype end = ReadQuantifier(p, i, q);
            if (end < 0) {
                // A brace that is not a quantifier is a literal.
                character(i, i + 1, true);
                ++i;
                continue;
            }
            if (atomFrom < 0) {
                other(i, end);
            } else if (how == TRewrite::CountFree && c != '*' && c != '?' && q.Max.isEmpty()) {
                // X{n,} as X{n}X*: the count of X{n} is bounded by n.
                if (q.Min != "1")
                    out += "{" + q.Min + "}";
                out += p.mid(atomFrom, atomTo - atomFrom) + "*";
                if (q.Mode)
                    out += q.Mode;
                atomFrom = atomTo = -1;
            } else if (how == TRewrite::Deterministic && q.Mode == '+' && atomSingle) {
                out.truncate(atomOut);
                out += TakenRun(p.mid(atomFrom, atomTo - atomFrom), q);
                atomFrom = atomTo = -1;
            } else {
                other(i, end);
            }
            i = end;
        } else {
            const TItem item = ReadItem(p, i, utf);
            if (item.End < 0)
                return {};
            if (item.Character)
                character(i, item.End, item.Single);
            else
                other(i, item.End);
            i = item.End;
        }
    }
    return out;
}

} // namespace

QByteArray CountFreeRepeats(const QByteArray& p, bool utf) {
    return Rewrite(p, utf, TRewrite::CountFree);
}

QByteArray WithoutPossessiveRuns(const QByteArray& p, bool utf) {
    return Rewrite(WithoutMarks(p), utf, TRewrite::Deterministic);
}

QByteArray WithoutMarks(const QByteArray& p) {
    if (p.contains("(*SKIP:"))
        return p;
    QByteArray out;
    out.reserve(p.size());
    const std::vector<TPatternPiece> items = ReadPatternItems(p);
    for (std::size_t k = 0; k < items.size(); ++k) {
        const QByteArray& text = items[k].Text;
        const QByteArray verb = text.mid(2, text.size() - 3);
        const qsizetype colon = verb.indexOf(':');
        const QByteArray name = colon < 0 ? QByteArray() : verb.left(colon);
        const QByteArray mark = colon < 0 ? QByteArray() : verb.mid(colon + 1);
        // Only bytes that end no comment: a line end, a NUL, or any byte of a
        // character beyond ASCII (NEL and the Unicode separators).
        const bool plain = std::all_of(mark.begin(), mark.end(), [](char c) {
            return c != '\n' && c != '\r' && c != '\v' && c != '\f' && c != '\0' &&
                   static_cast<unsigned char>(c) < 0x80;
        });
        const bool repeated = k + 1 < items.size() && QByteArray("*+?{").contains(items[k + 1].Text[0]);
        if (items[k].Kind != TPatternItem::Verb || !items[k].Closed || mark.isEmpty() || !plain || repeated) {
            out += text;
        } else if (name == "F" || name == "FAIL") {
            out += "(?!)";
        } else if (name.isEmpty() || name == "MARK") {
            // An empty group, so that what stands before and after is not read as one
            // item ("\\x(*:m)41" is not "\\x41").
            out += "(?:)";
        } else {
            out += text;
        }
    }
    return out;
}

namespace {

// Quoted text written as escaped characters (in UTF mode the bytes beyond
// ASCII as they are) and lone "\\E" dropped: the items of one level, or of a
// class's members.
void Unquote(const std::vector<TPatternPiece>& items, bool utf, QByteArray& out) {
    for (const TPatternPiece& item : items) {
        if (item.Kind == TPatternItem::Escape && item.Text == "\\E")
            continue;
        if (item.Kind != TPatternItem::Quotation) {
            out += item.Text;
            continue;
        }
        const QByteArray quoted = item.Text.mid(2, item.Text.size() - (item.Closed ? 4 : 2));
        for (const char c : quoted) {
            const auto b = static_cast<unsigned char>(c);
            if (utf && b >= 0x80)
                out += c;
            else
                out += "\\x{" + QByteArray::number(b, 16) + "}";
        }
    }
}

} // namespace

QByteArray UnquoteText(const QByteArray& p, bool utf) {
    QByteArray out;
    out.reserve(p.size() * 2);
    for (const TPatternPiece& item : ReadPatternItems(p)) {
        if (item.Kind != TPatternItem::Class) {
            Unquote({item}, utf, out);
            continue;
        }
        // A class's members: escapes and quotations as ReadPatternToken reads them.
        const QByteArray& cls = item.Text;
        std::vector<TPatternPiece> members;
        for (qsizetype i = 0; i < cls.size();) {
            const qsizetype end = cls[i] == '\\' ? ReadPatternToken(cls, i).End : i + 1;
            members.push_back({cls[i] != '\\'                 ? TPatternItem::Literal
                               : cls.mid(i, 2) == "\\Q" ? TPatternItem::Quotation
                                                          : TPatternItem::Escape,
                               cls.mid(i, end - i), end <= cls.size() && cls.mid(end - 2, 2) == "\\E"});
            i = end;
        }
        Unquote(members, utf, out);
    }
    return out;
}

} // namespace trawlex
