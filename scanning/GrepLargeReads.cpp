#include "scanning/GrepLargeReads.h"

#include <algorithm>
#include <cstring>

namespace trawlex {

char* TGrepReadBuffer::Data() {
    if (!FData)
        // aligned_alloc wants a multiple of the alignment.
        FData.reset(static_cast<char*>(std::aligned_alloc(4096, std::size_t((FSize + 4095) & ~qint64(4095)))));
    return FData.get();
}

qint64 TGrepLargeReadSource::Read(char* buffer, qint64 count) {
    if (count <= 0)
        return 0;
    if (FPos < FStart || FPos >= FStart + FLength) {
        char* data = FBuffer.Data();
        if (FSourcePos != FPos) {
            if (!FSource.Seek(FPos))
                return -1;
            FSourcePos = FPos;
        }
        if (!data || count >= FBuffer.Size() / 2) {
            // The reader's own buffer (also when out of memory for this one).
            const qint64 got = FSource.Read(buffer, count);
            if (got > 0)
                FPos = FSourcePos += got;
            return got;
        }
        FStart = FPos;
        FLength = 0;
        // At the start, an eighth of the buffer: a small file is read whole
        // all the same, and the later reads of a big one go straight into the
        // reader's buffer (fresh memory is dear to touch for nothing).
        const qint64 size = FPos == 0 ? std::max(count, FBuffer.Size() / 8) : FBuffer.Size();
        const qint64 got = FSource.Read(data, size);
        if (got <= 0)
            return got;
        FLength = got;
        FSourcePos += got;
    }
    const qint64 n = std::min(count, FStart + FLength - FPos);
    std::memcpy(buffer, FBuffer.Data() + (FPos - FStart), std::size_t(n));
    FPos += n;
    return n;
}

bool TGrepLargeReadSource::Seek(qint64 pos) {
    if (pos >= FStart && pos < FStart + FLength) {
        FPos = pos;
        return true;
    }
    if (!FSource.Seek(pos))
        return false;
    FPos = FSourcePos = pos;
    return true;
}

} // namespace trawlex
