#pragma once
// File names cross between QString and the file system through this codec only:
// UTF-8, with every byte that does not decode kept as a lone surrogate
// U+DC80..U+DCFF, so a name made of any bytes survives the round trip exactly.

#include <QByteArray>
#include <QString>

namespace trawlex {

// Never fails: undecodable bytes become U+DC80 + byte.
QString DecodeFileName(const char* data, qsizetype size);
inline QString DecodeFileName(const QByteArray& bytes) {
    return DecodeFileName(bytes.constData(), bytes.size());
}

// False when the name holds a character that no file name can carry (NUL, or a
// surrogate that is neither paired nor an escaped byte); Out is then empty, so
// such a name can never reach another file.
bool EncodeFileName(const QString& name, QByteArray& out);

// The encoded name, or an empty array (which no file-system call accepts) when
// the name cannot be encoded.
QByteArray EncodeFileName(const QString& name);

// Replaces every unpaired surrogate of aText (such as an escaped byte of a
// name) by U+FFFD, for a reader that takes nothing but valid text.
void ReplaceUnpairedSurrogates(QString& aText);

} // namespace trawlex
