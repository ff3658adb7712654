#pragma once
// What the content search must answer for one text: one PCRE2 match over the
// whole text at once, by the standard matcher where it reads the expression
// otherwise than the DFA matcher, else by the DFA matcher with ample room, and
// by the other one where the first cannot answer (back references, a
// workspace or limit too small). Shared by the differential tests and the fuzz
// target.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QString>

namespace trawlex::grepreference {

// The text a UTF attempt searches: a byte-order mark at its start is the
// encoding's signature, not text.
inline QByteArray TextAfterMark(const QByteArray& text, bool utfAttempt) {
    return utfAttempt && text.startsWith("\xEF\xBB\xBF") ? text.mid(3) : text;
}

// 1 a match, 0 none, a negative PCRE2 code when neither matcher can tell
// (-100: the pattern does not compile).
inline int WholeTextMatch(const QByteArray& pattern, const QByteArray& text, bool caseSensitive, bool utf,
                          std::uint32_t matchLimit = 100000000) {
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(context, PCRE2_NEWLINE_CRLF);
    int error = 0;
    PCRE2_SIZE offset = 0;
    const std::uint32_t options =
        (caseSensitive ? 0u : std::uint32_t(PCRE2_CASELESS | PCRE2_DOTALL)) | (utf ? PCRE2_UTF : 0u);
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.constData()), PCRE2_SIZE(pattern.size()),
                                     options, &error, &offset, context);
    pcre2_compile_context_free(context);
    if (!code)
        return -100;
    pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
    std::vector<int> workspace(4096);
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.constData());
    const auto standard = [&] {
        pcre2_match_context* limits = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(limits, matchLimit);
        pcre2_set_depth_limit(limits, matchLimit);
        pcre2_set_heap_limit(limits, 1000000);
        const int result = pcre2_match(code, subject, PCRE2_SIZE(text.size()), 0, 0, data, limits);
        pcre2_match_context_free(limits);
        return result;
    };
    const auto dfa = [&] {
        return pcre2_dfa_match(code, subject, PCRE2_SIZE(text.size()), 0, 0, data, nullptr, workspace.data(),
                               workspace.size());
    };
    // Where the two matchers read an expression differently, the standard
    // matcher's reading holds: atomic groups (the DFA matcher takes their
    // longest inner match), groups repeated possessively (which the DFA matcher
    // of PCRE2 10.42 misreads), and backtracking control verbs (which it does
    // not know), with no second opinion. Elsewhere the DFA matcher answers first: the standard
    // matcher's limit counts backtracking points, and a possessive run after
    // each of them may walk the whole text, so it could run for hours.
    bool standardReads = false;
    for (qsizetype i = pattern.indexOf(')'); i >= 0 && !standardReads; i = pattern.indexOf(')', i + 1)) {
        qsizetype q = i + 1;
        if (q < pattern.size() && pattern[q] == '{')
            while (q < pattern.size() && pattern[q] != '}')
                ++q;
        standardReads =
            q + 1 < pattern.size() && QByteArray("*+?}").contains(pattern[q]) && pattern[q + 1] == '+';
    }
    for (const char* marker :
         {"(?>", "(*atomic", "(*asr", "(*ACCEPT", "(*COMMIT", "(*PRUNE", "(*SKIP", "(*THEN"})
        standardReads = standardReads || pattern.contains(marker);
    int rc = standardReads ? standard() : dfa();
    if (rc < 0 && rc != PCRE2_ERROR_NOMATCH && !standardReads)
        rc = standard();
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    return rc >= 0 ? 1 : rc == PCRE2_ERROR_NOMATCH ? 0 : rc;
}

// The same for a text in UTF-16, by the 16-bit library in UTF mode, where
// "\\C" is one 16-bit unit: what a UTF-16 attempt must answer (for text
// without characters beyond U+FFFF, where a unit is a character).
inline int WholeTextMatch16(const QString& pattern, const QString& text, bool caseSensitive,
                            std::uint32_t matchLimit = 100000000) {
    pcre2_compile_context_16* context = pcre2_compile_context_create_16(nullptr);
    pcre2_set_newline_16(context, PCRE2_NEWLINE_CRLF);
    int error = 0;
    PCRE2_SIZE offset = 0;
    const std::uint32_t options =
        (caseSensitive ? 0u : std::uint32_t(PCRE2_CASELESS | PCRE2_DOTALL)) | PCRE2_UTF;
    pcre2_code_16* code = pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(pattern.utf16()),
                                           PCRE2_SIZE(pattern.size()), options, &error, &offset, context);
    pcre2_compile_context_free_16(context);
    if (!code)
        return -100;
    pcre2_match_data_16* data = pcre2_match_data_create_16(1, nullptr);
    pcre2_match_context_16* limits = pcre2_match_context_create_16(nullptr);
    pcre2_set_match_limit_16(limits, matchLimit);
    pcre2_set_depth_limit_16(limits, matchLimit);
    pcre2_set_heap_limit_16(limits, 1000000);
    const int rc = pcre2_match_16(code, reinterpret_cast<PCRE2_SPTR16>(text.utf16()), PCRE2_SIZE(text.size()), 0,
                                  0, data, limits);
    pcre2_match_context_free_16(limits);
    pcre2_match_data_free_16(data);
    pcre2_code_free_16(code);
    return rc >= 0 ? 1 : rc == PCRE2_ERROR_NOMATCH ? 0 : rc;
}

} // namespace trawlex::grepreference
