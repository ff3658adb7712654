#include <gtest/gtest.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <vector>

#include "scanning/GrepPatternTraits.h"
#include "scanning/GrepRepeats.h"
#include "tests/scanning/GrepReference.h"

using namespace trawlex;

namespace {

// Whether the expression matches somewhere in Text (the standard matcher; the
// texts are short).
bool Finds(const QByteArray& pattern, const QByteArray& text, bool utf) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.constData()), PCRE2_SIZE(pattern.size()),
                      utf ? PCRE2_UTF : 0u, &error, &offset, nullptr);
    EXPECT_NE(code, nullptr) << pattern.constData();
    if (!code)
        return false;
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.constData()), PCRE2_SIZE(text.size()),
                               0, 0, data, nullptr);
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    return rc >= 0;
}

} // namespace

TEST(GrepRepeats, UnboundedRepeatsOfOneCharacter) {
    struct TCase {
        const char* Pattern;
        const char* Expected;
        bool Utf;
    };
    const TCase cases[] = {
        {"\\N+\\d", "\\N\\N*\\d", false},
        {"[a-z]+ing", "[a-z][a-z]*ing", false},
        {"a+?b++c", "aa*?bb*+c", false},
        {"x{3,}y{0,}z{1,}", "x{3}x*y{0}y*zz*", false},
        {"x{3,}?y{2,}+", "x{3}x*?y{2}y*+", false},
        // Bounded and fixed counts, groups, and repeats of nothing stay.
        {"x{2,5}y{4}(ab)+(?:c|d)+", "x{2,5}y{4}(ab)+(?:c|d)+", false},
        {"a*b?c*+", "a*b?c*+", false},
        // Classes with a bracket, a POSIX name and an escaped bracket inside.
        {"[]a]+[^]b]+[[:alpha:]x]+[\\]]+", "[]a][]a]*[^]b][^]b]*[[:alpha:]x][[:alpha:]x]*[\\]][\\]]*", false},
        // Escapes: types, properties, code points, controls, literal punctuation.
        {"\\p{Lu}+\\pL+\\x{e4}+\\x41+\\cA+\\.+",
         "\\p{Lu}\\p{Lu}*\\pL\\pL*\\x{e4}\\x{e4}*\\x41\\x41*\\cA\\cA*\\.\\.*", false},
        // A brace that is no quantifier is a literal.
        {"a{,3}b{x}+", "a{,3}b{x}}*", false},
        // Only the last character of a word repeats; a character of several bytes whole in UTF mode.
        {"ab+", "abb*", false},
        {"\xC3\xA4+", "\xC3\xA4\xC3\xA4*", true},
        {"\xC3\xA4+", "\xC3\xA4\xA4*", false},
        // A character that is no letter or digit stands for itself after a backslash.
        {"\\\x88+\\-+", "\\\x88\\\x88*\\-\\-*", false},
        {"\\\xC3\xA4+", "\\\xC3\xA4\\\xC3\xA4*", true},
        // Assertions and groups are not repeated items.
        {"(?:a)+\\b+", "(?:a)+\\b+", false},
        {"(?i)k+", "(?i)kk*", false},
        {"(?#note)+", "(?#note)+", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CountFreeRepeats(c.Pattern, c.Utf), QByteArray(c.Expected)) << c.Pattern;
}

TEST(GrepRepeats, WhatIsNotReadIsRefused) {
    for (const char* pattern :
         {"(a)\\1+", "(?<n>a)\\k<n>+", "\\g{1}", "\\Qa+\\E+", "(?x) a +", "(?i:(?x)a +)", "(?C1)a+",
          "(*MARK:m)a+", "[a-", "\\N{U+41}+", "\\", "(?P=n)"})
        EXPECT_TRUE(CountFreeRepeats(pattern, false).isEmpty()) << pattern;
}

TEST(GrepRepeats, RewrittenExpressionsMatchTheSameTexts) {
    const std::vector<const char*> patterns = {
        "\\N+\\d", "a+?b++c",     "x{2,}y",          "[a-c]{3,}?d", "(?:ab|c+)+e",
        "^\\s+$",  "[^x]+x{2,}+", "\\w+@\\w+\\.com", "(?i)k+s{2,}", "\\\xC3\xA4+\\d",
    };
    const std::vector<QByteArray> texts = {
        "",
        "1",
        "a1",
        "\r\n5",
        "abbbc",
        "bc",
        "ac",
        "xxy",
        "xy",
        "aaad",
        "abcd",
        "abce",
        "ccce",
        " \t ",
        "  x ",
        "yxxx",
        "yx",
        "me@host.com",
        "@host.com",
        "KKSS",
        "kss",
        "ks",
        "\xE2\x84\xAA"
        "ss",
        "\xC3\xA4\xC3\xA4"
        "1",
    };
    for (const char* pattern : patterns) {
        const QByteArray rewritten = CountFreeRepeats(pattern, true);
        ASSERT_FALSE(rewritten.isEmpty()) << pattern;
        for (const QByteArray& text : texts)
            EXPECT_EQ(Finds(rewritten, text, true), Finds(pattern, text, true))
                << pattern << " on " << text.constData();
    }
}

TEST(GrepRepeats, PossessiveRunsOfOneCharacterBecomeLookAheads) {
    struct TCase {
        const char* Pattern;
        const char* Expected;
        bool Utf;
    };
    const TCase cases[] = {
        {"\\N++\\d", "(?:\\N+(?!\\N))\\d", false},
        {"a*+b?+", "(?:a*(?!a))(?:b|(?!b))", false},
        {"[ab]{3,}+\\w{2,5}+\\s{0,1}+", "(?:[ab]{3,}(?![ab]))(?:\\w{5}|\\w{2,4}(?!\\w))(?:\\s|(?!\\s))",
         false},
        {"x{4}+y{2,3}+", "(?:x{4})(?:y{3}|y{2}(?!y))", false},
        // Atomic groups of one repeated character, greedy, possessive or not repeated.
        {"(?>\\w+)(?>\\p{L}*+)(?>.{2,})(?>x)", "(?:\\w+(?!\\w))(?:\\p{L}*(?!\\p{L}))(?:.{2,}(?!.))(?:x)",
         false},
        // Punctuation is escaped so that no count after it changes how it reads; "\x" is a zero.
        {"{++}*+\\x++", "(?:\\{+(?!\\{))(?:\\}*(?!\\}))(?:\\x{0}+(?!\\x{0}))", false},
        // A character of several bytes whole in UTF mode, only its last byte otherwise.
        {"\xC3\xA4++", "(?:\xC3\xA4+(?!\xC3\xA4))", true},
        {"\xC3\xA4++", "\xC3(?:\xA4+(?!\xA4))", false},
        // Greedy and lazy repeats and items of several characters stay; a capturing group keeps
        // its capture.
        {"a+b*?(ab)*+\\R++\\X?+", "a+b*?(?:(ab)*(?!ab))\\R++\\X?+", false},
        {"(?>a+b)(?>\\R+)(?>a+?)", "(?:(?:a+(?!a))b)(?>\\R+)(?>a+?)", false},
        {"(?#x)++", "(?#x)++", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(WithoutPossessiveRuns(c.Pattern, c.Utf), QByteArray(c.Expected)) << c.Pattern;
    for (const char* pattern : {"(a)\\1++", "\\Qa\\E++", "(?x)a ++", "(*PRUNE)a++", "[a-"})
        EXPECT_TRUE(WithoutPossessiveRuns(pattern, false).isEmpty()) << pattern;
}

TEST(GrepRepeats, GroupsThatMatchOneWayBecomeLookAheads) {
    struct TCase {
        const char* Pattern;
        const char* Expected;
    };
    const TCase cases[] = {
        // A possessive repeat of a fixed sequence; one item is unwrapped.
        {"(?:ab)++", "(?:(?:ab)+(?!(?:ab)))"},
        {"(?:\\N)++\\d", "(?:\\N+(?!\\N))\\d"},
        {"(?>a[bc]{2})?+(?:a\\d)*+", "(?:(?:a[bc]{2})|(?!(?:a[bc]{2})))(?:(?:a\\d)*(?!(?:a\\d)))"},
        {"(?:ab){2,4}+(?:x{2}.)++", "(?:(?:ab){4}|(?:ab){2,3}(?!(?:ab)))(?:(?:x{2}.)+(?!(?:x{2}.)))"},
        {"(?:{)++", "(?:\\{+(?!\\{))"},
        // Atomic groups: the first alternative that matches wins, as the standard matcher
        // reads them; a final run is taken whole. Where an earlier alternative is never
        // shorter than a later one that may begin alike, the first is also the longest, and
        // the others check only what decides whether one that outmatches them matches.
        {"(?>ab|a)\\N+", "(?:ab|(?!ab)a)\\N+"},
        {"(?>a|ab)c", "(?:a|(?!a)ab)c"},
        {"(?>ab|a+)c", "(?:ab|(?!ab)(?:a+(?!a)))c"},
        {"(?>a+b|c)", "(?:(?:a+(?!a))b|c)"},
        {"(?>a\\w+|ab)", "(?:a(?:\\w+(?!\\w))|(?!a\\w)ab)"},
        {"(?>\\N+|x)\\d", "(?:(?:\\N+(?!\\N))|(?!\\N)x)\\d"},
        {"(?>a{2,}|b|c)", "(?:(?:a{2,}(?!a))|b|c)"},
        {"(?>ab|a++b)", "(?:ab|(?!ab)(?:a+(?!a))b)"},
        {"(?>ab|\\w+)", "(?:ab|(?!ab)(?:\\w+(?!\\w)))"},
        {"(?>ab)(?>a|b)+(?>x)(?>a++b)", "(?:ab)(?:a|b)+(?:x)(?:(?:a+(?!a))b)"},
        // Marks nothing reads are left out (an empty group keeps what stands around
        // them apart), whatever their names hold; a failure never holds.
        {"(*MARK:m)a(*:n_1)b(*F)|c(*FAIL)", "(?:)a(?:)b(?!)|c(?!)"},
        {"(*FAIL:x)|a", "(?!)|a"},
        {"(*:a-b)a(*MARK:x y)\\x(*:m)41", "(?:)a(?:)\\x(?:)41"},
        {"(*:a#b\\Q(\\E)(*F:[)a", "(?:)(?!)a"},
        // A possessive repeat from at most one repetition takes the first alternative that
        // matches each time, and ends where none does; a final run is taken whole.
        {"(?:ab|a)++", "(?:(?:ab|(?!ab)a)+(?!ab|a))"},
        {"(?:a|b)*+", "(?:(?:a|b)*(?!a|b))"},
        {"(?>ab|a)++", "(?:(?:ab|(?!ab)a)+(?!ab|a))"},
        {"(?:ab+|a){0,3}+", "(?:(?:a(?:b+(?!b))|(?!ab)a){3}|(?:a(?:b+(?!b))|(?!ab)a){0,2}(?!ab|a))"},
        {"(?:a|b\\d{2,}|c)?+", "(?:(?:a|b(?:\\d{2,}(?!\\d))|c)|(?!a|b\\d{2}|c))"},
        // A run before the end is taken whole where what follows never matches what it takes;
        // a greedy one that may give back, followed by fixed items, is kept to its longest match.
        {"(?:a+b)++", "(?:(?:(?:a+(?!a))b)+(?!(?:a+(?!a))b))"},
        {"(?:\\w+\\s)++x", "(?:(?:(?:\\w+(?!\\w))\\s)+(?!(?:\\w+(?!\\w))\\s))x"},
        {"(?>a+b+c|d)", "(?:(?:a+(?!a))(?:b+(?!b))c|d)"},
        {"(?>[^\\]b]+[]b])", "(?:(?:[^\\]b]+(?![^\\]b]))[]b])"},
        {"(?>\\w+b)\\d", "(?:\\w+b(?!(?<=\\w)\\w*b))\\d"},
        {"(?>a\\N+b)c", "(?:a\\N+b(?!(?<=\\N)\\N*b))c"},
        {"(?>\\w+ab)", "(?:\\w+ab(?!(?<=\\wa)b)(?!(?<=\\w{2})\\w*ab))"},
        {"(?>\\w*-\\d)", "(?:(?:\\w*(?!\\w))\\-\\d)"},
        // Only the look-arounds for longer matches that could be: "-" is no word character.
        {"(?>\\w*\\d-)", "(?:\\w*\\d\\-(?!(?<=\\w\\d)\\-))"},
        {"(?:\\w+b)++", "(?:(?:\\w+b(?!(?<=\\w)\\w*b))+(?!\\w+b))"},
        // A capturing group keeps its capture, once.
        {"(ab|a)++", "(?:(ab|(?!ab)a)+(?!ab|a))"},
        {"(a)?+(ab)*+(\\d+\\s)++(b){2}+",
         "(?:(a)|(?!a))(?:(ab)*(?!ab))(?:((?:\\d+(?!\\d))\\s)+(?!(?:\\d+(?!\\d))\\s))(?:(b){2})"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(WithoutPossessiveRuns(c.Pattern, false), QByteArray(c.Expected)) << c.Pattern;
    // Groups that may match several ways, or whose runs give back, and verbs that change the answer.
    const TCase kept[] = {
        // Where none may repeat, the end of the repeat would walk a whole run from every start.
        {"(?:\\w+\\s)*+x", "(?:\\w+\\s)*+x"},
        // Two runs that may give back, a bounded one, one before a run.
        {"(?>\\w+b\\w+b)", "(?>\\w+b\\w+b)"},
        {"(?>\\w{2,5}b)", "(?>\\w{2,5}b)"},
        {"(?>\\w+\\d+)", "(?>\\w+\\d+)"},
        // After a repeat, a group repeated possessively from none up to a bound (PCRE2 makes the
        // repeat possessive as if the group had to match).
        {"\\w+(?:\\s)?+b", "\\w+(?:\\s)?+b"},
        {"(?:\\w+)(?:\\s|-){0,2}+b", "(?:\\w+)(?:\\s|-){0,2}+b"},
        // A capturing group written twice, or not repeated possessively.
        {"(ab|a){0,3}+(ab){1,2}+(ab|a)+", "(ab|a){0,3}+(ab){1,2}+(ab|a)+"},
        // From two repetitions on, a later one that fails sends the one before to its next alternative.
        {"(?:ab|a){2,}+", "(?:ab|a){2,}+"},
        {"(?:ab|)++", "(?:ab|)++"},
        {"(?:ab|a+?)++", "(?:ab|a+?)++"},
        {"(?>\\w+b|c)", "(?>\\w+b|c)"},
        {"(?>a+?|c)", "(?>a+?|c)"},
        {"(?>(?:a)|b)", "(?>(?:a)|b)"},
        {"(?>(?i)a|b)", "(?>(?i)a|b)"},
        {"(?>a\\b|b)", "(?>a\\b|b)"},
        {"(?:)++", "(?:)++"},
        // An alternative that may match nothing wins before any later one.
        {"(?>a{2,}|b?|c)", "(?>a{2,}|b?|c)"},
        {"(?>b?|a)c", "(?>b?|a)c"},
    };
    for (const TCase& c : kept)
        EXPECT_EQ(WithoutPossessiveRuns(c.Pattern, false), QByteArray(c.Expected)) << c.Pattern;
    for (const char* pattern : {"(*SKIP:m)(*MARK:m)a", "(*:m)a(*SKIP:m)", "(*ACCEPT)a", "(*COMMIT)a",
                                "(*:a\nb)a", "(*MARK:m)+a", "(*THEN:m)a"})
        EXPECT_TRUE(WithoutPossessiveRuns(pattern, false).isEmpty()) << pattern;
}

TEST(GrepRepeats, QuotedTextBecomesEscapedCharacters) {
    struct TCase {
        const char* Pattern;
        const char* Expected;
        bool Utf;
    };
    const TCase cases[] = {
        {"\\Qa+\\E+", "\\x{61}\\x{2b}+", false},
        {"x\\Q(\\E\\E", "x\\x{28}", false},
        {"\\Qopen to the end",
         "\\x{6f}\\x{70}\\x{65}\\x{6e}\\x{20}\\x{74}\\x{6f}\\x{20}\\x{74}\\x{68}\\x{65}\\x{20}"
         "\\x{65}\\x{6e}\\x{64}",
         false},
        {"\\Q\xC3\xA4\\E", "\xC3\xA4", true},
        {"\\Q\xC3\xA4\\E", "\\x{c3}\\x{a4}", false},
        // In a class, and where a "]" right after the opening is a member.
        {"[\\Q]\\E]", "[\\x{5d}]", false},
        {"[\\Q\\E]]", "[]]", false},
        {"[^\\Q-\\E[:alpha:]\\Qx\\E]", "[^\\x{2d}[:alpha:]\\x{78}]", false},
        // Escaped backslashes, comments and text without quotes stay.
        {"\\\\Q\\\\E", "\\\\Q\\\\E", false},
        {"(?#\\Q)a", "(?#\\Q)a", false},
        {"a+[\\]]", "a+[\\]]", false},
        // A verb's name and a callout's text are taken as they stand.
        {"(*MARK:\\Q)a", "(*MARK:\\Q)a", false},
        {"(?C'\\Q')a", "(?C'\\Q')a", false},
        // A "]" after "\\E" or "\\Q\\E" at a class's opening is a member.
        {"[^\\E]\\Q]\\E]", "[^]\\x{5d}]", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(UnquoteText(c.Pattern, c.Utf), QByteArray(c.Expected)) << c.Pattern;
}

TEST(GrepRepeats, RewrittenRunsAndQuotesMatchTheSameTexts) {
    const std::vector<const char*> patterns = {
        "\\N++\\d",
        "a*+a",
        "a?+ab",
        "[ab]{2,4}+b",
        "[ab]{2,4}+c",
        "x\\w{3}+y",
        "(?>\\w+)\\d",
        "(?>[ab]*)(?<=b)c",
        "(?>a+)ab",
        "(?>a{2,3})a",
        "(?i)k++s",
        "\\x{e4}++\\d",
        "\\s++$",
        "(?m)\\N++$\\s",
        "x(?:-++y)?z",
        "\\Qa+\\E++b",
        "[\\Q]-\\E]++x",
        "\\Q\xC3\xA4\\E++1",
        "(?>.+)",
        "[^x]{1,}+x",
        "(?:ab)++b",
        "(?:ab)++a",
        "x(?:a\\w)*+y",
        "(?:a\\w){1,2}+\\d",
        "(?>ab|a)b",
        "(?>a|ab)b",
        "(?>\\w+|a)\\d",
        "(?>a|\\w+)\\d",
        "(?>a{2,}|a)1",
        "(?i)(?>K|ks)s",
        "(?>b|ab|a\\d+)\\d",
        "(?>\\x{e4}|.)\\d",
        "(*MARK:m)a++b|(*:n)x(*F)|c",
        "(*:a-b)a++b|(*MARK:x y)\\x(*:m)41",
        "(?:ab|a)++b",
        "(?:ab|a)++\\d",
        "(?:a|ab)*+b",
        "x(?:ab|a)?+b",
        "(?:ab|a){1,2}+b",
        "(?:ab|a){0,1}+a",
        "(?>ab|a)++b",
        "(?:ab+|a)++b",
        "(?:a|b\\d+)++c",
        "(?:b|a\\d{2,})*+\\d",
        "(?i)(?:k|ks)++s",
        "(?>a|ab)c(?:x)?+",
        "(?>a|ab)c(?>b|ab+)++c",
        "(?:\\x{e4}|.)++1",
        "(?>\\w+b)\\d",
        "(?>a\\N+b)c",
        "(?>\\w+ab)c",
        "(?>.+ab)",
        "(?>\\w*\\d\\d)x",
        "(?>[^b]+b)b",
        "(?>a+b+c|d)\\d",
        "(?i)(?>\\w+K)s",
        "(?>\\x{e4}+\\w)1",
        "(?:a+b)++\\d",
        "(?:\\w+b)++c",
        "(?:\\w+\\s)++x",
        "(?:a+b|b)++c",
        "(?>a+b|c)\\d(?:x)?+",
        "(ab|a)++b",
        "(a+b)++\\d",
        "x(ab|a)?+b",
        "(\\w+\\s)++x",
    };
    const std::vector<QByteArray> texts = {
        "",
        "1",
        "a1",
        "ab12",
        "\r\n5",
        "aab",
        "ab",
        "abbbb",
        "abab",
        "ababc",
        "abbc",
        "bc",
        "xabcy",
        "xab_y",
        "xabcdy",
        "ac",
        "aaa",
        "aaaa",
        "KKKs",
        "k\xE2\x84\xAAS",
        "\xC3\xA4\xC3\xA4"
        "1",
        "  \r\n",
        " x \r\n ",
        "x--z",
        "x--yz",
        "xz",
        "a+a+b",
        "a+b",
        "]-]x",
        "]]",
        "xx",
        "ax",
        "\r\n",
        "\xC3\xA4"
        "1",
        "abab",
        "ababa",
        "ababb",
        "xa1a2y",
        "xa1ay",
        "a1a2a3",
        "abb",
        "aab",
        "a1",
        "b1",
        "ac",
        "bc",
        "aa1",
        "kss",
        "\xE2\x84\xAA"
        "s",
        "aaab1",
        "a+bb2",
        "x\xC3\xA4"
        "5",
        "c",
        "ababb",
        "aabab",
        "abaab",
        "abc",
        "ac",
        "abcbbc",
        "abcabbbc",
        "abcabc",
        "ab12c",
        "aab1c",
        "a12b1",
        "b1a123",
        "kKsS",
        "k\xE2\x84\xAAs",
        "\xC3\xA4x1",
        QByteArray("\x00" "41", 3),
        "A",
        "ab1",
        "abab1",
        "xb1b2",
        "xb1bc",
        "xbab1",
        "aabbc",
        "aab+b",
        "xabc",
        "xabab",
        "xababc",
        "a1b2c",
        "a12x",
        "a123x",
        "1234x",
        "bbb",
        "cab",
        "aabb",
        "aabbc1",
        "d1",
        "xkK\xE2\x84\xAA"
        "s",
        "\xC3\xA4\xC3\xA4"
        "a1",
        "\xC3\xA4\xC3\xA4"
        "1",
        "ab cd x",
        "ab cdx",
        "ab cd  x",
        "abbbc\r\n",
        "ab\r\nab1",
    };
    for (const char* pattern : patterns) {
        const QByteArray unquoted = UnquoteText(pattern, true);
        ASSERT_FALSE(unquoted.isEmpty()) << pattern;
        const QByteArray rewritten = WithoutPossessiveRuns(unquoted, true);
        ASSERT_FALSE(rewritten.isEmpty()) << pattern;
        EXPECT_FALSE(KeepsOneInnerMatch(rewritten)) << rewritten.constData();
        // As the content search answers: an atomic group takes its first inner match.
        for (const QByteArray& text : texts)
            EXPECT_EQ(grepreference::WholeTextMatch(rewritten, text, true, true),
                      grepreference::WholeTextMatch(pattern, text, true, true))
                << pattern << " as " << rewritten.constData() << " on " << text.constData();
    }
}
