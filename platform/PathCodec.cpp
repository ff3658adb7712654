#include "platform/PathCodec.h"

#include "platform/FileNameUtf8.h"

namespace trawlex {

QString DecodeFileName(const char* data, qsizetype size) {
    qsizetype ascii = 0;
    while (ascii < size && static_cast<unsigned char>(data[ascii]) < 0x80)
        ++ascii;
    if (ascii == size)
        return QString::fromLatin1(data, size);
    QString result(size, Qt::Uninitialized);
    const std::size_t units =
        DecodeFileNameUtf8(data, std::size_t(size), reinterpret_cast<char16_t*>(result.data()));
    result.truncate(qsizetype(units));
    return result;
}

bool EncodeFileName(const QString& name, QByteArray& out) {
    out.clear();
    out.reserve(name.size() * 3);
    return EncodeFileNameUtf16(reinterpret_cast<const char16_t*>(name.constData()), std::size_t(name.size()), out);
}

QByteArray EncodeFileName(const QString& name) {
    QByteArray out;
    EncodeFileName(name, out);
    return out;
}

} // namespace trawlex
