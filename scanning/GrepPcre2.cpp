/*
 * Quotes plain text as a literal PCRE2 expression and takes it back out, fetches the library's
 * error text, and owns compiled 16-bit and 8-bit expressions. The 16-bit owner makes its compile
 * context, with CR LF newlines, once in its constructor and keeps it for every Compile. Each
 * Compile frees the previous expression first. On the first Match it creates match data for one
 * pair and a 64-integer workspace, then keeps both for later DFA matches. The 8-bit owner makes a
 * fresh context for each compile and frees it straight after.
 */
#include "scanning/GrepPcre2.h"

namespace trawlex {

namespace {
const QString kQuoteStart = QStringLiteral("\\Q");
const QString kQuoteEnd = QStringLiteral("\\E");
// A \E inside the text, as it stands within the quoting.
const QString kQuotedQuoteEnd = QStringLiteral("\\E\\\\E\\Q");
} // namespace

QString QuotedLiteralPattern(const QString& text) {
    QString inner = text;
    // Each "\E" becomes "\E\\E\Q": the quoting closes, an escaped backslash and an "E" stand for
    // the text, and the quoting reopens. For example, "a\Eb" gives "\Qa\E\\E\Qb\E".
    inner.replace(kQuoteEnd, kQuotedQuoteEnd);
    return kQuoteStart + inner + kQuoteEnd;
}

QString UnquotedLiteralPattern(const QString& pattern) {
    // Expects the form QuotedLiteralPattern gives; the two-unit markers at each end are cut off
    // before the reopened quotes are undone.
    QString inner = pattern.mid(kQuoteStart.size(), pattern.size() - kQuoteStart.size() - kQuoteEnd.size());
    inner.replace(kQuotedQuoteEnd, kQuoteEnd);
    return inner;
}

QString Pcre2ErrorMessage(int errorCode) {
    std::vector<PCRE2_UCHAR16> buffer(256);
    for (;;) {
        const int len = pcre2_get_error_message_16(errorCode, buffer.data(), buffer.size());
        // The buffer grows 256, 1024, 4096, 16384, 65536; past that, a no-memory result falls
        // through to the unknown-error text.
        if (len == PCRE2_ERROR_NOMEMORY && buffer.size() < 65536) {
            buffer.resize(buffer.size() * 4);
            continue;
        }
        if (len < 0)
            return QStringLiteral("Unknown error %1").arg(errorCode);
        return QString(reinterpret_cast<const QChar*>(buffer.data()), len);
    }
}

TPcre2Code16::TPcre2Code16(std::uint32_t options) : FOptions(options) {
    FContext = pcre2_compile_context_create_16(nullptr);
    // Without a context, Compile reports PCRE2_ERROR_NOMEMORY instead of compiling.
    if (FContext)
        pcre2_set_newline_16(FContext, PCRE2_NEWLINE_CRLF);
}

TPcre2Code16::~TPcre2Code16() {
    Free();
    pcre2_match_data_free_16(FMatchData);
    pcre2_compile_context_free_16(FContext);
}

void TPcre2Code16::Free() {
    pcre2_code_free_16(FCode);
    FCode = nullptr;
}

bool TPcre2Code16::Compile(const QString& pattern, int& errorCode, qsizetype& errorOffset) {
    Free();
    errorCode = 0;
    errorOffset = -1;
    if (!FContext) {
        errorCode = PCRE2_ERROR_NOMEMORY;
        return false;
    }
    PCRE2_SIZE offset = 0;
    FCode = pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(pattern.utf16()), PCRE2_SIZE(pattern.size()),
                             FOptions, &errorCode, &offset, FContext);
    if (!FCode) {
        errorOffset = qsizetype(offset);
        return false;
    }
    return true;
}

int TPcre2Code16::Match(const QString& subject) {
    // The workspace of the expression object: 64 integers.
    if (FWorkspace.empty())
        FWorkspace.resize(64);
    if (!FMatchData)
        FMatchData = pcre2_match_data_create_16(1, nullptr);
    if (!FMatchData)
        return PCRE2_ERROR_NOMEMORY;
    return pcre2_dfa_match_16(FCode, reinterpret_cast<PCRE2_SPTR16>(subject.utf16()),
                              PCRE2_SIZE(subject.size()), 0, 0, FMatchData, nullptr, FWorkspace.data(),
                              FWorkspace.size());
}

TPcre2Code8::~TPcre2Code8() {
    pcre2_code_free_8(FCode);
}

void TPcre2Code8::Clear() {
    pcre2_code_free_8(FCode);
    FCode = nullptr;
}

bool TPcre2Code8::Compile(const QByteArray& pattern, std::uint32_t options, int& errorCode) {
    Clear();
    errorCode = 0;
    pcre2_compile_context_8* context = pcre2_compile_context_create_8(nullptr);
    if (!context) {
        errorCode = PCRE2_ERROR_NOMEMORY;
        return false;
    }
    pcre2_set_newline_8(context, PCRE2_NEWLINE_CRLF);
    PCRE2_SIZE offset = 0;
    FCode = pcre2_compile_8(reinterpret_cast<PCRE2_SPTR8>(pattern.constData()), PCRE2_SIZE(pattern.size()),
                            options, &errorCode, &offset, context);
    // The context is freed whether or not the pattern compiled; the error offset is dropped.
    pcre2_compile_context_free_8(context);
    return FCode != nullptr;
}

int TPcre2Code8::MaxLookbehind() const {
    std::uint32_t value = 0;
    // Any nonzero result from the library is taken as unknown.
    if (!FCode || pcre2_pattern_info_8(FCode, PCRE2_INFO_MAXLOOKBEHIND, &value) != 0)
        return -1;
    return int(value);
}

} // namespace trawlex
