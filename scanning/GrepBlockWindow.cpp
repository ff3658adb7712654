#include "scanning/GrepBlockWindow.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

void TGrepBlockWindow::SetSizes(qint64 blockSize, qint64 overlap, qint64 keep) {
    FBlockSize = blockSize;
    FOverlap = overlap;
    FBufferSize = blockSize + keep;
}

bool TGrepBlockWindow::Begin(TGrepByteSource& source, TGrepEncoding encoding, qint64 size) {
    // The buffers live as long as the window, so one window serves many files.
    if (qint64(FStore.size()) != FBufferSize)
        std::vector<char>(std::size_t(FBufferSize)).swap(FStore);
    FUtf = encoding != TGrepEncoding::Binary;
    FCrFileBytes = encoding == TGrepEncoding::Utf16LE || encoding == TGrepEncoding::Utf16BE ? 2 : 1;
    FReader.reset();
    FLength = FTextOffset = FNewStart = FHeldLength = 0;
    if (!source.Seek(0))
        return false;
    FReader = std::make_unique<TGrepTextReader>(source, encoding, size);
    FLength = FReader->Fill(FStore.data(), FBlockSize + FOverlap);
    if (FLength < 0)
        return false;
    HoldCrRun(0);
    FCheckpoints.assign(1, TCheckpoint{});
    return true;
}

void TGrepBlockWindow::HoldCrRun(qint64 newFrom) {
    FHeldLength = 0;
    if (FReader->AtEnd() || FLength < 1)
        return;
    const char* buf = FStore.data();
    qint64 run = FLength;
    if (buf[run - 1] == '\n' && run >= 2 && buf[run - 2] == '\r')
        --run;
    if (buf[run - 1] != '\r')
        return;
    while (run > 0 && buf[run - 1] == '\r')
        --run;
    if (run <= newFrom)
        return;
    FHeldLength = FLength - run;
    if (qint64(FHeld.size()) < FHeldLength)
        FHeld.resize(std::size_t(FHeldLength));
    std::memcpy(FHeld.data(), buf + run, std::size_t(FHeldLength));
    FLength = run;
}

bool TGrepBlockWindow::Advance(qint64 keepFrom, qint64 fresh) {
    char* buf = FStore.data();
    keepFrom = std::clamp<qint64>(keepFrom, 0, FLength);
    if (FUtf)
        while (keepFrom < FLength && IsUtf8Continuation(buf[keepFrom]))
            ++keepFrom;
    // The held run comes first; a little new text always follows it.
    fresh = std::max(fresh, FHeldLength + 4);
    std::memmove(buf, buf + keepFrom, std::size_t(FLength - keepFrom));
    FTextOffset += keepFrom;
    FNewStart = FLength - keepFrom;
    if (qint64(FStore.size()) < FNewStart + fresh) {
        FStore.resize(std::size_t(FNewStart + fresh));
        buf = FStore.data();
    }
    const TCheckpoint cp{FTextOffset + FNewStart, FReader->TextFilePos() - FHeldLength * FCrFileBytes};
    if (cp.Text > FCheckpoints.back().Text)
        FCheckpoints.push_back(cp);
    qint64 filled = FNewStart;
    if (FHeldLength > 0)
        std::memcpy(buf + filled, FHeld.data(), std::size_t(FHeldLength));
    filled += FHeldLength;
    const qint64 got = FReader->Fill(buf + filled, fresh - (filled - FNewStart));
    if (got < 0)
        return false;
    FLength = filled + got;
    HoldCrRun(FNewStart);
    return true;
}

bool TGrepBlockWindow::ReadFrom(qint64 at) {
    const auto next = std::upper_bound(FCheckpoints.begin(), FCheckpoints.end(), at,
                                       [](qint64 v, const TCheckpoint& c) { return v < c.Text; });
    const TCheckpoint cp = *(next - 1);
    if (!FReader->Restart(cp.File))
        return false;
    FTextOffset = cp.Text;
    FLength = FReader->Fill(FStore.data(), FBufferSize);
    if (FLength < 0)
        return false;
    HoldCrRun(0);
    FNewStart = 0;
    return true;
}

} // namespace trawlex
