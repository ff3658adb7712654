// Look-aheads of one character written as classes for the DFA matcher; what
// the search answers with them is checked against PCRE2 over the whole text
// in GrepStreamTest (LookaroundsOfOneCharacterAsClasses).

#include <gtest/gtest.h>

#include "scanning/GrepClassFolding.h"

using namespace trawlex;

TEST(GrepClassFolding, LookaheadsOfOneCharacter) {
    const struct {
        const char* In;
        const char* Out;
    } cases[] = {
        // A negative look-ahead before a class with a complement.
        {"\\N+(?!b)\\d", "\\N+[^\\Db]"},
        {"(?!\\d)\\w", "[^\\W\\d]"},
        {"(?!_)\\w+x", "[^\\W_]\\w*x"},
        {"(?!_)\\w+?x", "[^\\W_]\\w*?x"},
        {"(?!_)\\w++x", "[^\\W_]\\w*+x"},
        {"(?!\\h)\\s", "[^\\S\\h]"},
        {"(?![abc])\\S", "[^\\sabc]"},
        {"(?!x)[^\\r\\n]", "[^\\r\\nx]"},
        {"(?!])[^a]", "[^a\\]]"},
        {"(?!-)[^]a]", "[^]a\\-]"},
        {"(?!\\x{e4})\\w", "[^\\W\\x{e4}]"},
        {"(?!\\.)\\S", "[^\\s\\.]"},
        {"(?i)a(?!b)\\w", "(?i)a[^\\Wb]"},
        {"(*UTF)(?!b)\\d", "(*UTF)[^\\Db]"},
        // A positive look-ahead of a character every dot takes.
        {"(?=a)\\N+\\d", "a\\N*\\d"},
        {"(?=[0-9]).", "[0-9]"},
        {"x(?=\\d)\\N", "x\\d"},
        // Nothing can follow a run of what takes every character after it.
        {"\\N+(?!\\N)\\d", "(?!)"},
        {"(?:\\N+(?!\\N))\\d", "(?!)"},
        {"ab(?:\\N+(?!\\N))\\d+|c", "(?!)|c"},
        {"(?:a(?!b))\\d", "(?:a)[^\\Db]"},
        {"(*UTF)(?<n>a)(?i)(?!\\x41)\\d", "(*UTF)(?<n>a)(?i)[^\\D\\x41]"},
        {"(?'n'a)(?s-m:(?!\\d)\\w)", "(?'n'a)(?s-m:[^\\W\\d])"},
        {"(a)(?:.*(?!.)x)", "(a)(?!)"},
        {"(?:\\N{2,}(?!\\N))[0-9]y", "(?!)"},
        // Left alone: a quantifier that may take none, C without a complement,
        // X not one character, a line end either side may hold, look-behinds.
        {"(?!b)\\d*", "(?!b)\\d*"},
        {"(?!b)\\d{2}", "(?!b)\\d{2}"},
        {"(?!b)?\\d", "(?!b)?\\d"},
        {"(?!b)c", "(?!b)c"},
        {"(?!b)[a-c]", "(?!b)[a-c]"},
        {"(?!b)\\p{L}", "(?!b)\\p{L}"},
        {"(?!bc)\\d", "(?!bc)\\d"},
        {"(?![^b])\\d", "(?![^b])\\d"},
        {"(?!\\N)\\d+", "(?!)"},
        {"(?!\\N)\\s", "(?!\\N)\\s"},
        {"(?!\\N)\\r", "(?!\\N)\\r"},
        {"(?!\\N)\\x0a", "(?!\\N)\\x0a"},
        {"(?!.)\\D", "(?!.)\\D"},
        {"(?=\\r).", "(?=\\r)."},
        {"(?=\\s)\\N", "(?=\\s)\\N"},
        {"(?=a)\\N*", "(?=a)\\N*"},
        {"(?<!b)\\d", "(?<!b)\\d"},
        {"(?:\\N+(?!\\N))?\\d", "(?:\\N+(?!\\N))?\\d"},
        {"(?:\\N+(?!\\N))*\\d", "(?:\\N+(?!\\N))*\\d"},
        {"(\\N+(?!\\N))\\d", "(\\N+(?!\\N))\\d"},
        {"(?:a|\\N+(?!\\N))\\d", "(?:a|\\N+(?!\\N))\\d"},
        {"(?:a(?!b))+\\d", "(?:a(?!b))+\\d"},
        // Read as it is: extended syntax, quoting, comments, verbs, references.
        {"(?x)(?!b) \\d", "(?x)(?!b) \\d"},
        {"\\Q(?!b)\\E\\d(?!b)\\d", "\\Q(?!b)\\E\\d(?!b)\\d"},
        {"(?#c)(?!b)\\d", "(?#c)(?!b)\\d"},
        {"a(*SKIP)(?!b)\\d", "a(*SKIP)(?!b)\\d"},
        {"\\N{U+62}(?!b)\\d", "\\N{U+62}(?!b)\\d"},
        {"(a)\\1(?!b)\\d", "(a)\\1(?!b)\\d"},
        {"[(?!b)\\d]", "[(?!b)\\d]"},
        {"[\\c]](?!b)\\d", "[\\c]][^\\Db]"},
        {"[\\Qa]\\E](?!b)\\d", "[\\Qa]\\E](?!b)\\d"},
        {"(?C\"(?!b)\")\\d(?!b)\\d", "(?C\"(?!b)\")\\d(?!b)\\d"},
        {"(*:(?!b)\\d(?!b)\\d", "(*:(?!b)\\d(?!b)\\d"},
        {"(?!b)\\d)", "(?!b)\\d)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LookaroundsAsClasses(c.In), QByteArray(c.Out)) << c.In;
}
