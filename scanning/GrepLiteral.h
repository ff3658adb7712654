#pragma once
// The literal text that every match of an expression must hold, and a fast
// search for it, so that the content search runs the DFA matcher only where a
// match can start.

#include <QByteArray>
#include <QtGlobal>

namespace trawlex {

// A byte string searched with per-byte masks: a text byte b matches needle
// byte n when (b | mask) == n. Case-blind ASCII letters carry the mask 0x20
// and are stored in lower case; every other byte must match exactly.
struct TGrepNeedle {
    QByteArray Bytes;
    QByteArray Masks;
    // How many bytes before the needle a match holding it may start.
    qint64 MaxBytesBefore = 0;
    // The longest text (in bytes) a match can have consumed from its start
    // without having consumed the whole needle.
    qint64 PartialReach = 0;

    bool IsEmpty() const { return Bytes.isEmpty(); }
};

// The needle of Pattern (UTF-8 in UTF mode), or an empty one when the expression
// uses anything the analysis does not know or no match must hold a literal a
// bounded distance from its start. Caseless is the compile-time option; Utf
// says whether the matcher works on UTF-8 (Unicode case folding) or on bytes
// (ASCII case folding).
TGrepNeedle FindRequiredLiteral(const QByteArray& pattern, bool caseless, bool utf);

// The first position in [From, To - needle length] where the needle occurs in
// Data, or -1.
qint64 FindNeedle(const char* data, qint64 from, qint64 to, const TGrepNeedle& needle);

// The UTF-8 form of one code point: its length, and the bytes written at Out.
int Utf8Length(char32_t c);
void PutUtf8(char* out, char32_t c, int length);

} // namespace trawlex
