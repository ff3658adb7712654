#pragma once
// The text of one file as the content search sees it: the file's bytes decoded
// from its encoding, given to the matcher in subjects of bounded size (blocks)
// that keep the end of the subject before, with the places a read can start
// again from.

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QtGlobal>

#include "scanning/GrepLiteral.h"

namespace trawlex {

enum class TGrepEncoding { Binary, Utf8, Utf16LE, Utf16BE };

// The bytes of one file.
class TGrepByteSource {
public:
    virtual ~TGrepByteSource() = default;
    // Up to Count bytes from the current position; 0 at the end, -1 with errno set on an error.
    virtual qint64 Read(char* buffer, qint64 count) = 0;
    virtual bool Seek(qint64 pos) = 0;
};

// An open file descriptor (not owned).
class TGrepFileSource : public TGrepByteSource {
public:
    explicit TGrepFileSource(int fd) : FFd(fd) {}
    qint64 Read(char* buffer, qint64 count) override;
    bool Seek(qint64 pos) override;

private:
    int FFd;
};

class TGrepMemorySource : public TGrepByteSource {
public:
    explicit TGrepMemorySource(QByteArray data) : FData(std::move(data)) {}
    qint64 Read(char* buffer, qint64 count) override;
    bool Seek(qint64 pos) override;

private:
    QByteArray FData;
    qint64 FPos = 0;
};

// The encoding a byte-order mark at the start of a file announces (Binary for
// none), and the mark's length in bytes.
TGrepEncoding EncodingFromMark(const unsigned char* head, qint64 length);
qint64 MarkLength(TGrepEncoding encoding);

// Sizes of the block-wise search, in bytes of the text given to the matcher.
constexpr qint64 GrepBlockSize = 32768;
// The size of one read of a file's bytes, and of the text decoded at once:
// the kernel's cost is mostly per call.
constexpr qint64 GrepLargeReadSize = qint64(1) << 20;
constexpr qint64 GrepOverlap = 2048;
// A subject takes in a stretch of blank lines up to this long, so as to end
// after it; a longer one ends the subject inside (LastEndInsideLineEnds). Small
// enough to stay in the cache: fresh memory for a larger subject costs more
// than the few more subjects it saves.
constexpr qint64 MaxBlankStretch = qint64(256) << 10;

inline bool IsUtf8Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Replaces every byte that is not part of a well-formed UTF-8 sequence by "?";
// with More set, an incomplete sequence at the end is left for later: the
// result is the length of the text before it.
qint64 SanitizeUtf8(char* text, qint64 length, bool more);

// What ends a line for the expression (the matcher's newline conventions).
enum class TGrepLineEnds { CrLf, Cr, Lf, AnyCrLf, Any, Nul };

// Whether a subject may end at Pos of Text (0 < Pos) with more text to come:
// not right after a line end or a CR, which "$" and "\\Z" would take for (the
// start of) the line end at the end of the text.
bool MayEndSubjectAt(const char* text, qint64 pos, TGrepLineEnds ends, bool utf);
// The last place in (From, To] where a subject of Text may end, between
// characters in UTF-8 (To is one); From when there is none.
qint64 LastSubjectEnd(const char* text, qint64 from, qint64 to, TGrepLineEnds ends, bool utf);
// Where a subject ends inside a stretch of line ends too long to take in: the
// last place in (From, To] between characters in UTF-8 (To is one) that
// neither parts a CR from an LF nor follows a CR whose next byte is not at
// hand; From when there is none. A line end before such a place is whole
// whatever follows; that more text follows is for the matcher to be told.
qint64 LastEndInsideLineEnds(const char* text, qint64 from, qint64 to, bool utf);

// A place in the text from which reading can start again: the text offset and
// the file offset its decoding starts at.
struct TCheckpoint {
    qint64 Text = 0;
    qint64 File = 0;
};

// Turns the file's bytes into the text given to the matcher, block by block,
// each block ending on a character boundary.
class TGrepTextReader {
public:
    // Open-ended, a source that has nothing more now is not at its end: bytes
    // may follow later, until EndText.
    TGrepTextReader(TGrepByteSource& source, TGrepEncoding encoding, qint64 limit, bool openEnded = false)
        : FSource(source), FEncoding(encoding), FLimit(limit), FOpenEnded(openEnded) {}

    void EndText() { FSourceEnd = true; }

    // Up to Max bytes of text at Dest (Max at least 4); -1 with errno set on a read error.
    qint64 Fill(char* dest, qint64 max) {
        switch (FEncoding) {
        case TGrepEncoding::Binary:
            return FillBytes(dest, max);
        case TGrepEncoding::Utf8:
            return FillUtf8(dest, max);
        case TGrepEncoding::Utf16LE:
        case TGrepEncoding::Utf16BE:
            break;
        }
        return FillUtf16(dest, max);
    }

    bool AtEnd() const { return FSourceEnd && FRawPos == FRawLen && FPendingLen == 0; }

    // The file offset at which the text not produced yet begins.
    qint64 TextFilePos() const { return FReadPos - FPendingLen - (FRawLen - FRawPos); }

    // The furthest file offset read so far.
    qint64 BytesRead() const { return FFurthest; }

    bool Restart(qint64 filePos) {
        if (!FSource.Seek(filePos))
            return false;
        FReadPos = filePos;
        FSourceEnd = filePos >= FLimit;
        FRawPos = FRawLen = 0;
        FPendingLen = 0;
        return true;
    }

private:
    qint64 ReadSome(char* dest, qint64 count) {
        count = std::min(count, FLimit - FReadPos);
        if (count <= 0) {
            FSourceEnd = true;
            return 0;
        }
        const qint64 got = FSource.Read(dest, count);
        if (got < 0)
            return -1;
        if (got == 0) {
            // The file became shorter while being read.
            FSourceEnd = !FOpenEnded;
            return 0;
        }
        FReadPos += got;
        FFurthest = std::max(FFurthest, FReadPos);
        if (FReadPos >= FLimit)
            FSourceEnd = true;
        return got;
    }

    qint64 FillBytes(char* dest, qint64 max) {
        qint64 total = 0;
        while (total < max && !FSourceEnd) {
            const qint64 got = ReadSome(dest + total, max - total);
            if (got <= 0)
                return got < 0 ? -1 : total;
            total += got;
        }
        return total;
    }

    qint64 FillUtf8(char* dest, qint64 max) {
        std::memcpy(dest, FPending, std::size_t(FPendingLen));
        qint64 total = FPendingLen;
        FPendingLen = 0;
        const qint64 got = FillBytes(dest + total, max - total);
        if (got < 0)
            return -1;
        total += got;
        const qint64 valid = SanitizeUtf8(dest, total, !FSourceEnd);
        FPendingLen = int(total - valid);
        std::memcpy(FPending, dest + valid, std::size_t(FPendingLen));
        return valid;
    }

    qint64 FillUtf16(char* dest, qint64 max) {
        if (!FRaw)
            FRaw.reset(new char[GrepBlockSize]);
        const bool little = FEncoding == TGrepEncoding::Utf16LE;
        auto unitAt = [&](const unsigned char* p) -> char32_t {
            return little ? char32_t(p[0] | (p[1] << 8)) : char32_t((p[0] << 8) | p[1]);
        };
        qint64 out = 0;
        for (;;) {
            const qint64 avail = FRawLen - FRawPos;
            if (avail < 4 && !FSourceEnd) {
                std::memmove(FRaw.get(), FRaw.get() + FRawPos, std::size_t(avail));
                FRawPos = 0;
                FRawLen = avail;
                const qint64 got = ReadSome(FRaw.get() + avail, GrepBlockSize - avail);
                if (got < 0)
                    return -1;
                if (got == 0 && !FSourceEnd)
                    break; // more bytes come later
                FRawLen += got;
                continue;
            }
            if (avail == 0)
                break;
            // Runs of ASCII, four units at a time (the words are read in the host's order).
            if constexpr (std::endian::native == std::endian::little) {
                const std::uint64_t highBits = little ? 0xFF80FF80FF80FF80ull : 0x80FF80FF80FF80FFull;
                const int lowShift = little ? 0 : 8;
                const char* raw = FRaw.get() + FRawPos;
                qint64 done = 0;
                while (avail - done >= 8 && out + 4 <= max) {
                    std::uint64_t word;
                    std::memcpy(&word, raw + done, 8);
                    if (word & highBits)
                        break;
                    for (int k = 0; k < 4; ++k)
                        dest[out + k] = char((word >> (16 * k + lowShift)) & 0x7F);
                    out += 4;
                    done += 8;
                }
                FRawPos += done;
                if (done > 0)
                    continue;
            }
            {
                // Runs of characters of three UTF-8 bytes (most of a file read in the
                // other byte order).
                const auto* raw = reinterpret_cast<const unsigned char*>(FRaw.get() + FRawPos);
                qint64 done = 0;
                while (avail - done >= 2 && out + 3 <= max) {
                    const unsigned unit = unsigned(unitAt(raw + done));
                    if (unit < 0x800 || (unit >= 0xD800 && unit <= 0xDFFF))
                        break;
                    dest[out] = char(0xE0 | (unit >> 12));
                    dest[out + 1] = char(0x80 | ((unit >> 6) & 0x3F));
                    dest[out + 2] = char(0x80 | (unit & 0x3F));
                    out += 3;
                    done += 2;
                }
                FRawPos += done;
                if (done > 0)
                    continue;
            }
            const auto* p = reinterpret_cast<const unsigned char*>(FRaw.get() + FRawPos);
            char32_t c = '?';
            int used = 2;
            if (avail < 2) {
                // The odd last byte of the file.
                used = 1;
            } else {
                const char32_t unit = unitAt(p);
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    const char32_t next = avail >= 4 ? unitAt(p + 2) : 0;
                    if (next >= 0xDC00 && next <= 0xDFFF) {
                        c = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
                        used = 4;
                    }
                } else if (unit < 0xDC00 || unit > 0xDFFF) {
                    c = unit;
                }
            }
            const int length = Utf8Length(c);
            if (out + length > max)
                break;
            PutUtf8(dest + out, c, length);
            out += length;
            FRawPos += used;
        }
        return out;
    }

    TGrepByteSource& FSource;
    const TGrepEncoding FEncoding;
    const qint64 FLimit;
    const bool FOpenEnded;
    qint64 FReadPos = 0;
    qint64 FFurthest = 0;
    bool FSourceEnd = false;
    char FPending[4] = {};
    int FPendingLen = 0;
    std::unique_ptr<char[]> FRaw;
    qint64 FRawPos = 0;
    qint64 FRawLen = 0;
};

// The bytes handed over last, read once; nothing more until the next ones.
class TChunkSource : public TGrepByteSource {
public:
    void Set(const char* data, qint64 length) {
        FData = data;
        FLength = length;
        FPos = 0;
    }
    qint64 Read(char* buffer, qint64 count) override {
        const qint64 n = std::min(count, FLength - FPos);
        if (n <= 0)
            return 0;
        std::memcpy(buffer, FData + FPos, std::size_t(n));
        FPos += n;
        return n;
    }
    bool Seek(qint64) override { return false; }

private:
    const char* FData = nullptr;
    qint64 FLength = 0;
    qint64 FPos = 0;
};

// Bytes that are written before they are read: a larger size keeps the bytes
// before it but clears nothing, and a large buffer grows in place where the
// system can (a stretch of blank lines grows the subject to megabytes).
class TGrepBuffer {
public:
    char* Data() { return FData.get(); }
    qint64 Size() const { return FSize; }
    // At least Size bytes, the first ones kept; False when out of memory.
    bool Grow(qint64 size) {
        if (size <= FSize)
            return true;
        void* grown = std::realloc(FData.get(), std::size_t(size));
        if (!grown)
            return false;
        FData.release();
        FData.reset(static_cast<char*>(grown));
        FSize = size;
        return true;
    }
    // Exactly Size bytes, none kept.
    bool Reset(qint64 size) {
        if (size != FSize) {
            FData.reset();
            FSize = 0;
        }
        return Grow(size);
    }

private:
    struct TFree {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, TFree> FData;
    qint64 FSize = 0;
};

// The subjects of one text, block after block. Each subject keeps the end of
// the one before (the caller says from where) and then new text; the text is
// decoded many blocks at a time into one store, and a subject is a stretch of
// it (no copy per block). Before the end
// of the text it never ends right after a line end or a CR (MayEndSubjectAt):
// the blank lines at its end start the next subject, and where the new text is
// all blank lines, the subject reads on past them, up to a bound beyond which
// it ends inside them (EndsInsideLineEnds). In UTF-8 a subject begins and ends
// between characters.
class TGrepBlockWindow {
public:
    // BlockSize bytes of new text a block (the first one Overlap more); Keep
    // bytes of room for the kept text; new text of blank lines up to
    // BlankStretch bytes a subject.
    void SetSizes(qint64 blockSize, qint64 overlap, qint64 keep, qint64 blankStretch = MaxBlankStretch);
    void SetLineEnds(TGrepLineEnds ends) { FLineEnds = ends; }

    // The first subject of the first Size bytes of Source, in Encoding. With
    // SkipMark, a byte-order mark of that encoding at the start is the
    // encoding's signature, not text: the text begins after it. False with
    // errno set on a read error.
    bool Begin(TGrepByteSource& source, TGrepEncoding encoding, qint64 size, bool skipMark = false);
    // The next subject: this one's text from KeepFrom on (moved to the next
    // character start in UTF-8), then at least Fresh bytes of new text (blank
    // lines up to the larger of Fresh and BlankStretch).
    bool Advance(qint64 keepFrom, qint64 fresh);
    // A subject read again from the last block start at or before the text
    // offset At, reaching past the text offset Within (or to the end of the
    // text): blank lines held back may have ended the first read before it.
    bool ReadFrom(qint64 at, qint64 within = -1);

    char* Data() { return FStore.Data() + FBase; }
    qint64 Length() const { return FLength; }
    // The text offset of the subject's first byte.
    qint64 TextOffset() const { return FTextOffset; }
    // Where the text after the kept part begins, in the subject.
    qint64 NewStart() const { return FNewStart; }
    // Whether the subject reaches the end of the text.
    bool IsLast() const { return FReader && FReader->AtEnd() && FBase + FLength == FEnd; }
    // Whether the subject ends inside blank lines too long to take in, right
    // after a line end (more text follows).
    bool EndsInsideLineEnds() const { return FInsideLineEnds; }
    // The furthest file offset that a subject reached so far (read so far
    // where the text is decoded only as the subjects need it).
    qint64 BytesRead() const { return !FReader ? 0 : FReadSize > 0 ? FReached : FReader->BytesRead(); }

private:
    // Ends the subject at the last place after NewFrom where it may end, holding
    // back the rest for the next one; False with errno set on a read error.
    bool EndSafely(qint64 newFrom);
    // Holds back the subject's text from End for the next one.
    bool HoldFrom(qint64 end);
    // Makes at least Want bytes of text stand in the store from the subject's
    // start (fewer at the text's end or while nothing more comes): what was
    // decoded ahead, then a read of at least ReadSize bytes; False with errno
    // set on a read error.
    bool Take(qint64 want);
    // Ends the subject Length bytes after its start (or at the text's end), in
    // UTF-8 between characters.
    void EndAt(qint64 length);
    // Ends the subject safely (EndSafely) and notes how far it reaches.
    bool EndSubject(qint64 newFrom);

    qint64 FBlockSize = GrepBlockSize;
    qint64 FOverlap = GrepOverlap;
    qint64 FBufferSize = GrepBlockSize + GrepOverlap;
    qint64 FBlankStretch = MaxBlankStretch;
    qint64 FFresh = GrepBlockSize; // the new text asked for (a longer stretch if more)
    bool FInsideLineEnds = false;
    bool FUtf = false;
    TGrepLineEnds FLineEnds = TGrepLineEnds::CrLf;
    bool FUtf16 = false;
    std::unique_ptr<TGrepTextReader> FReader;
    // The text decoded at once: as much as one large read, and no more than
    // the subjects need in UTF-16 (whose held line ends alone can be told
    // back into file offsets).
    qint64 FReadSize = 0;
    TGrepBuffer FStore;
    qint64 FBase = 0;       // the store offset of the subject's start
    qint64 FEnd = 0;        // the end of the store's text (past the subject: held and decoded ahead)
    qint64 FHeldLength = 0; // line-end bytes held back from the subject
    qint64 FReached = 0;    // see BytesRead
    std::vector<TCheckpoint> FCheckpoints;
    qint64 FLength = 0;
    qint64 FTextOffset = 0;
    qint64 FNewStart = 0;
};

} // namespace trawlex
