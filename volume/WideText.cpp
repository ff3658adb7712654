#include "volume/WideText.h"

namespace trawlex::volume {

namespace {

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Length of the valid UTF-8 sequence at p (1..4), or 0 (overlong forms,
// surrogates and values above U+10FFFF are invalid).
int SequenceLength(const unsigned char* p, const unsigned char* end, char32_t& cp) {
    const unsigned char c = p[0];
    const std::ptrdiff_t left = end - p;
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    if (c >= 0xC2 && c <= 0xDF) {
        if (left < 2 || !IsContinuation(p[1]))
            return 0;
        cp = (char32_t(c & 0x1F) << 6) | (p[1] & 0x3F);
        return 2;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !IsContinuation(p[1]) || !IsContinuation(p[2]))
            return 0;
        if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0))
            return 0;
        cp = (char32_t(c & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !IsContinuation(p[1]) || !IsContinuation(p[2]) || !IsContinuation(p[3]))
            return 0;
        if ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90))
            return 0;
        cp = (char32_t(c & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
             (p[3] & 0x3F);
        return 4;
    }
    return 0;
}

} // namespace

void AppendFileName(std::string_view aBytes, std::u16string& aOut) {
    const auto* p = reinterpret_cast<const unsigned char*>(aBytes.data());
    const auto* end = p + aBytes.size();
    // Most names are plain ASCII.
    const auto* ascii = p;
    while (ascii < end && *ascii < 0x80)
        ++ascii;
    aOut.append(p, ascii);
    p = ascii;
    while (p < end) {
        char32_t cp = 0;
        const int len = SequenceLength(p, end, cp);
        if (len == 0) {
            aOut.push_back(char16_t(0xDC00 + *p));
            ++p;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            aOut.push_back(char16_t(0xD800 + (cp >> 10)));
            aOut.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            aOut.push_back(char16_t(cp));
        }
        p += len;
    }
}

std::u16string Utf8ToUtf16(std::string_view aBytes) {
    std::u16string out;
    AppendFileName(aBytes, out);
    return out;
}

std::string Utf16ToFileName(std::u16string_view aText) {
    std::string out;
    for (std::size_t i = 0; i < aText.size(); ++i) {
        char32_t cp = aText[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < aText.size() && aText[i + 1] >= 0xDC00 &&
            aText[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (aText[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xDC80 && cp <= 0xDCFF) {
            out.push_back(char(cp - 0xDC00));
            continue;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            return {};
        }
        if (cp == 0)
            return {};
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::size_t WideLength(const char16_t* aText) {
    std::size_t n = 0;
    if (aText)
        while (aText[n])
            ++n;
    return n;
}

} // namespace trawlex::volume
