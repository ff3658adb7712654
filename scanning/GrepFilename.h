#pragma once
// One compiled regular expression matched against file names and paths
// (16-bit code units, DFA matcher only).

#include <memory>

#include <QString>

namespace trawlex {

class TPcre2Code16;

// One row of a self-test: pattern, subject and the expected answer.
struct TGrepSelfTestRow {
    const char16_t* Pattern;
    const char16_t* Subject;
    bool Match;
};

class TGrepFilename {
public:
    // aCaseSensitive False: case-blind matching where "." also matches line ends.
    explicit TGrepFilename(bool aCaseSensitive);
    ~TGrepFilename();
    TGrepFilename(const TGrepFilename&) = delete;
    TGrepFilename& operator=(const TGrepFilename&) = delete;

    // Compiles aPattern unless it is the expression compiled last. A pattern that
    // does not compile leaves a matcher that matches no name.
    void SetRegExPattern(const QString& aPattern);

    // True when the compiled expression matches anywhere in aFilename.
    bool MatchingFilename(const QString& aFilename) const;

    // Empty and Offset -1 when the text compiles (as a regular expression, or
    // quoted as plain text); else the library's message and the error offset in
    // code units of the compiled text. aForContents checks it as the content
    // search compiles it, in UTF mode (so "\x{1f600}" is valid there), not as
    // names and paths are matched.
    static QString CheckSearchString(const QString& aSearchString, bool IsRegExp, int& Offset,
                                     bool aForContents = false);

    // The start-up self-tests of a case-blind and of a case-sensitive matcher.
    static bool TestCaseless();
    static bool TestCase();

    bool CaseSensitive() const;

private:
    static bool RunSelfTest(bool aCaseSensitive, const TGrepSelfTestRow* Rows, int Count);
    bool SetAndMatch(const QString& aPattern, const QString& aSubject);

    std::unique_ptr<TPcre2Code16> FRegEx;
    QString FPattern;
};

} // namespace trawlex
