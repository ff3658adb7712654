// Which expressions begin with a run the matcher follows from its first start
// only, which bytes carry such a run on, and which bytes a match can begin with.

#include <gtest/gtest.h>

#include "scanning/GrepStartFilter.h"

using namespace trawlex;

TEST(GrepStartFilter, LeadingRunItems) {
    const struct {
        const char* Pattern;
        const char* Item; // empty: not read as a leading run
    } cases[] = {
        {"\\N+\\d", "(?:\\N)"},
        {"\\N+?\\d", "(?:\\N)"},
        {"\\N++\\d", "(?:\\N)"},
        {"[a-z]*x", "(?:[a-z])"},
        {"\\w{2,}x", "(?:\\w)"},
        {"\\w{12,}?x", "(?:\\w)"},
        {"\\N{2,}x", "(?:\\N)"},
        {"(*LF)(?i)\\N+x", "(*LF)(?i)(?:\\N)"},
        {"(*UTF)(?s-i)a+(?:b|c)", "(*UTF)(?s-i)(?:a)"},
        {"\\p{Lu}+1", "(?:\\p{Lu})"},
        {"\\x{e4}+1", "(?:\\x{e4})"},
        {"[]a]+1", "(?:[]a])"},
        {".+\\d", "(?:.)"},
        {"a+(?<=ba)c\\K", "(?:a)"},
        {"\\x41+1", "(?:\\x41)"},
        {"\\pL+1", "(?:\\pL)"},
        {"[\\Q]\\E]+1", "(?:[\\Q]\\E])"},
        // Bounded or one-off repeats, several items, groups, alternatives.
        {"\\w{2}x", ""},
        {"\\w{2,5}x", ""},
        {"\\w?x", ""},
        {"\\wx", ""},
        {"(?:a)+b", ""},
        {"(a)+b", ""},
        {"a+b|c", ""},
        {"\\Qab\\E+", ""},
        // Items that are not one character of their own: back references,
        // assertions, grapheme clusters, code units, CR LF pairs.
        {"\\1+(a)", ""},
        {"\\b+a", ""},
        {"\\X+1", ""},
        {"\\C+1", ""},
        {"\\R+1", ""},
        {"\\K+1", ""},
        {"^+a", ""},
        // What depends on where an attempt began or stops later starts.
        {"a+\\Gb", ""},
        {"(*COMMIT)a+b", ""},
        {"a+(*PRUNE)b", ""},
        {"a+(?C1)b", ""},
        {"(?x) a+ b", ""},
        {"a+(?x)b", ""},
        {"a++{2}", ""},
        {"[a-z+", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadLeadingRun(c.Pattern).Item, QByteArray(c.Item)) << c.Pattern;
}

namespace {

TGrepStartFilter FilterOf(const char* pattern, bool caseSensitive = true, bool utf = false,
                          bool skipsLfAfterCr = true) {
    const std::uint32_t options =
        (caseSensitive ? 0u : std::uint32_t(PCRE2_CASELESS | PCRE2_DOTALL)) | (utf ? PCRE2_UTF : 0u);
    TPcre2Code8 code;
    int errorCode = 0;
    EXPECT_TRUE(code.Compile(pattern, options, errorCode)) << pattern;
    return MakeGrepStartFilter(pattern, code, options, utf, skipsLfAfterCr);
}

} // namespace

TEST(GrepStartFilter, BytesThatCarryARunOn) {
    // "\N" under CR LF takes a lone CR but not the CR of a pair: no CR carries a
    // run on; an LF is no start of its own after a CR, so none does either.
    const TGrepStartFilter crlf = FilterOf("\\N+\\d");
    ASSERT_TRUE(crlf.RunLed);
    EXPECT_TRUE(crlf.RunBytes['a']);
    EXPECT_TRUE(crlf.RunBytes['1']);
    EXPECT_FALSE(crlf.RunBytes['\r']);
    EXPECT_FALSE(crlf.RunBytes['\n']);
    EXPECT_TRUE(crlf.RunBytes[0xE4]);
    // Under LF newlines a CR is an ordinary character and the LF ends a line.
    const TGrepStartFilter lf = FilterOf("(*LF)\\N+\\d", true, false, false);
    EXPECT_TRUE(lf.RunBytes['\r']);
    EXPECT_FALSE(lf.RunBytes['\n']);
    // Case-blind, and in UTF mode no byte beyond ASCII stands for a character.
    const TGrepStartFilter letters = FilterOf("[a-z]+1", false, true);
    EXPECT_TRUE(letters.RunBytes['K']);
    EXPECT_FALSE(letters.RunBytes['1']);
    EXPECT_FALSE(letters.RunBytes[0xE2]);
    // The dot takes every line end when case-blind (it then matches newlines too).
    const TGrepStartFilter dot = FilterOf(".+1", false, false, false);
    EXPECT_TRUE(dot.RunBytes['\r']);
    EXPECT_TRUE(dot.RunBytes['\n']);
    EXPECT_FALSE(FilterOf("\\w{2,5}1").RunLed);
}

TEST(GrepStartFilter, FirstBytesAsThePcre2MatcherSkipsToThem) {
    const TGrepStartFilter x = FilterOf("(*LF)x$");
    ASSERT_TRUE(x.HasFirstBytes);
    EXPECT_TRUE(x.FirstBytes['x']);
    EXPECT_FALSE(x.FirstBytes['\n']);
    const TGrepStartFilter k = FilterOf("k1", false);
    ASSERT_TRUE(k.HasFirstBytes);
    EXPECT_TRUE(k.FirstBytes['k']);
    EXPECT_TRUE(k.FirstBytes['K']);
    const TGrepStartFilter set = FilterOf("[xy]1|z");
    ASSERT_TRUE(set.HasFirstBytes);
    EXPECT_TRUE(set.FirstBytes['y']);
    EXPECT_TRUE(set.FirstBytes['z']);
    EXPECT_FALSE(set.FirstBytes['1']);
    // Anchored expressions and those that may begin anywhere get no filter.
    EXPECT_FALSE(FilterOf("^x").HasFirstBytes);
    EXPECT_FALSE(FilterOf("(?<=a)").HasFirstBytes);
    EXPECT_FALSE(FilterOf("(*NO_START_OPT)x").HasFirstBytes);
}

TEST(GrepStartFilter, WhatFollowsTheLeadingRun) {
    const struct {
        const char* Pattern;
        qint64 MinCount;
        const char* Follow; // empty: not matched on its own
    } cases[] = {
        {"\\N+\\d", 1, "\\d"},
        {"\\w{12,}?x", 12, "x"},
        {"[a-z]*+(?<=ab)1", 0, "(?<=ab)1"},
        {"(*LF)(?i)\\N+x", 1, "(*LF)(?i)x"},
        {"\\N+", 1, ""},
        {"a+(?R)?b", 1, ""},
        {"a+(b)\\g{-1}", 1, ""},
        {"a+(b)(?-1)", 1, ""},
        {"a+(?0)?b", 1, ""},
        // Groups by number or name stay the same without the leading run.
        {"a+(b)\\g{1}x", 1, "(b)\\g{1}x"},
        {"a+(?<n>b)(?&n)", 1, "(?<n>b)(?&n)"},
    };
    for (const auto& c : cases) {
        const TLeadingRun run = ReadLeadingRun(c.Pattern);
        EXPECT_EQ(run.MinCount, c.MinCount) << c.Pattern;
        EXPECT_EQ(run.Follow, QByteArray(c.Follow)) << c.Pattern;
    }
    const TGrepStartFilter digits = FilterOf("\\N+\\d");
    ASSERT_TRUE(digits.HasFollowBytes);
    EXPECT_TRUE(digits.FollowBytes['7']);
    EXPECT_FALSE(digits.FollowBytes['a']);
    // What may match nothing can begin anywhere.
    EXPECT_FALSE(FilterOf("\\N+\\d*").HasFollowBytes);
    EXPECT_FALSE(FilterOf("\\w+(?<=b\\r)").HasFollowBytes);
}
