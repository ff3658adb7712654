#pragma once
// The file-name rules of UTF-8, in plain C++ for the program's codec
// (platform/PathCodec.h) and the volume library alike: UTF-8, with every byte
// that does not decode kept as a lone surrogate U+DC80..U+DCFF, so that a
// name of any bytes survives the round trip exactly; encoding refuses what
// no file name can carry (NUL, and a surrogate that is neither paired nor an
// escaped byte), so such a text can never reach another file.

#include <cstddef>

namespace trawlex {

inline constexpr char16_t FileNameEscapeBase = 0xDC00;

// Length of the valid UTF-8 sequence at aP (1..4) with its code point in
// aCp, or 0 when the bytes there form none (overlong forms, surrogates and
// values above U+10FFFF are invalid).
inline int Utf8SequenceLength(const unsigned char* aP, const unsigned char* aEnd, char32_t& aCp) {
    const auto continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    const unsigned char c = aP[0];
    const std::ptrdiff_t left = aEnd - aP;
    if (c < 0x80) {
        aCp = c;
        return 1;
    }
    if (c >= 0xC2 && c <= 0xDF) {
        if (left < 2 || !continuation(aP[1]))
            return 0;
        aCp = (char32_t(c & 0x1F) << 6) | (aP[1] & 0x3F);
        return 2;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !continuation(aP[1]) || !continuation(aP[2]))
            return 0;
        if ((c == 0xE0 && aP[1] < 0xA0) || (c == 0xED && aP[1] >= 0xA0))
            return 0; // overlong, or a UTF-16 surrogate
        aCp = (char32_t(c & 0x0F) << 12) | (char32_t(aP[1] & 0x3F) << 6) | (aP[2] & 0x3F);
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !continuation(aP[1]) || !continuation(aP[2]) || !continuation(aP[3]))
            return 0;
        if ((c == 0xF0 && aP[1] < 0x90) || (c == 0xF4 && aP[1] >= 0x90))
            return 0; // overlong, or above U+10FFFF
        aCp = (char32_t(c & 0x07) << 18) | (char32_t(aP[1] & 0x3F) << 12) | (char32_t(aP[2] & 0x3F) << 6) |
              (aP[3] & 0x3F);
        return 4;
    }
    return 0;
}

// Decodes aSize bytes into aOut, which has room for aSize units (a byte never
// gives more than one); answers the number of units written. Never fails.
inline std::size_t DecodeFileNameUtf8(const char* aBytes, std::size_t aSize, char16_t* aOut) {
    const auto* p = reinterpret_cast<const unsigned char*>(aBytes);
    const auto* const end = p + aSize;
    char16_t* out = aOut;
    while (p < end) {
        if (*p < 0x80) { // most names are plain ASCII
            *out++ = *p++;
            continue;
        }
        char32_t cp = 0;
        const int length = Utf8SequenceLength(p, end, cp);
        if (length == 0) {
            *out++ = char16_t(FileNameEscapeBase + *p++);
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            *out++ = char16_t(0xD800 + (cp >> 10));
            *out++ = char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            *out++ = char16_t(cp);
        }
        p += length;
    }
    return std::size_t(out - aOut);
}

// Appends the UTF-8 form of a code point to a byte container (push_back(char)).
template <typename TBytes> void AppendUtf8(TBytes& aOut, char32_t aCp) {
    if (aCp < 0x80) {
        aOut.push_back(char(aCp));
    } else if (aCp < 0x800) {
        aOut.push_back(char(0xC0 | (aCp >> 6)));
        aOut.push_back(char(0x80 | (aCp & 0x3F)));
    } else if (aCp < 0x10000) {
        aOut.push_back(char(0xE0 | (aCp >> 12)));
        aOut.push_back(char(0x80 | ((aCp >> 6) & 0x3F)));
        aOut.push_back(char(0x80 | (aCp & 0x3F)));
    } else {
        aOut.push_back(char(0xF0 | (aCp >> 18)));
        aOut.push_back(char(0x80 | ((aCp >> 12) & 0x3F)));
        aOut.push_back(char(0x80 | ((aCp >> 6) & 0x3F)));
        aOut.push_back(char(0x80 | (aCp & 0x3F)));
    }
}

// The bytes of a UTF-16 name into aOut (emptied first); False, with aOut
// empty, when the name holds a character no file name can carry.
template <typename TBytes> bool EncodeFileNameUtf16(const char16_t* aText, std::size_t aSize, TBytes& aOut) {
    aOut.clear();
    for (std::size_t i = 0; i < aSize; ++i) {
        const char16_t c = aText[i];
        char32_t cp = c;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < aSize && aText[i + 1] >= 0xDC00 && aText[i + 1] <= 0xDFFF) {
            cp = 0x10000 + (char32_t(c - 0xD800) << 10) + (aText[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            // Only these stand for raw bytes: an escaped byte below 0x80 would
            // alias a plain ASCII character.
            aOut.push_back(char(c - FileNameEscapeBase));
            continue;
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c == 0) {
            aOut.clear();
            return false;
        }
        AppendUtf8(aOut, cp);
    }
    return true;
}

} // namespace trawlex
