// Look-aheads that end an expression, matched as ordinary text.

#include <gtest/gtest.h>

#include "scanning/GrepLookahead.h"

using namespace trawlex;

// TakeFinalLookaheads turns a positive look-ahead that ends the expression or a branch into a
// "(?:" group, so its text becomes part of the match. "a(?=b(?=c))" changes both levels. In
// "a(?=b)(?=c)" only the last one is changed, because the first is followed by something.
// Quantified, negative, look-behind and atomic contexts are left as they are. Text with extended
// syntax, recursion, calls, callouts, conditions, verbs or unbalanced parentheses is returned
// unchanged.
TEST(GrepLookahead, FinalLookaheadsBecomeGroups) {
    const struct {
        const char* In;
        const char* Out;
    } cases[] = {
        {"\\N+(?=\\d)", "\\N+(?:\\d)"},
        {"a(?=b)|c(?=d)", "a(?:b)|c(?:d)"},
        {"(?:x|a(?=b))", "(?:x|a(?:b))"},
        {"(a(?=b)|c)", "(a(?:b)|c)"},
        {"(?<n>a(?=(b)))", "(?<n>a(?:(b)))"},
        {"(?i:a(?=b))", "(?i:a(?:b))"},
        {"(*UTF)a(?=b)", "(*UTF)a(?:b)"},
        {"a(?=b(?=c))", "a(?:b(?:c))"},
        {"[(?=]a(?=\\))", "[(?=]a(?:\\))"},
        {"\\Q(?=\\Ea(?=b)", "\\Q(?=\\Ea(?:b)"},
        {"(?#(?=)a(?=b)", "(?#(?=)a(?:b)"},
        {"(?m)a(?=b$)", "(?m)a(?:b$)"},
        // Something follows, or the look-ahead may repeat or is not positive.
        {"a(?=b)c", "a(?=b)c"},
        {"a(?=b)(?=c)", "a(?=b)(?:c)"},
        {"(a(?=b))+", "(a(?=b))+"},
        {"(a(?=b)){2}", "(a(?=b)){2}"},
        {"a(?=b)?", "a(?=b)?"},
        {"a(?!b)", "a(?!b)"},
        {"(?!a(?=b))", "(?!a(?=b))"},
        {"(?<=a(?=b))", "(?<=a(?=b))"},
        {"a(?<*a(?=b))", "a(?<*a(?=b))"},
        {"(?>a(?=b))", "(?>a(?=b))"},
        {"a(?=b)$", "a(?=b)$"},
        // Read as it is: extended syntax, recursion, calls, callouts, conditions, verbs.
        {"(?x)a(?=b) ", "(?x)a(?=b) "},
        {"(?x:a)(?=b)", "(?x:a)(?=b)"},
        {"a(?R)?(?=b)", "a(?R)?(?=b)"},
        {"(a)(?1)(?=b)", "(a)(?1)(?=b)"},
        {"(?<n>a)\\g<n>(?=b)", "(?<n>a)\\g<n>(?=b)"},
        {"(?<n>a)\\g'n'(?=b)", "(?<n>a)\\g'n'(?=b)"},
        {"a(?C1)(?=b)", "a(?C1)(?=b)"},
        {"(?(?=a)a|b)(?=c)", "(?(?=a)a|b)(?=c)"},
        {"a(*SKIP)(?=b)", "a(*SKIP)(?=b)"},
        {"a(?=\\Kb)", "a(?=\\Kb)"},
        {"a(?=b", "a(?=b"},
        {"a)(?=b)", "a)(?=b)"},
    };
    // Each result must equal the expected text byte for byte, or the input itself where nothing is
    // taken.
    for (const auto& c : cases)
        EXPECT_EQ(TakeFinalLookaheads(c.In), QByteArray(c.Out)) << c.In;
}
