/*
 * Converts file names between QString and file-system bytes through the UTF-8 routines of
 * FileNameUtf8, and replaces stray surrogates for readers that need valid text.
 */
#include "platform/PathCodec.h"

#include "platform/FileNameUtf8.h"

namespace trawlex {

QString DecodeFileName(const char* data, qsizetype size) {
    qsizetype ascii = 0;
    while (ascii < size && static_cast<unsigned char>(data[ascii]) < 0x80)
        ++ascii;
    // Bytes below 0x80 read the same in Latin-1 and UTF-8, so a pure ASCII name skips the general
    // decoder.
    if (ascii == size)
        return QString::fromLatin1(data, size);
    // UTF-8 never yields more UTF-16 units than bytes, so Size units always suffice before
    // truncating.
    QString result(size, Qt::Uninitialized);
    const std::size_t units =
        DecodeFileNameUtf8(data, std::size_t(size), reinterpret_cast<char16_t*>(result.data()));
    result.truncate(qsizetype(units));
    return result;
}

bool EncodeFileName(const QString& name, QByteArray& out) {
    out.clear();
    // Each UTF-16 unit takes at most three bytes, so a single reservation covers the whole name.
    out.reserve(name.size() * 3);
    return EncodeFileNameUtf16(reinterpret_cast<const char16_t*>(name.constData()), std::size_t(name.size()), out);
}

QByteArray EncodeFileName(const QString& name) {
    QByteArray out;
    EncodeFileName(name, out);
    return out;
}

void ReplaceUnpairedSurrogates(QString& aText) {
    const qsizetype n = aText.size();
    qsizetype i = 0;
    const char16_t* read = reinterpret_cast<const char16_t*>(aText.constData());
    // Scanning through constData first avoids detaching a shared string that holds no surrogates.
    while (i < n && !QChar::isSurrogate(read[i]))
        ++i;
    if (i == n)
        return; // left shared
    char16_t* s = reinterpret_cast<char16_t*>(aText.data());
    for (; i < n; ++i) {
        // A valid pair is stepped over whole, so its low half is kept.
        if (QChar::isHighSurrogate(s[i]) && i + 1 < n && QChar::isLowSurrogate(s[i + 1]))
            ++i;
        else if (QChar::isSurrogate(s[i]))
            s[i] = QChar::ReplacementCharacter;
    }
}

} // namespace trawlex
