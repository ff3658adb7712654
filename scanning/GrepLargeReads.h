#pragma once
// Reading a file's bytes in large reads: the kernel's cost is mostly per
// call, so a big file is read a few MiB at a time into one buffer that the
// searcher keeps for all its files, and the blocks of the search are taken
// from there. Going back a little (a partial match read again) stays inside
// the buffer without a read; a read as large as the buffer's half goes
// straight into the reader's buffer, and the first read is smaller.

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "scanning/GrepBlockWindow.h"

namespace trawlex {

// An aligned buffer of one read, made when first needed (small reads put many
// read edges into a short text in tests).
class TGrepReadBuffer {
public:
    explicit TGrepReadBuffer(qint64 size = GrepLargeReadSize) : FSize(std::max<qint64>(size, 1)) {}
    char* Data();
    qint64 Size() const { return FSize; }

private:
    qint64 FSize;
    struct TFree {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, TFree> FData;
};

// The bytes of Source, read through Buffer (not owned; one source at a time
// uses it).
class TGrepLargeReadSource : public TGrepByteSource {
public:
    TGrepLargeReadSource(TGrepByteSource& source, TGrepReadBuffer& buffer) : FSource(source), FBuffer(buffer) {}
    qint64 Read(char* buffer, qint64 count) override;
    bool Seek(qint64 pos) override;

private:
    TGrepByteSource& FSource;
    TGrepReadBuffer& FBuffer;
    qint64 FStart = 0;   // the source position of the buffer's first byte
    qint64 FLength = 0;  // bytes in the buffer
    qint64 FPos = 0;     // the position of the next Read
    qint64 FSourcePos = 0;
};

} // namespace trawlex
