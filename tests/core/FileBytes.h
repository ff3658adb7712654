#pragma once
// Byte-level helpers for the tests of the program's own files.

#include <QByteArray>
#include <QFile>
#include <QString>

#include "platform/PathCodec.h"

namespace trawlex::test {

// The file's bytes as they are on disk.
inline QByteArray ReadBytes(const QString& fileName) {
    QFile f(QString::fromUtf8(EncodeFileName(fileName)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Text as UTF-16 with its byte-order mark.
inline QByteArray Utf16WithMark(const QString& text, bool bigEndian) {
    QByteArray out = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    for (QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
    return out;
}

} // namespace trawlex::test
