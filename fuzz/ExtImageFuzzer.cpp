// Small ext2/ext4 images from hostile bytes, read the way the volume library
// reads a volume: an error or a sound tree, never a crash or a hang.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "VolumeTreeCheck.h"
#include "volume/SnapshotTree.h"
#include "volume/Volume.h"
#include "volume/WideText.h"

using namespace trawlex::volume;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* aData, std::size_t aSize) {
    if (aSize < 2048 || aSize > (1 << 20))
        return 0;
    const int fd = memfd_create("image", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (write(fd, aData, aSize) != ssize_t(aSize)) {
        close(fd);
        return 0;
    }
    const std::u16string path = Utf8ToUtf16("/proc/self/fd/" + std::to_string(fd));
    TVolume volume;
    if (volume.Open(path.c_str())) {
        auto snapshot = std::make_unique<TSnapshot>(volume);
        PFILE_RECORD root = nullptr;
        if (snapshot->Update(TVX_UPDATE_LIST | TVX_UPDATE_EMPTY_FILES | TVX_UPDATE_FOLDERS, &root, nullptr,
                             nullptr))
            trawlex::fuzz::CheckSnapshot(root, aSize);
        else if (root)
            abort(); // a failed snapshot hands out no tree
    }
    close(fd);
    return 0;
}
