#pragma once
// The holes of a sparse file: ranges the file system holds no data for, which
// read as NUL bytes. Where the file system cannot tell (no SEEK_DATA), a file
// has no holes.

#include <cstdint>
#include <vector>

namespace trawlex {

struct TFileHole {
    std::int64_t Offset = 0;
    std::int64_t Length = 0;
};

// The holes of the first aSize bytes of the open file aFd that are at least
// aMinLength long, in file order, each cut inward to multiples of aAlign. At
// most aMaxHoles are listed: a file cut into more pieces has only its first
// holes listed (the rest read as data). The file position is left undefined.
std::vector<TFileHole> ListFileHoles(int aFd, std::int64_t aSize, std::int64_t aMinLength,
                                     std::int64_t aAlign, std::size_t aMaxHoles);

} // namespace trawlex
