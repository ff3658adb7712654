#include "scanning/GrepRepeats.h"

#include <algorithm>
#include <bitset>
#include <limits>
#include <vector>

#include "scanning/GrepPatternItems.h"

namespace trawlex {

namespace {

// One item of the expression as the rewrites take it: a character of several
// bytes (UTF mode) is one, and an item that is one character tells whether it
// always takes exactly one ("\\R", "\\X" and "\\C" do not).
struct TUnit {
    TPatternItem Kind = TPatternItem::Literal;
    QByteArray Text;
    bool Character = false;
    bool Single = false;
};

// The number of bytes of the UTF-8 character that Lead begins (1 for ASCII and
// for a byte that begins none).
qsizetype Utf8SequenceLength(char lead) {
    const auto b = static_cast<unsigned char>(lead);
    return b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
}

// Whether the inline settings an item begins with ("(?i-x)", "(?x:") set
// extended syntax, which changes what every character means.
bool SetsExtended(const QByteArray& text) {
    if (!text.startsWith("(?"))
        return false;
    for (qsizetype k = 2; k < text.size() && (IsAsciiLetter(text[k]) || text[k] == '-' || text[k] == '^'); ++k)
        if (text[k] == 'x')
            return true;
    return false;
}

// The expression as units; false where it holds an item this does not read
// (back references, quoted text, callouts, extended syntax, unclosed classes
// and comments, an escape cut short). Verbs are left to the caller.
bool ReadUnits(const QByteArray& pattern, bool utf, std::vector<TUnit>& units) {
    const std::vector<TPatternPiece> items = ReadPatternItems(pattern);
    units.clear();
    for (std::size_t k = 0; k < items.size(); ++k) {
        const TPatternPiece& item = items[k];
        TUnit unit{item.Kind, item.Text};
        const QByteArray* next = k + 1 < items.size() ? &items[k + 1].Text : nullptr;
        // The bytes of a character beyond ASCII that its first one leaves to the next items.
        qsizetype more = 0;
        switch (item.Kind) {
        case TPatternItem::Escape: {
            // Calls ("(?1)", "(?&n)") are no characters; back references are not read.
            TGroupReference ref;
            if (ReadGroupReference(item.Text, ref)) {
                if (!ref.Call)
                    return false;
                break;
            }
            const TEscapeMeaning meaning = ReadEscapeMeaning(item.Text);
            const char e = item.Text.size() > 1 ? item.Text[1] : '\0';
            // "\\x{" without its closing brace, "\\N{U+41" and "\\N{2,}".
            if (next && next->startsWith('{') && (item.Text == "\\x" || item.Text == "\\N"))
                return false;
            if (meaning.Kind == TEscapeKind::Other)
                return false;
            unit.Character = meaning.Kind == TEscapeKind::Character || meaning.Kind == TEscapeKind::Type ||
                             meaning.Kind == TEscapeKind::Several;
            unit.Single = unit.Character && meaning.Kind != TEscapeKind::Several;
            const auto lead = static_cast<unsigned char>(e);
            if (utf && lead >= 0x80) {
                if (lead < 0xC0)
                    return false;
                more = Utf8SequenceLength(e) - 1;
            }
            break;
        }
        case TPatternItem::Class:
            if (!item.Closed)
                return false;
            unit.Character = unit.Single = true;
            break;
        case TPatternItem::Literal:
            unit.Character = unit.Single = item.Text != "^" && item.Text != "$";
            if (utf)
                more = Utf8SequenceLength(item.Text[0]) - 1;
            break;
        case TPatternItem::Quotation:
        case TPatternItem::CalloutText:
            return false;
        case TPatternItem::Comment:
            if (!item.Closed)
                return false;
            break;
        case TPatternItem::GroupOpen:
        case TPatternItem::Setting:
            if (SetsExtended(item.Text) || item.Text.startsWith("(?C"))
                return false;
            break;
        default:
            break;
        }
        for (; more > 0; --more) {
            if (k + 1 >= items.size() || items[k + 1].Kind != TPatternItem::Literal)
                return false;
            unit.Text += items[++k].Text;
        }
        units.push_back(unit);
    }
    return true;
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

// The code of the one character a member of a class or an escape stands for,
// or -1 where it stands for no single known one ("\\b" in a class is a
// backspace).
qint64 MemberCharacter(const TPatternPiece& member, bool inClass) {
    if (member.Kind == TPatternItem::Literal)
        return static_cast<unsigned char>(member.Text[0]);
    if (member.Kind != TPatternItem::Escape)
        return -1;
    if (inClass && member.Text == "\\b")
        return 8;
    const TEscapeMeaning meaning = ReadEscapeMeaning(member.Text);
    return meaning.Kind == TEscapeKind::Character ? meaning.Code : -1;
}

// The characters Item (one unit that takes one character) may match.
TCharSet ItemSet(const QByteArray& item) {
    TCharSet set;
    const auto lead = static_cast<unsigned char>(item[0]);
    if (item == "." || lead >= 0x80)
        return TCharSet::Any();
    if (item[0] == '\\') {
        if (item.size() == 2 && TypeSet(item[1], set))
            return set;
        const qint64 c = MemberCharacter({TPatternItem::Escape, item}, false);
        if (c < 0)
            return TCharSet::Any();
        set.AddCharacter(unsigned(c));
        return set;
    }
    if (item[0] != '[') {
        set.AddCharacter(lead);
        return set;
    }
    // A class: characters, ranges and types; anything else (named classes,
    // properties, quotations) counts as any character.
    const std::vector<TPatternPiece> members = ReadClassMembers(item);
    const std::size_t n = members.size() - 1;
    if (members[n].Text != "]")
        return TCharSet::Any();
    std::size_t m = 1;
    const bool negated = members[m].Text == "^";
    if (negated)
        ++m;
    auto isType = [](const TPatternPiece& member, TCharSet& type) {
        return member.Kind == TPatternItem::Escape && member.Text.size() == 2 && TypeSet(member.Text[1], type);
    };
    while (m < n) {
        TCharSet type;
        if (isType(members[m], type)) {
            set.Add(type);
            ++m;
            continue;
        }
        const qint64 c = MemberCharacter(members[m], true);
        if (c < 0 || c >= 128)
            return TCharSet::Any();
        // A range ("-" last, or before the closing bracket, stands for itself).
        if (m + 2 < n && members[m + 1].Text == "-") {
            const qint64 to = isType(members[m + 2], type) ? -1 : MemberCharacter(members[m + 2], true);
            if (to < c || to >= 128)
                return TCharSet::Any();
            set.AddRange(unsigned(c), unsigned(to));
            m += 3;
            continue;
        }
        set.AddCharacter(unsigned(c));
        ++m;
    }
    if (negated) {
        set.Ascii.flip();
        set.Others = TCharSet::AllOthers;
    }
    return set;
}

// The alternatives of the group whose body begins at unit From, when each is
// a sequence of items that always take exactly one character, quantified or
// not; Close is the unit that ends the group. False for anything else (nested groups,
// assertions, option settings, items of several characters, quotations).
bool ReadAlternatives(const std::vector<TUnit>& units, std::size_t from, std::vector<TSequence>& alternatives,
                      std::size_t& close) {
    alternatives.assign(1, {});
    for (std::size_t k = from; k < units.size(); ++k) {
        const TUnit& unit = units[k];
        TSequence& pieces = alternatives.back();
        if (unit.Kind == TPatternItem::GroupClose) {
            close = k;
            return true;
        }
        if (unit.Kind == TPatternItem::Alternation) {
            alternatives.emplace_back();
        } else if (unit.Kind == TPatternItem::Quantifier) {
            if (pieces.empty() || pieces.back().Quantified)
                return false;
            ReadQuantifier(unit.Text, 0, pieces.back().Q);
            pieces.back().Quantified = true;
        } else if (unit.Single) {
            pieces.push_back({unit.Text, {}, false});
        } else {
            return false;
        }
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
QByteArray OneWayGroup(const std::vector<TUnit>& units, std::size_t i, std::size_t& end) {
    // A capturing group keeps its capture, once, so that the groups count as before.
    const bool capturing = units[i].Text == "(";
    const QByteArray open = capturing ? "(" : "(?:";
    std::vector<TSequence> alternatives;
    std::size_t close = 0;
    if (!ReadAlternatives(units, i + 1, alternatives, close))
        return {};
    TQuantifier q;
    const bool repeated = close + 1 < units.size() && units[close + 1].Kind == TPatternItem::Quantifier;
    const std::size_t repeatEnd = close + 2;
    if (repeated)
        ReadQuantifier(units[close + 1].Text, 0, q);
    // PCRE2 10.42 reads a repeat just before a group repeated possessively from
    // none up to a bound as if the group had to match, and makes the repeat
    // possessive ("\\w+(?:\\s)?+b" finds nothing in "cb "): such a group is
    // left as it is, so that the matcher answers as for the expression as written.
    if (repeated && q.Mode == '+' && q.Min.toLongLong() == 0 && !q.Max.isEmpty() && i > 0 &&
        QByteArray("*+?})").contains(units[i - 1].Text.back()))
        return {};
    // A bounded count other than "?" or a fixed one writes the repeated group twice (TakenRun).
    const qint64 most = q.Max.isEmpty() ? -1 : q.Max.toLongLong();
    if (capturing && (!repeated || q.Mode != '+' ||
                      (most >= 0 && most > q.Min.toLongLong() && !(most == 1 && q.Min.toLongLong() == 0))))
        return {};
    // A possessive repeat of a sequence that matches one way with one length
    // runs as a repeat of one character does.
    if (repeated && q.Mode == '+' && alternatives.size() == 1) {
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
    if (repeated && q.Mode == '+' && q.Min.toLongLong() <= 1 &&
        FirstThatMatches(alternatives, first, any, bounded) && (bounded || q.Min == "1")) {
        end = repeatEnd;
        return TakenRun(open + first + ")", q, any);
    }
    if (units[i].Text != "(?>")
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

enum class TRewrite { CountFree, Deterministic };

QByteArray Rewrite(const QByteArray& p, bool utf, TRewrite how) {
    std::vector<TUnit> units;
    if (!ReadUnits(p, utf, units))
        return {};
    QByteArray out;
    out.reserve(p.size() + p.size() / 2 + 8);
    // The last unit when it is one character, and where it begins in Out.
    const TUnit* atom = nullptr;
    qsizetype atomOut = -1;
    for (std::size_t k = 0; k < units.size();) {
        const TUnit& unit = units[k];
        const QByteArray* next = k + 1 < units.size() ? &units[k + 1].Text : nullptr;
        if (unit.Text.startsWith("(*") || (unit.Text == "(" && next && next->startsWith('*'))) {
            // A failure is a look-ahead that never holds for the DFA matcher
            // (marks are gone before, WithoutMarks); other verbs are left alone.
            if (how != TRewrite::Deterministic || (unit.Text != "(*F)" && unit.Text != "(*FAIL)") ||
                (next && QByteArray("*+?{").contains(next->front())))
                return {};
            out += "(?!)";
            atom = nullptr;
            ++k;
            continue;
        }
        if (unit.Kind == TPatternItem::GroupOpen && how == TRewrite::Deterministic &&
            (unit.Text == "(?>" || unit.Text == "(?:" || unit.Text == "(")) {
            std::size_t end = 0;
            const QByteArray group = OneWayGroup(units, k, end);
            if (!group.isEmpty()) {
                out += group;
                atom = nullptr;
                k = end;
                continue;
            }
        }
        if (unit.Kind != TPatternItem::Quantifier || !atom) {
            if (unit.Character) {
                atom = &unit;
                atomOut = out.size();
            } else {
                atom = nullptr;
            }
            out += unit.Text;
            ++k;
            continue;
        }
        TQuantifier q;
        ReadQuantifier(unit.Text, 0, q);
        if (how == TRewrite::CountFree && unit.Text[0] != '*' && unit.Text[0] != '?' && q.Max.isEmpty()) {
            // X{n,} as X{n}X*: the count of X{n} is bounded by n.
            if (q.Min != "1")
                out += "{" + q.Min + "}";
            out += atom->Text + "*";
            if (q.Mode)
                out += q.Mode;
        } else if (how == TRewrite::Deterministic && q.Mode == '+' && atom->Single) {
            out.truncate(atomOut);
            out += TakenRun(atom->Text, q);
        } else {
            out += unit.Text;
        }
        atom = nullptr;
        ++k;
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
        Unquote(ReadClassMembers(item.Text), utf, out);
    }
    return out;
}

} // namespace trawlex
