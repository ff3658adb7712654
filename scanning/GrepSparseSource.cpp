#include "scanning/GrepSparseSource.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace trawlex {

namespace {

bool IsAsciiLetterOrDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

// Escapes that match (or assert) without ever taking a NUL byte.
bool IsNoNulEscape(QChar c, bool aInClass) {
    static const QString anywhere = QStringLiteral("dwshvtnrfae");
    static const QString outside = QStringLiteral("RbBAzZGKE");
    if (anywhere.contains(c))
        return true;
    return aInClass ? c == u'b' : outside.contains(c);
}

} // namespace

bool ExpressionMatchesNoNul(const QString& aPattern) {
    const QString& p = aPattern;
    const qsizetype n = p.size();
    qsizetype i = 0;
    bool inClass = false;
    while (i < n) {
        const QChar c = p[i];
        if (c.unicode() == 0)
            return false;
        if (c == u'\\') {
            if (i + 1 >= n)
                return false;
            const QChar e = p[i + 1];
            if (e == u'Q' && !inClass) {
                const qsizetype end = p.indexOf(QLatin1String("\\E"), i + 2);
                const qsizetype stop = end < 0 ? n : end;
                for (qsizetype k = i + 2; k < stop; ++k)
                    if (p[k].unicode() == 0)
                        return false;
                i = end < 0 ? n : end + 2;
                continue;
            }
            if (e.unicode() == 0)
                return false;
            if (IsAsciiLetterOrDigit(e) && !IsNoNulEscape(e, inClass))
                return false;
            i += 2;
            continue;
        }
        if (inClass) {
            if (c == u']') {
                inClass = false;
            } else if (c == u'[' && i + 1 < n && (p[i + 1] == u':' || p[i + 1] == u'.' || p[i + 1] == u'=')) {
                return false; // a POSIX class such as [:cntrl:] can hold NUL
            }
            ++i;
            continue;
        }
        switch (c.unicode()) {
        case u'.':
            return false;
        case u'[':
            if (i + 1 < n && p[i + 1] == u'^')
                return false;
            inClass = true;
            // A "]" first in the class is one of its characters.
            i += (i + 1 < n && p[i + 1] == u']') ? 2 : 1;
            continue;
        case u'(':
            if (i + 1 < n && p[i + 1] == u'*')
                return false; // a verb or a setting such as (*UCP)
            if (i + 1 < n && p[i + 1] == u'?') {
                const QChar k = i + 2 < n ? p[i + 2] : QChar();
                const QChar after = i + 3 < n ? p[i + 3] : QChar();
                const bool plain = k == u':' || k == u'=' || k == u'!' || k == u'>' || k == u'|';
                const bool behind = k == u'<' && (after == u'=' || after == u'!');
                const bool named = (k == u'<' && (after.isLetter() || after == u'_')) ||
                                   (k == u'P' && after == u'<') || k == u'\'';
                if (!plain && !behind && !named)
                    return false;
            }
            break;
        default:
            break;
        }
        ++i;
    }
    return true;
}

TGrepSparseFileSource::TGrepSparseFileSource(int aFd, qint64 aFileSize, const std::vector<TFileHole>& aHoles)
    : FFd(aFd), FFileSize(aFileSize) {
    qint64 fileAt = 0;
    auto add = [this](qint64 aFileOffset, qint64 aLength, bool aHole) {
        if (aLength <= 0)
            return;
        FPieces.push_back({FSize, aFileOffset, aLength, aHole});
        FSize += aLength;
    };
    for (const TFileHole& hole : aHoles) {
        if (hole.Offset < fileAt || hole.Length <= GrepHoleStandIn || hole.Offset + hole.Length > aFileSize)
            continue;
        add(fileAt, hole.Offset - fileAt, false);
        add(hole.Offset, GrepHoleStandIn, true);
        fileAt = hole.Offset + hole.Length;
    }
    add(fileAt, aFileSize - fileAt, false);
}

std::size_t TGrepSparseFileSource::PieceAt(qint64 aPos) const {
    const auto after = std::upper_bound(FPieces.begin(), FPieces.end(), aPos,
                                        [](qint64 pos, const TPiece& piece) { return pos < piece.Pos; });
    return after == FPieces.begin() ? 0 : std::size_t(after - FPieces.begin() - 1);
}

qint64 TGrepSparseFileSource::Read(char* buffer, qint64 count) {
    while (FPiece < FPieces.size() && FPos >= FPieces[FPiece].Pos + FPieces[FPiece].Length)
        ++FPiece;
    if (count <= 0 || FPiece >= FPieces.size())
        return 0;
    const TPiece& piece = FPieces[FPiece];
    const qint64 within = FPos - piece.Pos;
    const qint64 n = std::min(count, piece.Length - within);
    if (piece.Hole) {
        std::memset(buffer, 0, std::size_t(n));
        FPos += n;
        return n;
    }
    for (;;) {
        const ssize_t got = ::pread(FFd, buffer, std::size_t(n), off_t(piece.FileOffset + within));
        if (got < 0 && errno == EINTR)
            continue;
        if (got > 0)
            FPos += got;
        return qint64(got);
    }
}

bool TGrepSparseFileSource::Seek(qint64 pos) {
    if (pos < 0 || pos > FSize)
        return false;
    FPos = pos;
    FPiece = PieceAt(pos);
    return true;
}

qint64 TGrepSparseFileSource::FileOffset(qint64 aPos) const {
    if (FPieces.empty() || aPos >= FSize)
        return FFileSize;
    const TPiece& piece = FPieces[PieceAt(std::max<qint64>(aPos, 0))];
    return piece.FileOffset + (piece.Hole ? 0 : aPos - piece.Pos);
}

} // namespace trawlex
