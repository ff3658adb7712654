#pragma once
// Searching sparse files without reading their holes. A hole reads as NUL
// bytes; when no match of the expression can hold a NUL byte, a long hole can
// be searched as a short run of NULs instead, with the same answer: a match
// lies within the data between holes, and every assertion sees the same NUL
// neighbours either way.

#include <vector>

#include <QString>

#include "platform/FileHoles.h"
#include "scanning/GrepStream.h"

namespace trawlex {

// The run of NUL bytes a long hole is searched as: a multiple of 4, so UTF-16
// units keep their pairing, and long enough that a position inside it has
// NULs on both sides.
constexpr qint64 GrepHoleStandIn = 8;
// Shorter holes are read; the number of holes a file is searched around is capped.
constexpr qint64 GrepMinHole = 64 * 1024;
constexpr std::size_t GrepMaxHoles = 4096;

// True when no match of the PCRE2 expression can contain a NUL byte (in any of
// the encodings searched, case-blind or not). Conservative: only literal
// characters, positive classes without NUL, the escapes \d \w \s \h \v \R and
// the control escapes that are not NUL, plain groups, lookarounds, anchors and
// quantifiers qualify; anything else (".", a negated class or escape, a
// character given by number, a back reference, inline options, verbs) does not.
bool ExpressionMatchesNoNul(const QString& aPattern);

// An open file (not owned) whose listed holes read as GrepHoleStandIn NUL
// bytes each. Positions are those of the shortened byte sequence.
class TGrepSparseFileSource : public TGrepByteSource {
public:
    // The holes as ListFileHoles gives them (each longer than the stand-in).
    TGrepSparseFileSource(int aFd, qint64 aFileSize, const std::vector<TFileHole>& aHoles);
    qint64 Read(char* buffer, qint64 count) override;
    bool Seek(qint64 pos) override;

    // The number of bytes the source yields.
    qint64 Size() const { return FSize; }
    // The file offset a position of the source stands for.
    qint64 FileOffset(qint64 aPos) const;

private:
    struct TPiece {
        qint64 Pos = 0;        // where it starts in the source
        qint64 FileOffset = 0; // where it starts in the file
        qint64 Length = 0;     // bytes it yields
        bool Hole = false;
    };
    std::size_t PieceAt(qint64 aPos) const;

    int FFd;
    qint64 FFileSize;
    std::vector<TPiece> FPieces;
    qint64 FSize = 0;
    qint64 FPos = 0;
    std::size_t FPiece = 0;
};

} // namespace trawlex
