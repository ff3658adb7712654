// The reader that cuts an expression into items for the content search.

#include <string>

#include <gtest/gtest.h>

#include "scanning/GrepPatternItems.h"

using namespace trawlex;

namespace {

// The items as "kind:text" joined by spaces; an item that runs unclosed to the
// end carries a "!".
std::string Described(const std::vector<TPatternPiece>& items) {
    std::string out;
    for (const TPatternPiece& item : items) {
        const char* kind = "";
        switch (item.Kind) {
        case TPatternItem::Literal: kind = "L"; break;
        case TPatternItem::Escape: kind = "E"; break;
        case TPatternItem::Quotation: kind = "Q"; break;
        case TPatternItem::Class: kind = "C"; break;
        case TPatternItem::Comment: kind = "#"; break;
        case TPatternItem::Verb: kind = "V"; break;
        case TPatternItem::CalloutText: kind = "O"; break;
        case TPatternItem::GroupOpen: kind = "("; break;
        case TPatternItem::GroupClose: kind = ")"; break;
        case TPatternItem::Alternation: kind = "|"; break;
        case TPatternItem::Quantifier: kind = "*"; break;
        case TPatternItem::Setting: kind = "S"; break;
        }
        if (!out.empty())
            out += ' ';
        out += kind;
        // An item that runs unclosed to the end is marked "!:". For example, "\Qab" reads as
        // "Q!:\Qab".
        out += item.Closed ? ":" : "!:";
        out += item.Text.toStdString();
    }
    return out;
}

} // namespace

// Each pattern is checked twice: the items must read as listed, and WritePatternItems must join
// them back into exactly the input text. A brace that forms no valid count, as in "a{x}" or
// "b{,3}", breaks into single literals. An octal escape takes three digits, so "\0123" gives
// "\012" and then a literal "3".
TEST(GrepPatternItems, ReadsEachItemWhole) {
    const struct {
        const char* Pattern;
        const char* Items;
    } cases[] = {
        {"ab.", "L:a L:b L:."},
        {"^a$", "L:^ L:a L:$"},
        // Quantifiers with their mode; a brace that is no count is a literal.
        {"a*b+?c{2,5}+d{3}e{2,}", "L:a *:* L:b *:+? L:c *:{2,5}+ L:d *:{3} L:e *:{2,}"},
        {"a{x}b{,3}", "L:a L:{ L:x L:} L:b L:{ L:, L:3 L:}"},
        // Escapes with what they take.
        {"\\d\\x41\\x{263a}\\0123\\pL\\p{Greek}\\cA", "E:\\d E:\\x41 E:\\x{263a} E:\\012 L:3 E:\\pL E:\\p{Greek} E:\\cA"},
        {"\\N{2,}\\N{U+41}", "E:\\N *:{2,} E:\\N{U+41}"},
        {"(a)\\1\\g{1}\\g-1\\g<1>\\k<n>\\k'n'", "(:( L:a ):) E:\\1 E:\\g{1} E:\\g-1 E:\\g<1> E:\\k<n> E:\\k'n'"},
        // Quotations, classes and comments hide what they hold.
        {"\\Q(a*\\Eb", "Q:\\Q(a*\\E L:b"},
        {"\\Qab", "Q!:\\Qab"},
        {"[]a(]b", "C:[]a(] L:b"},
        {"[^]\\]][[:alpha:](]", "C:[^]\\]] C:[[:alpha:](]"},
        {"[a", "C!:[a"},
        {"[\\Q\\E]a]b", "C:[\\Q\\E]a] L:b"},
        // A named class is read only where PCRE2 reads one: no "]" before its end.
        {"[[:a](?=x):]", "C:[[:a] (:(?= L:x ):) L:: L:]"},
        {"[[.a.]\\]]x", "C:[[.a.]\\]] L:x"},
        {"(?#a(b)c", "#:(?#a(b) L:c"},
        // Groups with what tells their kind.
        {"(?:a)(?|b)(?>c)(?=d)(?!e)(?<=f)(?<!g)",
         "(:(?: L:a ):) (:(?| L:b ):) (:(?> L:c ):) (:(?= L:d ):) (:(?! L:e ):) (:(?<= L:f ):) (:(?<! L:g ):)"},
        {"(?<n>a)(?'m'b)(?P<o>c)", "(:(?<n> L:a ):) (:(?'m' L:b ):) (:(?P<o> L:c ):)"},
        {"(*pla:a)(*atomic:b)", "(:(*pla: L:a ):) (:(*atomic: L:b ):)"},
        {"(?*a)(?<*b)", "(:(?* L:a ):) (:(?<* L:b ):)"},
        {"(?i:a)(?-s)b(?^)", "(:(?i: L:a ):) S:(?-s) L:b S:(?^)"},
        {"(?(1)a|b)(?(?=c)d)", "(:(?(1) L:a |:| L:b ):) (:(? (:(?= L:c ):) L:d ):)"},
        // Calls and back references written as groups, callouts, verbs.
        {"(?R)(?1)(?-1)(?&n)(?P>n)(?P=n)", "E:(?R) E:(?1) E:(?-1) E:(?&n) E:(?P>n) E:(?P=n)"},
        {"(?C1)a(?C'x)y')", "O:(?C1) L:a O:(?C'x)y')"},
        {"(*UTF)(*LIMIT_MATCH=9)a(*COMMIT)(*MARK:x)(*:y)",
         "S:(*UTF) S:(*LIMIT_MATCH=9) L:a V:(*COMMIT) V:(*MARK:x) V:(*:y)"},
        // A verb at the very start is no setting.
        {"(*COMMIT)a", "V:(*COMMIT) L:a"},
        // Lone and unclosed pieces.
        {"a)|(", "L:a ):) |:| (:("},
        {"\\", "E:\\"},
    };
    // The round trip guards against any item dropping or adding bytes.
    for (const auto& c : cases) {
        const std::vector<TPatternPiece> items = ReadPatternItems(c.Pattern);
        EXPECT_EQ(Described(items), c.Items) << c.Pattern;
        EXPECT_EQ(WritePatternItems(items), QByteArray(c.Pattern)) << c.Pattern;
    }
}

// ReadQuantifier reads from offset 0 and returns the offset just past the quantifier, or -1 if
// there is none. Min and Max are kept as text, with an empty Max for no upper bound. Mode is '?'
// for lazy, '+' for possessive and '\0' for greedy. For example, "{2,15}?" ends at 7 with min "2",
// max "15" and mode '?', while "?+" ends at 2 with min "0", max "1" and mode '+'.
TEST(GrepPatternItems, ReadsCounts) {
    const struct {
        const char* Text;
        qsizetype End;
        const char* Min;
        const char* Max;
        char Mode;
    } cases[] = {
        {"*", 1, "0", "", '\0'},        {"+?", 2, "1", "", '?'},          {"?+", 2, "0", "1", '+'},
        {"{3}", 3, "3", "3", '\0'},     {"{2,}+", 5, "2", "", '+'},       {"{2,15}?", 7, "2", "15", '?'},
        {"{,3}", -1, "", "", '\0'},     {"{a}", -1, "", "", '\0'},        {"{2,3", -1, "", "", '\0'},
    };
    for (const auto& c : cases) {
        TQuantifier q;
        EXPECT_EQ(ReadQuantifier(c.Text, 0, q), c.End) << c.Text;
        if (c.End > 0) {
            EXPECT_EQ(q.Min, c.Min) << c.Text;
            EXPECT_EQ(q.Max, c.Max) << c.Text;
            EXPECT_EQ(q.Mode, c.Mode) << c.Text;
        }
    }
}

// StartSettingsEnd returns the offset just past the settings that open a pattern. "(*UTF)" is 6
// bytes and "(*LIMIT_MATCH=9)" is 16, giving 22. A verb such as "(*COMMIT)" ends the run, giving
// 6. The result is 0 when the pattern starts with no setting, with an unclosed one, or has a
// setting only later.
TEST(GrepPatternItems, StartSettingsAndInlineFlags) {
    const std::pair<const char*, qsizetype> settings[] = {
        {"(*UTF)(*LIMIT_MATCH=9)a", 22}, {"(*UTF)(*COMMIT)a", 6}, {"(*MARK:x)a", 0},
        {"(*pla:a)b", 0},                {"(*UTF", 0},            {"a(*UTF)", 0},
    };
    for (const auto& [pattern, end] : settings)
        EXPECT_EQ(StartSettingsEnd(pattern), end) << pattern;
    // ChangesInlineFlag is true when an inline setting sets or clears x, including "(?^)", which
    // resets the flags. It is false when "(?x)" appears only inside a class, a quotation, a
    // comment or a group name.
    const std::pair<const char*, bool> setsX[] = {
        {"(?x)a", true},     {"a(?i-x:b)", true}, {"(?^)a", true},      {"(?i)a", false},
        {"[(?x)]", false},   {"\\Q(?x)\\E", false}, {"(?#(?x))", false}, {"(?<x>a)", false},
    };
    for (const auto& [pattern, expected] : setsX)
        EXPECT_EQ(ChangesInlineFlag(ReadPatternItems(pattern), 'x'), expected) << pattern;
}

// ReadEscapeMeaning gives a kind, plus a character code that is -1 when none applies. "\x" alone
// gives 0 and "\x4" gives 4. Bad or oversized digits, as in "\x{zz}", "\x{123456789}" and "\o{8}",
// give -1. "\ca" and "\cA" both give 1, "\c?" gives 0x7F, and an escaped byte above 0x7F gives -1.
TEST(GrepPatternItems, WhatEscapesStandFor) {
    using K = TEscapeKind;
    const struct {
        const char* Text;
        TEscapeKind Kind;
        qint64 Code;
    } cases[] = {
        {"\\n", K::Character, 10},      {"\\t", K::Character, 9},        {"\\e", K::Character, 27},
        {"\\x", K::Character, 0},       {"\\x4", K::Character, 4},       {"\\x41", K::Character, 0x41},
        {"\\x{263a}", K::Character, 0x263A}, {"\\x{zz}", K::Character, -1}, {"\\x{123456789}", K::Character, -1},
        {"\\0", K::Character, 0},       {"\\012", K::Character, 10},     {"\\o{101}", K::Character, 65},
        {"\\o{8}", K::Character, -1},   {"\\cA", K::Character, 1},       {"\\ca", K::Character, 1},
        {"\\c?", K::Character, 0x7F},   {"\\.", K::Character, '.'},      {"\\ ", K::Character, ' '},
        {"\\\xC3", K::Character, -1},
        {"\\d", K::Type, -1},           {"\\V", K::Type, -1},            {"\\N", K::Type, -1},
        {"\\pL", K::Type, -1},          {"\\p{Lu}", K::Type, -1},
        {"\\R", K::Several, -1},        {"\\X", K::Several, -1},         {"\\C", K::Several, -1},
        {"\\b", K::Assertion, -1},      {"\\G", K::Assertion, -1},       {"\\K", K::Assertion, -1},
        {"\\E", K::QuoteEnd, -1},
        // Back references, calls, names, what is cut short or unknown.
        {"\\1", K::Other, -1},          {"\\g{1}", K::Other, -1},        {"\\k<n>", K::Other, -1},
        {"(?1)", K::Other, -1},         {"\\N{U+41}", K::Other, -1},     {"\\p{", K::Other, -1},
        {"\\o", K::Other, -1},          {"\\c", K::Other, -1},           {"\\", K::Other, -1},
        {"\\y", K::Other, -1},
    };
    for (const auto& c : cases) {
        const TEscapeMeaning meaning = ReadEscapeMeaning(c.Text);
        EXPECT_EQ(meaning.Kind, c.Kind) << c.Text;
        EXPECT_EQ(meaning.Code, c.Code) << c.Text;
    }
}

// ReadClassMembers splits one bracketed class into items, with its brackets and "^" as literals.
// In "[[:alpha:][x]" the named class is one item and the second "[" is a literal. An unclosed
// quotation swallows the closing bracket, as in "[\Qa]".
TEST(GrepPatternItems, ReadsTheMembersOfAClass) {
    const std::pair<const char*, const char*> cases[] = {
        {"[a-z]", "L:[ L:a L:- L:z L:]"},
        {"[^\\x41\\d]", "L:[ L:^ E:\\x41 E:\\d L:]"},
        {"[[:alpha:][x]", "L:[ C:[:alpha:] L:[ L:x L:]"},
        {"[\\Q]\\E\\E]", "L:[ Q:\\Q]\\E E:\\E L:]"},
        {"[\\Qa]", "L:[ Q!:\\Qa]"},
    };
    for (const auto& [cls, members] : cases) {
        const std::vector<TPatternPiece> read = ReadClassMembers(cls);
        EXPECT_EQ(Described(read), members) << cls;
        EXPECT_EQ(WritePatternItems(read), QByteArray(cls)) << cls;
    }
}

// ReadGroupReference returns false for anything that is not a reference. "\k<1>" is one such case,
// since \k takes only names here. "\g{+2}" and "\g{-1}" are both relative, with number 2 and 1.
// "(?R)" and "(?0)" both read as a call to group 0.
TEST(GrepPatternItems, WhatReferencesReferTo) {
    // "c" a call, "n" by name, "r" counted from where it stands, then the number.
    const std::pair<const char*, const char*> cases[] = {
        {"\\1", "1"},          {"\\12", "12"},        {"\\g2", "2"},         {"\\g-1", "r1"},
        {"\\g{+2}", "r2"},     {"\\g{n}", "n"},       {"\\g<0>", "c0"},      {"\\g'-1'", "cr1"},
        {"\\g<n>", "cn"},      {"\\k<n>", "n"},       {"\\k'n'", "n"},       {"\\k{n}", "n"},
        {"(?R)", "c0"},         {"(?0)", "c0"},         {"(?+1)", "cr1"},       {"(?2)", "c2"},
        {"(?&n)", "cn"},        {"(?P>n)", "cn"},       {"(?P=n)", "n"},
        // No reference.
        {"\\d", ""},           {"\\g", ""},           {"\\g{}", ""},         {"\\k<1>", ""},
        {"\\x41", ""},         {"(?&)", ""},
    };
    for (const auto& [text, expected] : cases) {
        TGroupReference ref;
        std::string read;
        if (ReadGroupReference(text, ref)) {
            read += ref.Call ? "c" : "";
            read += ref.Named ? "n" : "";
            read += ref.Relative ? "r" : "";
            // A named reference carries no number worth showing, so only unnamed ones print
            // theirs.
            if (!ref.Named)
                read += std::to_string(ref.Number);
        }
        EXPECT_EQ(read, expected) << text;
    }
}
