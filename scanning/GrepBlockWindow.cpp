#include "scanning/GrepBlockWindow.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace trawlex {

qint64 TGrepFileSource::Read(char* buffer, qint64 count) {
    for (;;) {
        const ssize_t got = ::read(FFd, buffer, std::size_t(count));
        if (got < 0 && errno == EINTR)
            continue;
        return qint64(got);
    }
}

bool TGrepFileSource::Seek(qint64 pos) {
    return ::lseek(FFd, off_t(pos), SEEK_SET) == off_t(pos);
}

qint64 TGrepMemorySource::Read(char* buffer, qint64 count) {
    const qint64 n = std::min(count, qint64(FData.size()) - FPos);
    if (n <= 0)
        return 0;
    std::memcpy(buffer, FData.constData() + FPos, std::size_t(n));
    FPos += n;
    return n;
}

bool TGrepMemorySource::Seek(qint64 pos) {
    if (pos < 0 || pos > FData.size())
        return false;
    FPos = pos;
    return true;
}

// Replaces every byte that is not part of a well-formed UTF-8 sequence by "?",
// so the matcher (which is told not to check) only ever sees valid UTF-8 and the
// text keeps the file's byte offsets. With More set, an incomplete sequence at
// the end is left for the next block: the result is the length of the text
// before it.
qint64 SanitizeUtf8(char* text, qint64 length, bool more) {
    auto* s = reinterpret_cast<unsigned char*>(text);
    qint64 i = 0;
    while (i < length) {
        while (i + 8 <= length) {
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            if (word & 0x8080808080808080ull)
                break;
            i += 8;
        }
        if (i >= length)
            break;
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int need = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
        } else if (c == 0xE0) {
            need = 2;
            low = 0xA0;
        } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
            need = 2;
        } else if (c == 0xED) {
            need = 2;
            high = 0x9F;
        } else if (c == 0xF0) {
            need = 3;
            low = 0x90;
        } else if (c >= 0xF1 && c <= 0xF3) {
            need = 3;
        } else if (c == 0xF4) {
            need = 3;
            high = 0x8F;
        } else {
            s[i++] = '?';
            continue;
        }
        int k = 1;
        bool ok = true;
        for (; k <= need && i + k < length; ++k) {
            const unsigned char b = s[i + k];
            if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) {
                ok = false;
                break;
            }
        }
        if (ok && k > need) {
            i += need + 1;
        } else if (ok && more) {
            return i;
        } else {
            s[i++] = '?';
        }
    }
    return length;
}

TGrepEncoding EncodingFromMark(const unsigned char* head, qint64 length) {
    if (length >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF)
        return TGrepEncoding::Utf8;
    if (length >= 2 && head[0] == 0xFF && head[1] == 0xFE)
        return TGrepEncoding::Utf16LE;
    if (length >= 2 && head[0] == 0xFE && head[1] == 0xFF)
        return TGrepEncoding::Utf16BE;
    return TGrepEncoding::Binary;
}

qint64 MarkLength(TGrepEncoding encoding) {
    switch (encoding) {
    case TGrepEncoding::Binary:
        return 0;
    case TGrepEncoding::Utf8:
        return 3;
    case TGrepEncoding::Utf16LE:
    case TGrepEncoding::Utf16BE:
        break;
    }
    return 2;
}

void TGrepBlockWindow::SetSizes(qint64 blockSize, qint64 overlap, qint64 keep, qint64 blankStretch) {
    FBlockSize = blockSize;
    FOverlap = overlap;
    FBufferSize = blockSize + keep;
    FBlankStretch = blankStretch;
}

bool TGrepBlockWindow::Begin(TGrepByteSource& source, TGrepEncoding encoding, qint64 size, bool skipMark) {
    // The buffers live as long as the window, so one window serves many files.
    const bool utf16 = encoding == TGrepEncoding::Utf16LE || encoding == TGrepEncoding::Utf16BE;
    if (!FStore.Reset(FBufferSize + (utf16 ? 0 : std::min(32 * FBlockSize, GrepLargeReadSize)))) {
        errno = ENOMEM;
        return false;
    }
    FUtf = encoding != TGrepEncoding::Binary;
    FUtf16 = encoding == TGrepEncoding::Utf16LE || encoding == TGrepEncoding::Utf16BE;
    FReader.reset();
    FLength = FTextOffset = FNewStart = FHeldLength = FBase = FEnd = FReached = 0;
    FReadSize = FUtf16 ? 0 : std::min(32 * FBlockSize, GrepLargeReadSize);
    if (!source.Seek(0))
        return false;
    qint64 textStart = 0;
    if (skipMark && encoding != TGrepEncoding::Binary) {
        unsigned char head[3] = {};
        qint64 got = 0;
        while (got < qint64(sizeof head) && got < size) {
            const qint64 n = source.Read(reinterpret_cast<char*>(head) + got, std::min<qint64>(3, size) - got);
            if (n < 0)
                return false;
            if (n == 0)
                break;
            got += n;
        }
        if (EncodingFromMark(head, got) == encoding)
            textStart = MarkLength(encoding);
    }
    FReader = std::make_unique<TGrepTextReader>(source, encoding, size);
    if (!FReader->Restart(textStart))
        return false;
    FFresh = FBlockSize;
    if (!Take(FBlockSize + FOverlap))
        return false;
    EndAt(FBlockSize + FOverlap);
    if (!EndSubject(0))
        return false;
    FCheckpoints.assign(1, TCheckpoint{0, textStart});
    return true;
}

bool MayEndSubjectAt(const char* text, qint64 pos, TGrepLineEnds ends, bool utf) {
    const auto last = static_cast<unsigned char>(text[pos - 1]);
    // A CR may be a line end or the start of one in every convention but two;
    // holding it back there too costs nothing.
    if (last == '\r')
        return false;
    switch (ends) {
    case TGrepLineEnds::CrLf:
        return !(last == '\n' && pos >= 2 && text[pos - 2] == '\r');
    case TGrepLineEnds::Cr:
        return true;
    case TGrepLineEnds::Lf:
    case TGrepLineEnds::AnyCrLf:
        return last != '\n';
    case TGrepLineEnds::Nul:
        return last != 0;
    case TGrepLineEnds::Any:
        break;
    }
    if (last == '\n' || last == 0x0B || last == 0x0C)
        return false;
    if (!utf)
        return last != 0x85;
    // U+0085, U+2028 and U+2029.
    const auto at = [&](qint64 back) {
        return pos >= back ? static_cast<unsigned char>(text[pos - back]) : 0;
    };
    if (last == 0x85 && at(2) == 0xC2)
        return false;
    return !((last == 0xA8 || last == 0xA9) && at(2) == 0x80 && at(3) == 0xE2);
}

namespace {

// New text of blank lines is read and looked at in pieces of this size.
constexpr qint64 ScanPiece = qint64(256) << 10;

// 16 bytes at a time, in the compiler's portable vectors.
using TBytes16 = unsigned char __attribute__((vector_size(16)));

inline TBytes16 Load16(const char* text) {
    TBytes16 v;
    std::memcpy(&v, text, 16);
    return v;
}

// Whether every byte of a comparison's result (all ones where true) is true.
template <typename TMask> inline bool AllSet(TMask mask) {
    static_assert(sizeof(TMask) == 16);
    std::uint64_t halves[2];
    std::memcpy(halves, &mask, 16);
    return (halves[0] & halves[1]) == ~std::uint64_t(0);
}

// Whether no subject may end after any of the 16 bytes at Text (the byte
// before them is at hand): all of them line-end bytes that hold back the end
// whatever precedes them, or under CR LF an LF right after a CR.
inline bool HoldsNoEnd(const char* text, TGrepLineEnds ends) {
    const TBytes16 v = Load16(text);
    const auto cr = v == '\r';
    switch (ends) {
    case TGrepLineEnds::Cr:
        return AllSet(cr);
    case TGrepLineEnds::Nul:
        return AllSet(cr | (v == 0));
    case TGrepLineEnds::Lf:
    case TGrepLineEnds::AnyCrLf:
        return AllSet(cr | (v == '\n'));
    case TGrepLineEnds::Any:
        // LF, VT, FF and CR.
        return AllSet(v - 0x0A <= 3);
    case TGrepLineEnds::CrLf:
        break;
    }
    return AllSet(cr | ((v == '\n') & (Load16(text - 1) == '\r')));
}

} // namespace

qint64 LastSubjectEnd(const char* text, qint64 from, qint64 to, TGrepLineEnds ends, bool utf) {
    qint64 pos = to;
    // Back over the line ends: 16 bytes at a time through a stretch of blank
    // lines (ASCII bytes, so every place between them is between characters),
    // else a character at a time.
    for (;;) {
        while (pos - 16 > from && HoldsNoEnd(text + pos - 16, ends))
            pos -= 16;
        if (pos <= from || MayEndSubjectAt(text, pos, ends, utf))
            return std::max(pos, from);
        --pos;
        if (utf)
            while (pos > from && IsUtf8Continuation(text[pos]))
                --pos;
    }
}

qint64 LastEndInsideLineEnds(const char* text, qint64 from, qint64 to, bool utf) {
    // A CR whose LF follows would be taken alone (by "\R", "\X" or a
    // continued match that trusts the LF to come); one at the very end may be
    // the first half of a pair.
    qint64 afterCr = from;
    for (qint64 pos = to; pos > from; --pos) {
        if (utf && pos < to && IsUtf8Continuation(text[pos]))
            continue;
        if (text[pos - 1] != '\r')
            return pos;
        if (afterCr == from && pos < to && text[pos] != '\n')
            afterCr = pos;
        // Far enough back: a run of CRs ends the subject between two of them.
        if (afterCr > from && to - pos > 8)
            break;
    }
    return afterCr;
}

bool TGrepBlockWindow::Take(qint64 want) {
    const qint64 have = FEnd - FBase;
    if (have >= want || FReader->AtEnd())
        return true;
    const qint64 read = std::max(want - have, FReadSize);
    if (FEnd + read > FStore.Size()) {
        // The text before the subject goes.
        if (FBase > 0) {
            std::memmove(FStore.Data(), FStore.Data() + FBase, std::size_t(have));
            FEnd = have;
            FBase = 0;
        }
        if (!FStore.Grow(FEnd + read)) {
            errno = ENOMEM;
            return false;
        }
    }
    const qint64 got = FReader->Fill(FStore.Data() + FEnd, read);
    if (got < 0)
        return false;
    FEnd += got;
    return true;
}

void TGrepBlockWindow::EndAt(qint64 length) {
    FLength = std::min(length, FEnd - FBase);
    const char* text = Data();
    if (FUtf && FBase + FLength < FEnd)
        while (FLength > FNewStart && IsUtf8Continuation(text[FLength]))
            --FLength;
}

bool TGrepBlockWindow::EndSafely(qint64 newFrom) {
    FHeldLength = 0;
    FInsideLineEnds = false;
    // The last place after NewFrom where the subject may end; NewFrom while none.
    qint64 cut = LastSubjectEnd(Data(), newFrom, FLength, FLineEnds, FUtf);
    for (;;) {
        if (IsLast() || FLength <= newFrom || cut == FLength)
            return true;
        if (cut > newFrom)
            return HoldFrom(cut);
        // The new text is all blank lines: the subject takes more text, until
        // the stretch ends, doubling its new text each time (up to a bound,
        // beyond which it ends inside the stretch, after a whole line end).
        const qint64 more = std::max(FBlockSize, FLength - newFrom);
        if (FLength - newFrom + more > std::max(FBlankStretch, FFresh)) {
            const qint64 end = LastEndInsideLineEnds(Data(), newFrom, FLength, FUtf);
            if (end == newFrom)
                return true;
            FInsideLineEnds = true;
            return HoldFrom(end);
        }
        // Taken in pieces, each looked at while it is still in the cache.
        for (qint64 left = more; left >= 4;) {
            if (!Take(FLength + std::min(left, ScanPiece)))
                return false;
            const char* text = Data();
            const qint64 ahead = FEnd - FBase - FLength;
            qint64 got = std::min({left, ScanPiece, ahead});
            if (FUtf)
                while (got < ahead && IsUtf8Continuation(text[FLength + got]))
                    ++got;
            if (got == 0) {
                // Nothing more now, with none found: the subject ends here.
                if (!FReader->AtEnd() && cut == newFrom)
                    return true;
                break;
            }
            const qint64 found = LastSubjectEnd(text, FLength, FLength + got, FLineEnds, FUtf);
            FLength += got;
            left -= got;
            if (found > FLength - got)
                cut = found;
        }
    }
}

bool TGrepBlockWindow::EndSubject(qint64 newFrom) {
    if (!EndSafely(newFrom))
        return false;
    // Text and file bytes are one to one where text is decoded ahead.
    FReached = std::max(FReached, FReader->TextFilePos() - (FEnd - FBase - FLength));
    return true;
}

bool TGrepBlockWindow::HoldFrom(qint64 end) {
    FHeldLength = FLength - end;
    FLength = end;
    return true;
}

bool TGrepBlockWindow::Advance(qint64 keepFrom, qint64 fresh) {
    FFresh = fresh;
    const char* buf = Data();
    keepFrom = std::clamp<qint64>(keepFrom, 0, FLength);
    if (FUtf)
        while (keepFrom < FLength && IsUtf8Continuation(buf[keepFrom]))
            ++keepFrom;
    // The held run comes first; a little new text always follows it.
    fresh = std::max(fresh, FHeldLength + 4);
    // The text after the subject, decoded already: held line ends, and more
    // beyond them only where text and file bytes are one to one.
    const qint64 after = FBase + FLength;
    qint64 afterFileBytes = FEnd - after;
    if (FUtf16) {
        afterFileBytes = 0;
        for (qint64 i = after; i < FEnd; ++i)
            afterFileBytes += IsUtf8Continuation(FStore.Data()[i]) ? 0 : 2;
    }
    FTextOffset += keepFrom;
    FNewStart = FLength - keepFrom;
    FBase += keepFrom;
    const TCheckpoint cp{FTextOffset + FNewStart, FReader->TextFilePos() - afterFileBytes};
    if (cp.Text > FCheckpoints.back().Text)
        FCheckpoints.push_back(cp);
    if (!Take(FNewStart + fresh))
        return false;
    EndAt(FNewStart + fresh);
    return EndSubject(FNewStart);
}

bool TGrepBlockWindow::ReadFrom(qint64 at, qint64 within) {
    const auto next = std::upper_bound(FCheckpoints.begin(), FCheckpoints.end(), at,
                                       [](qint64 v, const TCheckpoint& c) { return v < c.Text; });
    const TCheckpoint cp = *(next - 1);
    // Text still in the store is taken from there (the reader goes on after
    // it); else it is read again (and in UTF-16 always, whose checkpoints are
    // the only file offsets known).
    const qint64 storeText = FTextOffset - FBase;
    if (FReadSize > 0 && cp.Text >= storeText && cp.Text <= storeText + FEnd) {
        FBase = cp.Text - storeText;
    } else {
        if (!FReader->Restart(cp.File))
            return false;
        FBase = FEnd = 0;
    }
    FTextOffset = cp.Text;
    FFresh = FBlockSize;
    FNewStart = 0;
    if (!Take(FBufferSize))
        return false;
    EndAt(FBufferSize);
    if (!EndSubject(0))
        return false;
    while (within >= FTextOffset + FLength && !IsLast())
        if (!Advance(std::clamp<qint64>(at - FTextOffset, 0, FLength), FBlockSize))
            return false;
    return true;
}

} // namespace trawlex
