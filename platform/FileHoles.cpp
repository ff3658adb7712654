#include "platform/FileHoles.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace trawlex {

std::vector<TFileHole> ListFileHoles(int aFd, std::int64_t aSize, std::int64_t aMinLength,
                                     std::int64_t aAlign, std::size_t aMaxHoles) {
    std::vector<TFileHole> holes;
    std::int64_t pos = 0;
    while (pos < aSize && holes.size() < aMaxHoles) {
        const off_t hole = ::lseek(aFd, off_t(pos), SEEK_HOLE);
        if (hole < 0 || hole >= aSize)
            break; // an error, or only the end of the file
        const off_t data = ::lseek(aFd, hole, SEEK_DATA);
        // No data after the hole (ENXIO): it reaches the end of the file.
        const std::int64_t end = data < 0 ? aSize : std::min<std::int64_t>(data, aSize);
        if (data < 0 && errno != ENXIO)
            break;
        const std::int64_t first = (std::int64_t(hole) + aAlign - 1) / aAlign * aAlign;
        const std::int64_t last = end / aAlign * aAlign;
        if (last - first >= aMinLength)
            holes.push_back({first, last - first});
        if (end <= std::int64_t(hole))
            break; // the file changed under us
        pos = end;
    }
    return holes;
}

} // namespace trawlex
