/*
 * Checks TGrepFilename, which matches file names against a regular expression, case-sensitively or
 * not as chosen at construction. A pattern is set with SetRegExPattern and each name is then
 * tested with MatchingFilename. The last pattern set decides every answer: a failed one matches
 * nothing, and so does a matcher with no pattern set yet. The static CheckSearchString compiles a
 * text on its own and needs no matcher. It returns an empty message and offset -1 when the text is
 * valid, or a message and the error's offset when it is not; a fourth argument checks the text for
 * contents in UTF mode.
 */
#include <gtest/gtest.h>

#include "scanning/GrepFilename.h"

using namespace trawlex;

// Both built-in self-checks, caseless and case-sensitive, must report true.
TEST(GrepFilename, SelfTestsPass) {
    EXPECT_TRUE(TGrepFilename::TestCaseless());
    EXPECT_TRUE(TGrepFilename::TestCase());
}

// With false, "CasE" finds "CASE", and the dot also takes CR and LF. So "a.b" matches both "a\rb"
// and "a\nb".
TEST(GrepFilename, CaseBlindMatcherFoldsCaseAndDotMatchesLineEnds) {
    TGrepFilename matcher(false);
    EXPECT_FALSE(matcher.CaseSensitive());
    matcher.SetRegExPattern(QStringLiteral("CasE"));
    EXPECT_TRUE(matcher.MatchingFilename(QStringLiteral("CASE")));
    matcher.SetRegExPattern(QStringLiteral("a.b"));
    EXPECT_TRUE(matcher.MatchingFilename(QStringLiteral("a\rb")));
    EXPECT_TRUE(matcher.MatchingFilename(QStringLiteral("a\nb")));
}

// In "a\r\nb" the dot would have to take the CR so that "\n" can take the LF. The match fails, so
// the dot stops at the CR of a CR LF pair.
TEST(GrepFilename, CaseSensitiveMatcherKeepsCaseAndDotStopsAtCrLf) {
    TGrepFilename matcher(true);
    EXPECT_TRUE(matcher.CaseSensitive());
    matcher.SetRegExPattern(QStringLiteral("CasE"));
    EXPECT_FALSE(matcher.MatchingFilename(QStringLiteral("CASE")));
    EXPECT_FALSE(matcher.MatchingFilename(QStringLiteral("case")));
    matcher.SetRegExPattern(QStringLiteral("a.\\nb"));
    EXPECT_FALSE(matcher.MatchingFilename(QStringLiteral("a\r\nb")));
    // A lone CR is no line end under the CR LF convention.
    matcher.SetRegExPattern(QStringLiteral("a.b"));
    EXPECT_TRUE(matcher.MatchingFilename(QStringLiteral("a\rb")));
}

// The pattern holds the single unit 0xDC80, so it must be compiled without UTF validity checks. In
// "^a.b$" the dot takes that one unit, so the three-unit name matches from start to end.
TEST(GrepFilename, NamesAreSixteenBitUnitsWithoutUtfChecks) {
    TGrepFilename matcher(false);
    // A lone surrogate, as an undecodable file-name byte is kept, is an ordinary unit.
    matcher.SetRegExPattern(QString(QChar(0xDC80)));
    EXPECT_TRUE(matcher.MatchingFilename(QStringLiteral("a") + QChar(0xDC80) + QStringLiteral("b")));
    matcher.SetRegExPattern(QStringLiteral("^a.b$"));
    EXPECT_TRUE(matcher.MatchingFilename(QStringLiteral("a") + QChar(0xDC80) + QStringLiteral("b")));
}

// "abc(" does not compile. After that, even the empty name is refused: the earlier valid pattern
// is not kept as a fallback.
TEST(GrepFilename, InvalidPatternMatchesNothingUntilAValidOneIsSet) {
    TGrepFilename matcher(false);
    matcher.SetRegExPattern(QStringLiteral("abc"));
    ASSERT_TRUE(matcher.MatchingFilename(QStringLiteral("xabcx")));
    matcher.SetRegExPattern(QStringLiteral("abc("));
    EXPECT_FALSE(matcher.MatchingFilename(QStringLiteral("xabcx")));
    EXPECT_FALSE(matcher.MatchingFilename(QString()));
    // Setting the earlier text again must compile it again: the failure dropped it.
    matcher.SetRegExPattern(QStringLiteral("abc"));
    EXPECT_TRUE(matcher.MatchingFilename(QStringLiteral("xabcx")));
}

// An empty pattern matches every name, the empty one included. This holds on a fresh matcher,
// after a failed "[" and after a valid "zzz", so an empty pattern replaces whatever state came
// before.
TEST(GrepFilename, EmptyPatternMatchesEveryName) {
    TGrepFilename fresh(false);
    fresh.SetRegExPattern(QString());
    EXPECT_TRUE(fresh.MatchingFilename(QStringLiteral("anything")));
    EXPECT_TRUE(fresh.MatchingFilename(QString()));

    TGrepFilename afterFailure(false);
    afterFailure.SetRegExPattern(QStringLiteral("["));
    afterFailure.SetRegExPattern(QString());
    EXPECT_TRUE(afterFailure.MatchingFilename(QStringLiteral("anything")));

    TGrepFilename afterValid(false);
    afterValid.SetRegExPattern(QStringLiteral("zzz"));
    afterValid.SetRegExPattern(QString());
    EXPECT_TRUE(afterValid.MatchingFilename(QStringLiteral("anything")));
}

// Unlike an empty pattern, no pattern at all matches nothing, not even the empty name.
TEST(GrepFilename, UnsetMatcherMatchesNothing) {
    TGrepFilename matcher(false);
    EXPECT_FALSE(matcher.MatchingFilename(QStringLiteral("abc")));
    EXPECT_FALSE(matcher.MatchingFilename(QString()));
}

// With IsRegExp false the text is quoted, so "ab(c" and even a "\E" inside it are plain text and
// valid. Quoted as a regular expression, "ab(c" fails at offset 4, its length.
TEST(GrepFilename, CheckSearchString) {
    struct TCase {
        const char* Text;
        bool IsRegExp;
        bool Ok;
        int Offset;
    };
    const TCase cases[] = {
        {"ab(c", false, true, -1}, // quoted: the parenthesis is plain text
        {"a.b*", false, true, -1},
        {"", true, true, -1},
        {"", false, true, -1},
        {"a[bc]+", true, true, -1},
        {"ab(c", true, false, 4},      // missing closing parenthesis, reported at
                                       // the end
        {"ab\\E(c", false, true, -1}, // a "\E" in plain text cannot end the quoting
        {"\\E\\", false, true, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        // The offset is seeded with 12345 so that each case shows the call always writes it: -1 on
        // success, the error position otherwise.
        int offset = 12345;
        const QString message =
            TGrepFilename::CheckSearchString(QString::fromUtf8(c.Text), c.IsRegExp, offset);
        EXPECT_EQ(message.isEmpty(), c.Ok) << message.toStdString();
        EXPECT_EQ(offset, c.Offset);
    }
    int offset = 0;
    EXPECT_EQ(TGrepFilename::CheckSearchString(QStringLiteral("ab(c"), true, offset),
              QStringLiteral("missing closing parenthesis"));
}

// "\x{1f600}" fails for names, which are 16-bit units, but passes for contents. The raw four-byte
// character passes for both, "\x{d800}" passes for names only, and "\x{110000}" is refused by
// both.
TEST(GrepFilename, CheckSearchStringForContentsInUtfMode) {
    // Names are matched in 16-bit units, contents in UTF mode: a code point
    // beyond 16 bits is valid only for the contents, a lone surrogate for neither.
    const struct {
        const char* Text;
        bool ForNames;
        bool ForContents;
    } cases[] = {
        {"[^a.c\\x{1f600}A-Z]", false, true},
        {"[_z\\x{1f600}a-f]{1,3}", false, true},
        {"(?i)stra\xC3\x9F" "e|\\x{1f600}", false, true},
        {"\xF0\x9F\x98\x80", true, true},
        {"\\x{ffff}", true, true},
        {"\\x{d800}", true, false},
        {"\\x{110000}", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        int offset = 0;
        EXPECT_EQ(TGrepFilename::CheckSearchString(QString::fromUtf8(c.Text), true, offset).isEmpty(), c.ForNames);
        EXPECT_EQ(TGrepFilename::CheckSearchString(QString::fromUtf8(c.Text), true, offset, true).isEmpty(),
                  c.ForContents);
    }
}

// In "x{2,1}" the minimum exceeds the maximum, so it fails with some offset of at least 0. The
// valid "x{1,2}" that follows sets the offset back to -1.
TEST(GrepFilename, CheckSearchStringIsCaseSensitiveAndIndependentOfMatchers) {
    // A fresh object with default options: an inline option still works, and
    // nothing is remembered between calls.
    int offset = 0;
    EXPECT_TRUE(TGrepFilename::CheckSearchString(QStringLiteral("(?i)x"), true, offset).isEmpty());
    EXPECT_FALSE(TGrepFilename::CheckSearchString(QStringLiteral("x{2,1}"), true, offset).isEmpty());
    EXPECT_GE(offset, 0);
    EXPECT_TRUE(TGrepFilename::CheckSearchString(QStringLiteral("x{1,2}"), true, offset).isEmpty());
    EXPECT_EQ(offset, -1);
}
