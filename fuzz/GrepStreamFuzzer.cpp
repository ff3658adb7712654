// The block-wise content search, with and without its fast paths, against one
// DFA match over the whole text, on random expressions and texts placed around
// a block edge in every encoding.
//
// Input: one byte of settings, the expression, a NUL, the text.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QByteArray>
#include <QString>

#include "scanning/GrepStream.h"

using namespace trawlex;

namespace {

// The answer of one DFA match over the whole text: 1 match, 0 none, -1 the matcher gave up.
int WholeTextMatch(const QByteArray& pattern, const QByteArray& text, bool caseSensitive, bool utf) {
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(context, PCRE2_NEWLINE_CRLF);
    int error = 0;
    PCRE2_SIZE offset = 0;
    const std::uint32_t options =
        (caseSensitive ? 0u : std::uint32_t(PCRE2_CASELESS | PCRE2_DOTALL)) | (utf ? PCRE2_UTF : 0u);
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.constData()), pattern.size(),
                                     options, &error, &offset, context);
    pcre2_compile_context_free(context);
    if (!code)
        return -1;
    pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
    std::vector<int> workspace(1 << 16);
    const int rc = pcre2_dfa_match(code, reinterpret_cast<PCRE2_SPTR>(text.constData()), text.size(), 0, 0,
                                   data, nullptr, workspace.data(), workspace.size());
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    return rc >= 0 ? 1 : rc == PCRE2_ERROR_NOMATCH ? 0 : -1;
}

QByteArray EncodeUtf16(const QString& s, bool little) {
    QByteArray out;
    for (const QChar c : s) {
        const ushort u = c.unicode();
        out.append(char(little ? u & 0xFF : u >> 8));
        out.append(char(little ? u >> 8 : u & 0xFF));
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::uint8_t settings = data[0];
    const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const qsizetype nul = input.indexOf('\0');
    if (nul < 0 || nul > 200)
        return 0;
    const QByteArray pattern = input.left(nul);
    QByteArray piece = input.mid(nul + 1);
    if (piece.size() > 3000)
        return 0;
    const bool caseSensitive = settings & 1;
    const TGrepEncoding encoding = TGrepEncoding((settings >> 1) & 3);
    const bool utf = encoding != TGrepEncoding::Binary;
    // Around the first block edge, at the start, or repeated over several blocks.
    const char* fillers[] = {"-", "y", "\r\n", "ab "};
    const QByteArray filler = fillers[(settings >> 5) & 3];
    const qint64 edge = GrepBlockSize + GrepOverlap;
    QByteArray text;
    switch ((settings >> 3) & 3) {
    case 0:
        text = piece;
        break;
    case 1:
        text = filler.repeated((edge - piece.size()) / filler.size() + 1).right(edge - piece.size()) + piece;
        text += filler.repeated(8);
        break;
    case 2:
        text = filler.repeated((edge - piece.size() / 2) / filler.size() + 1).right(edge - piece.size() / 2) +
               piece;
        text += filler.repeated(8);
        break;
    default:
        text = (piece + filler).repeated(int((edge + 4096) / (piece.size() + filler.size()) + 1));
        break;
    }
    // The UTF attempts search valid text here (their handling of invalid bytes has tests of its own).
    QByteArray file = text;
    if (utf) {
        const QString decoded = QString::fromUtf8(text);
        if (decoded.toUtf8() != text)
            return 0;
        if (encoding == TGrepEncoding::Utf16LE || encoding == TGrepEncoding::Utf16BE)
            file = EncodeUtf16(decoded, encoding == TGrepEncoding::Utf16LE);
    }
    const QString expression = QString::fromUtf8(pattern);
    const QByteArray converted = utf ? expression.toUtf8() : expression.toLocal8Bit();
    // An expression that turns on UTF mode itself reads the byte attempt's text as UTF-8.
    const int whole = WholeTextMatch(converted, text, caseSensitive, utf);
    if (whole < 0)
        return 0;
    // The plain matcher takes start positions one by one after a failed partial match: shorter texts only.
    for (const bool fast : {true, false}) {
        if (!fast && text.size() > 8192)
            continue;
        TGrepStreamSearch search(encoding, caseSensitive);
        search.SetFastPaths(fast);
        QString message;
        if (!search.Compile(expression, message))
            std::abort(); // it compiled over the whole text
        TGrepMemorySource source(file);
        const auto result = search.Search(source, file.size(), {}, message);
        if (result == TGrepStreamSearch::SR_Error)
            continue; // the block-wise matcher's smaller workspace may give up where the whole-text one does
                      // not
        if ((result == TGrepStreamSearch::SR_Found) != (whole == 1))
            __builtin_trap();
    }
    return 0;
}
