#include "platform/PathCodec.h"

namespace trawlex {

namespace {

constexpr char16_t EscapeBase = 0xDC00;

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Length of the valid UTF-8 sequence starting at p (1..4), or 0 when the bytes
// there do not form one (overlong forms, surrogates and values above U+10FFFF
// are invalid).
int ValidSequenceLength(const unsigned char* p, const unsigned char* end, char32_t& cp) {
    const unsigned char c = p[0];
    const qsizetype left = end - p;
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
        if (c == 0xE0 && p[1] < 0xA0)
            return 0; // overlong
        if (c == 0xED && p[1] >= 0xA0)
            return 0; // UTF-16 surrogate
        cp = (char32_t(c & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !IsContinuation(p[1]) || !IsContinuation(p[2]) || !IsContinuation(p[3]))
            return 0;
        if (c == 0xF0 && p[1] < 0x90)
            return 0; // overlong
        if (c == 0xF4 && p[1] >= 0x90)
            return 0; // above U+10FFFF
        cp = (char32_t(c & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
             (p[3] & 0x3F);
        return 4;
    }
    return 0;
}

} // namespace

QString DecodeFileName(const char* data, qsizetype size) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* end = p + size;
    qsizetype ascii = 0;
    while (ascii < size && p[ascii] < 0x80)
        ++ascii;
    if (ascii == size)
        return QString::fromLatin1(data, size);

    QString result(size, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    char16_t* const start = out;
    for (qsizetype i = 0; i < ascii; ++i)
        *out++ = p[i];
    p += ascii;
    while (p < end) {
        char32_t cp = 0;
        const int len = ValidSequenceLength(p, end, cp);
        if (len == 0) {
            *out++ = char16_t(EscapeBase + *p);
            ++p;
        } else if (cp >= 0x10000) {
            *out++ = QChar::highSurrogate(cp);
            *out++ = QChar::lowSurrogate(cp);
            p += len;
        } else {
            *out++ = char16_t(cp);
            p += len;
        }
    }
    result.truncate(out - start);
    return result;
}

bool EncodeFileName(const QString& name, QByteArray& out) {
    out.clear();
    out.reserve(name.size() * 3);
    const char16_t* s = reinterpret_cast<const char16_t*>(name.constData());
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c == 0) {
            out.clear();
            return false;
        }
        if (c < 0x80) {
            out.append(char(c));
        } else if (c < 0x800) {
            out.append(char(0xC0 | (c >> 6)));
            out.append(char(0x80 | (c & 0x3F)));
        } else if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= n || !QChar::isLowSurrogate(s[i + 1])) {
                out.clear();
                return false;
            }
            const char32_t cp = QChar::surrogateToUcs4(c, s[i + 1]);
            ++i;
            out.append(char(0xF0 | (cp >> 18)));
            out.append(char(0x80 | ((cp >> 12) & 0x3F)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        } else if (QChar::isLowSurrogate(c)) {
            // Only U+DC80..U+DCFF stand for raw bytes; an escaped byte below 0x80
            // would alias a plain ASCII character.
            if (c < 0xDC80 || c > 0xDCFF) {
                out.clear();
                return false;
            }
            out.append(char(c - EscapeBase));
        } else {
            out.append(char(0xE0 | (c >> 12)));
            out.append(char(0x80 | ((c >> 6) & 0x3F)));
            out.append(char(0x80 | (c & 0x3F)));
        }
    }
    return true;
}

QByteArray EncodeFileName(const QString& name) {
    QByteArray out;
    EncodeFileName(name, out);
    return out;
}

} // namespace trawlex
