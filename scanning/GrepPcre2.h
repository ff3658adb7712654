#pragma once
// Owners of compiled PCRE2 expressions for the name matcher (16-bit code units)
// and the content search (8-bit code units). Matching is done with the DFA
// matcher only.

#define PCRE2_CODE_UNIT_WIDTH 0
#include <pcre2.h>

#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>

namespace trawlex {

// The library's text for an error code (compile or match), complete however long.
QString Pcre2ErrorMessage(int errorCode);

// Plain text as an expression that matches exactly that text: quoted with
// \Q...\E, each \E inside closed, escaped and reopened so that no text can end
// the quoting early. UnquotedLiteralPattern gives the text back from that form.
QString QuotedLiteralPattern(const QString& text);
QString UnquotedLiteralPattern(const QString& pattern);

// One 16-bit expression with its compile options, match data and DFA workspace.
class TPcre2Code16 {
public:
    explicit TPcre2Code16(std::uint32_t options);
    ~TPcre2Code16();
    TPcre2Code16(const TPcre2Code16&) = delete;
    TPcre2Code16& operator=(const TPcre2Code16&) = delete;

    std::uint32_t Options() const { return FOptions; }

    // Discards any previous expression first. False with the library's error
    // code and offset (in code units of Pattern) when it does not compile.
    bool Compile(const QString& pattern, int& errorCode, qsizetype& errorOffset);
    bool IsCompiled() const { return FCode != nullptr; }

    // A DFA match of the whole subject from its first code unit; the library's
    // result (0 or more is a match, PCRE2_ERROR_NULL without an expression).
    int Match(const QString& subject);

private:
    void Free();

    const std::uint32_t FOptions;
    pcre2_compile_context_16* FContext = nullptr;
    pcre2_code_16* FCode = nullptr;
    pcre2_match_data_16* FMatchData = nullptr;
    std::vector<int> FWorkspace; // made on the first match and kept
};

// One compiled 8-bit expression.
class TPcre2Code8 {
public:
    TPcre2Code8() = default;
    ~TPcre2Code8();
    TPcre2Code8(const TPcre2Code8&) = delete;
    TPcre2Code8& operator=(const TPcre2Code8&) = delete;

    // Options are the compile options; newline CRLF is always used. False with
    // the library's error code when the pattern does not compile.
    bool Compile(const QByteArray& pattern, std::uint32_t options, int& errorCode);
    void Clear();
    const pcre2_code_8* Code() const { return FCode; }
    bool IsCompiled() const { return FCode != nullptr; }
    // The longest look-behind in characters, or -1 when the library cannot tell.
    int MaxLookbehind() const;

private:
    pcre2_code_8* FCode = nullptr;
};

// Match data of the 8-bit library, freed with it.
struct TPcre2MatchDataFree8 {
    void operator()(pcre2_match_data_8* data) const { pcre2_match_data_free_8(data); }
};
using TPcre2MatchData8 = std::unique_ptr<pcre2_match_data_8, TPcre2MatchDataFree8>;

} // namespace trawlex
