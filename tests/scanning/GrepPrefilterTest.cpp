// The expression the first pass gets: a loosened copy of the searched one.

#include <gtest/gtest.h>

#include "scanning/GrepPrefilter.h"

using namespace trawlex;

// LoosenForPrefilter(pattern, caseless, utf) returns a copy that matches at least as much, or
// empty when it cannot take the pattern. "$" outside classes becomes "(?:\r?$)" to allow a CR
// before the end. A count above 32 is cut to a minimum of 32 with no maximum, so "a{100}+" becomes
// "a{32,}+" and "b{2,200}?" becomes "b{2,}?", while "c{3}" stays. In UTF mode "\h" becomes an
// explicit class, and caseless "\pL" becomes any character.
TEST(GrepPrefilter, LoosensItemsOutsideClassesAndComments) {
    const struct {
        const char* In;
        bool Caseless;
        bool Utf;
        const char* Out; // empty: not taken
    } cases[] = {
        {"a$", false, false, "a(?:\\r?$)"},
        {"[$]\\$(?#$)", false, false, "[$]\\$(?#$)"},
        {"a{100}+b{2,200}?c{3}", false, false, "a{32,}+b{2,}?c{3}"},
        {"[a{100}]x{70,}", false, false, "[a{100}]x{32,}"},
        {"\\h[\\h]", false, true, "[\\x09\\x20\\x{a0}\\x{1680}\\x{180e}\\x{2000}-\\x{200a}\\x{202f}\\x{205f}\\x{3000}]"
                                  "[\\x09\\x20\\x{a0}\\x{1680}\\x{180e}\\x{2000}-\\x{200a}\\x{202f}\\x{205f}\\x{3000}]"},
        {"\\pL[\\d]", true, true, "[\\s\\S][\\d]"},
        {"[[:alpha:]]\\x41", false, false, "[[:alpha:]]\\x41"},
        {"\\Q$\\E$", false, false, "\\Q$\\E(?:\\r?$)"},
        // Read otherwise by one of the engines, or not known to both.
        {"[\\pL]", true, true, ""},
        {"[[:upper:]]", true, false, ""},
        {"[[:a]:]", false, false, ""},
        {"\\x{41", false, false, ""},
        {"\\p{L", false, true, ""},
        {"\\N{2}", false, false, ""},
        {"a\\C", false, true, ""},
        {"[ab", false, false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoosenForPrefilter(c.In, c.Caseless, c.Utf), QByteArray(c.Out)) << c.In;
}

// StripExtendedSyntax removes "(?x)" with its spaces and "#" comments only where x holds to the
// end; "(?ix)" keeps "(?i)". An x flag set again, reset or cleared, or a "#" comment ended by a
// lone LF, gives an empty result.
TEST(GrepPrefilter, ExtendedSyntaxTakenOutWhereItHoldsThroughout) {
    const std::pair<const char*, const char*> cases[] = {
        {"a b", "a b"},
        {"[(?x)] a\\Q(?x)\\E", "[(?x)] a\\Q(?x)\\E"},
        {"(?x) a b # c\r\nd", "abd"},
        {"(?ix)a [ b]\\Q c\\E\\ d", "(?i)a[ b]\\Q c\\E\\ d"},
        // Comments, verb names and callout texts are no extended syntax.
        {"(?x)a (?# b#) c", "a(?# b#)c"},
        {"(?x)a(*MARK:b #)c", "a(*MARK:b #)c"},
        {"(?x)a(?C`#`) b", "a(?C`#`)b"},
        {"(?x)a # (?-x)\r\nb", "ab"},
        // Set again, reset or set in a way not followed: not taken.
        {"(?x)a(?-x) b", ""},
        {"(?x)a(?^) b", ""},
        {"(?x)a(?C`#`)(?-x) b", ""},
        {"(?x)a(?i-x: b)", ""},
        {"(?i)(?x)a", ""},
        {"(?xx)a", ""},
        {"(*UTF)(?x)a", ""},
        {"(?x)a # b\nc", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(StripExtendedSyntax(in), QByteArray(out)) << in;
}

// Look-arounds at the outer level become "(?:" groups. Quantified, nested or followed ones stay,
// as does "\(?=b)", whose parenthesis is escaped.
TEST(GrepPrefilter, OuterLookaroundsReadAsText) {
    const std::pair<const char*, const char*> cases[] = {
        {"(?<=a)b", "(?:a)b"},
        {"a(?=b)", "a(?:b)"},
        {"(?<=a)b(?=c)", "(?:a)b(?:c)"},
        {"a|b(?=c)", "a|b(?:c)"},
        {"(?<=a)+b", "(?<=a)+b"},
        {"(a(?=b))", "(a(?=b))"},
        {"[(?=]a(?=b)x", "[(?=]a(?=b)x"},
        {"\\(?=b)", "\\(?=b)"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(LoosenForPrefilter(in, false, false), QByteArray(out)) << in;
}
