/*
 * Matches file names and paths against one PCRE2 expression compiled for 16-bit code units, and
 * checks search strings for errors. The constructor fixes the compile options, SetRegExPattern
 * compiles a pattern and remembers its text so that repeating the same text does not compile
 * again, and MatchingFilename runs the compiled expression. CheckSearchString compiles into a
 * temporary object of its own and does not touch any matcher. The self-tests feed tables of rows
 * through one matcher via SetAndMatch, so consecutive rows with the same pattern reuse one
 * compilation.
 */
#include "scanning/GrepFilename.h"

#include <iterator>

#include "scanning/GrepPcre2.h"

namespace trawlex {

namespace {

// Case-blind matching also sets DOTALL, so "." matches line ends only in the case-blind mode; the
// case-sensitive matcher gets no options at all.
constexpr std::uint32_t CaseBlindOptions = PCRE2_CASELESS | PCRE2_DOTALL;

const TGrepSelfTestRow CaselessRows[] = {
    {u"CasE", u"xase", false},
    {u"CasE", u"Casx", false},
    {u"X", u"1234", false},
    {u"CasE", u"CasE", true},
    {u"CasE", u"CASE", true},
    {u"CasE", u"case", true},
    {u"CasE", u"cASe", true},
    {u"CasE", u"Case ", true},
    {u"CasE", u" Case", true},
    {u"\\?", u"Question ? Mark", true},
    {u"\\.", u"Full . Stop", true},
    {u"\\{\\}", u"Curly {} Brackets", true},
    {u"CasE$", u"Case ", false},
    {u"^CasE", u" Case", false},
    {u"^CasE$", u" Case ", false},
    {u"^CasE$", u"Case", true},
    {u"Testing 12.", u"Testing 123", true},
    {u".esting 123", u"Testing 123", true},
    {u".e.t.n. .2.", u"Testing 123", true},
    {u"...........", u"Testing 123", true},
    {u".", u"Testing 123", true},
    {u"123$", u"Testing 123", true},
    {u"^Test", u"Testing 123", true},
    {u"^T.3$", u"Testing 123", false},
    {u"T.4$", u"Testing 123", false},
    {u".*", u"Testing 123", true},
    {u"^T.*3$", u"Testing 123", true},
    {u"T.*3", u"Testing 123", true},
    {u"T.*4$", u"Testing 123", false},
    {u".*tin.*", u"Testing 123", true},
    {u"b+", u"aabbccdd", true},
    {u"e+", u"aabbccdd", false},
    {u"\\d", u"Testing 123", true},
    {u"\\d", u"Testing", false},
    {u"\\D", u"Testing 123", true},
    {u"\\D", u"123", false},
    {u"\\h", u"Testing 123", true},
    {u"\\h", u"Testing123", false},
    {u"\\H", u"Testing 123", true},
    {u"\\H", u" ", false},
    {u"\\s", u"Testing 123", true},
    {u"\\s", u"Testing123", false},
    {u"\\S", u"Testing 123", true},
    {u"\\S", u" ", false},
    {u"c{1}", u"aabbccdd", true},
    {u"c{2}", u"aabbccdd", true},
    {u"c{2}", u"aabcbcdd", false},
    {u"c{3}", u"aabbccdd", false},
    {u"[abc]", u"123456 ABCDEF", true},
    {u"[abx]", u"123456 ABCDEF", true},
    {u"[ghi]", u"123456 ABCDEF", false},
    {u"[789]", u"123456 ABCDEF", false},
    {u"ab[c]de", u"123456 ABCDEF", true},
    {u"[^def]", u"efdfefdfef", false},
    {u"[^def]", u"abcbabcbab", true},
    {u"[^345]", u"3545354355", false},
    {u"[^345]", u"676867658", true},
    {u"\u00F1", u"Campa\u00F1as sucias", true},
    {u"\u30C3\u30B7", u"\u30D5\u30A3\u30C3\u30B7\u30F3\u30B0", true},
    {u"xu\u00F4", u"Gia\u0301d\u00E2\u0300u xu\u00F4\u0301ng th\u00EAm", true},
};

// The same kinds of rows under case-sensitive options: "CasE" must no longer match "CASE", "case"
// or "cASe".
const TGrepSelfTestRow CaseRows[] = {
    {u"CasE", u"xase", false},  {u"CasE", u"Casx", false},  {u"X", u"1234", false},
    {u"case", u"case", true},   {u"CASE", u"CASE", true},   {u"CasE", u"CasE", true},
    {u"CasE", u"CASE", false},  {u"CasE", u"case", false},  {u"CasE", u"cASe", false},
    {u"CasE", u"Case ", false}, {u"CasE", u" Case", false},
};

} // namespace

TGrepFilename::TGrepFilename(bool aCaseSensitive)
    : FRegEx(std::make_unique<TPcre2Code16>(aCaseSensitive ? 0u : CaseBlindOptions)) {}

TGrepFilename::~TGrepFilename() = default;

void TGrepFilename::SetRegExPattern(const QString& aPattern) {
    // Both conditions are needed: a text that matches FPattern is skipped only if the object still
    // holds a compiled expression.
    if (FRegEx->IsCompiled() && FPattern == aPattern)
        return;
    int errorCode = 0;
    qsizetype errorOffset = -1;
    // Clearing FPattern on failure keeps the failed text from being taken as the last compiled
    // one.
    if (FRegEx->Compile(aPattern, errorCode, errorOffset))
        FPattern = aPattern;
    else
        FPattern.clear();
}

bool TGrepFilename::MatchingFilename(const QString& aFilename) const {
    return FRegEx->Match(aFilename) >= 0;
}

QString TGrepFilename::CheckSearchString(const QString& aSearchString, bool IsRegExp, int& Offset,
                                         bool aForContents) {
    // Names are checked with no options, and contents with UTF only; case options do not affect
    // whether a pattern compiles.
    TPcre2Code16 regEx(aForContents ? std::uint32_t(PCRE2_UTF) : 0u);
    // Plain text is quoted first, so an error offset refers to the quoted text rather than to what
    // the user typed.
    const QString text =
        IsRegExp ? aSearchString : QuotedLiteralPattern(aSearchString);
    int errorCode = 0;
    qsizetype errorOffset = -1;
    if (regEx.Compile(text, errorCode, errorOffset)) {
        Offset = -1;
        return QString();
    }
    // The library's offset is narrowed to int for the caller.
    Offset = int(errorOffset);
    return Pcre2ErrorMessage(errorCode);
}

// Any exception, from the constructor or from compiling, counts as a failed test. The loop stops
// at the first row whose answer differs from Match.
bool TGrepFilename::RunSelfTest(bool aCaseSensitive, const TGrepSelfTestRow* Rows, int Count) {
    try {
        TGrepFilename matcher(aCaseSensitive);
        for (int i = 0; i < Count; ++i)
            if (matcher.SetAndMatch(QString::fromUtf16(Rows[i].Pattern),
                                    QString::fromUtf16(Rows[i].Subject)) != Rows[i].Match)
                return false;
        return true;
    } catch (...) {
        return false;
    }
}

bool TGrepFilename::TestCaseless() {
    return RunSelfTest(false, CaselessRows, int(std::size(CaselessRows)));
}

bool TGrepFilename::TestCase() {
    return RunSelfTest(true, CaseRows, int(std::size(CaseRows)));
}

// The case mode is read back from the compiled object's options instead of being kept in a
// separate field.
bool TGrepFilename::CaseSensitive() const {
    return FRegEx && (FRegEx->Options() & PCRE2_CASELESS) == 0;
}

bool TGrepFilename::SetAndMatch(const QString& aPattern, const QString& aSubject) {
    SetRegExPattern(aPattern);
    return MatchingFilename(aSubject);
}

} // namespace trawlex
