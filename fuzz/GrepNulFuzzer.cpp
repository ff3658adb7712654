// The check that lets the content search read a sparse file's holes as a few
// NULs: an expression it passes never matches text that holds a NUL byte.
//
// Input: one byte of settings, the expression, a 0xFF byte, the text (NULs are
// added around it).

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <QByteArray>
#include <QString>

#include "scanning/GrepSparseSource.h"

using namespace trawlex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* aData, std::size_t aSize) {
    if (aSize < 2 || aSize > 4096)
        return 0;
    const std::uint8_t settings = aData[0];
    const QByteArray rest(reinterpret_cast<const char*>(aData + 1), qsizetype(aSize - 1));
    const qsizetype cut = rest.indexOf('\xFF');
    if (cut < 0)
        return 0;
    const QString pattern = QString::fromLatin1(rest.left(cut));
    if (!ExpressionMatchesNoNul(pattern))
        return 0;
    QByteArray text = rest.mid(cut + 1);
    text = QByteArray(1 + (settings >> 4), '\0') + text + QByteArray(1 + (settings & 7), '\0');

    const bool caseSensitive = (settings & 8) != 0;
    const std::uint32_t options = caseSensitive ? 0u : std::uint32_t(PCRE2_CASELESS | PCRE2_DOTALL);
    const QByteArray bytes = pattern.toLatin1();
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(bytes.constData()),
                                     PCRE2_SIZE(bytes.size()), options, &error, &offset, nullptr);
    if (!code)
        return 0;
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(context, 20000);
    pcre2_set_depth_limit(context, 2000);
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.constData());
    for (PCRE2_SIZE start = 0; start <= PCRE2_SIZE(text.size()); ++start) {
        if (pcre2_match(code, subject, PCRE2_SIZE(text.size()), start, 0, match, context) < 0)
            continue;
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match);
        // \K can put the start after the end; the text consumed is what counts.
        const PCRE2_SIZE from = std::min(ovector[0], ovector[1]);
        if (std::memchr(text.constData() + from, 0, ovector[1] - from) != nullptr)
            std::abort(); // a match holding a NUL: holes must be read for this expression
    }
    pcre2_match_data_free(match);
    pcre2_match_context_free(context);
    pcre2_code_free(code);
    return 0;
}
