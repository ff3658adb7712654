#include <gtest/gtest.h>

#include "common/Printers.h"
#include "core/StringList.h"
#include "scanning/PathMatchSpec.h"

using namespace trawlex;

namespace {

struct TMaskCase {
    const char16_t* Text;
    const char16_t* Mask;
    bool Matches;
};

void PrintTo(const TMaskCase& c, std::ostream* os) {
    *os << '"' << QString::fromUtf16(c.Text).toStdString() << "\" ~ \""
        << QString::fromUtf16(c.Mask).toStdString() << '"';
}

class PathMatchSpecCorners : public testing::TestWithParam<TMaskCase> {};

TEST_P(PathMatchSpecCorners, MatchesAsDocumented) {
    const TMaskCase& c = GetParam();
    EXPECT_EQ(PathMatchSpec(QStringView(c.Text), QStringView(c.Mask)), c.Matches);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PathMatchSpecCorners,
    testing::Values(
        // Plain characters, letter case ignored.
        TMaskCase{u"readme.txt", u"readme.txt", true}, TMaskCase{u"README.TXT", u"readme.txt", true},
        TMaskCase{u"readme.txt", u"readme.tx", false}, TMaskCase{u"readme.tx", u"readme.txt", false},
        TMaskCase{u"Ärger.TXT", u"ärger.txt", true}, TMaskCase{u"ΣΊΣΥΦΟΣ", u"σίσυφος", true},
        TMaskCase{u"a\U00010400b", u"a\U00010428b", true}, // Deseret capital and small letter
        // "*": any run, none included, across delimiters.
        TMaskCase{u"report.pdf", u"*", true}, TMaskCase{u"", u"*", true}, TMaskCase{u"x", u"**", true},
        TMaskCase{u"", u"**", true}, TMaskCase{u"a.b.txt", u"*.txt", true},
        TMaskCase{u"txt", u"*.txt", false}, TMaskCase{u"/data/sub/", u"*/sub/*", true},
        TMaskCase{u"/data/sub/", u"*sub", false}, TMaskCase{u"abcabd", u"*abd", true},
        TMaskCase{u"aaaaaaaaab", u"*a*a*a*b", true}, TMaskCase{u"aaaaaaaaaa", u"*a*a*a*b", false},
        TMaskCase{u"mississippi", u"m*iss*ppi", true},
        // "?": exactly one character, also at the end; a surrogate pair is one character.
        TMaskCase{u"ab", u"a?", true}, TMaskCase{u"a", u"a?", false}, TMaskCase{u"abc", u"a?", false},
        TMaskCase{u"", u"?", false}, TMaskCase{u"a\U0001F600", u"a?", true},
        TMaskCase{u"a\U0001F600b", u"a?b", true}, TMaskCase{u"a*b", u"a?b", true},
        // "*.*" at the end stands for "*"; other dots are plain characters.
        TMaskCase{u"readme", u"*.*", true}, TMaskCase{u"", u"*.*", true}, TMaskCase{u"abc", u"a*.*", true},
        TMaskCase{u"readme", u"readme.*", false}, TMaskCase{u"readme.", u"readme.*", true},
        TMaskCase{u"readme", u"*.", false}, TMaskCase{u"readme.", u"*.", true},
        TMaskCase{u".txt", u".*", true}, TMaskCase{u"", u".*", false}, TMaskCase{u"a.b", u"*.*.*", true},
        // Leading blanks of the mask are ignored; other blanks count.
        TMaskCase{u"name", u"  name", true}, TMaskCase{u"name", u"name ", false},
        TMaskCase{u"my file", u"*y f*", true}, TMaskCase{u" name", u" name", false},
        TMaskCase{u"", u"   ", true},
        // The empty mask matches only the empty text.
        TMaskCase{u"", u"", true}, TMaskCase{u"a", u"", false},
        // One pattern per mask: ";" and brackets are plain characters.
        TMaskCase{u"a.txt", u"*.doc;*.txt", false}, TMaskCase{u"x;y", u"x;y", true},
        TMaskCase{u"[a]", u"[a]", true}, TMaskCase{u"a", u"[a]", false}));

TEST(MatchesAnySpec, TriesEveryMaskAndNeverMatchesAnEmptyList) {
    TStringList masks;
    EXPECT_FALSE(MatchesAnySpec(u"a.txt", masks));
    EXPECT_FALSE(MatchesAnySpec(u"", masks));
    masks.SetCommaText(QStringLiteral(".doc,.TXT"));
    EXPECT_TRUE(MatchesAnySpec(u".txt", masks));
    EXPECT_FALSE(MatchesAnySpec(u".pdf", masks));
    masks.Add(QString());
    EXPECT_TRUE(MatchesAnySpec(u"", masks));
}

} // namespace
