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
    // Both ways of reading: every record at once, and names first with each
    // file's record read on its own afterwards.
    for (const std::uint32_t names : {0u, std::uint32_t(TVX_UPDATE_NAMES_ONLY)}) {
        if (!volume.IsOpen() && !volume.Open(path.c_str()))
            break;
        auto snapshot = std::make_unique<TSnapshot>(volume);
        PFILE_RECORD root = nullptr;
        if (snapshot->Update(TVX_UPDATE_LIST | TVX_UPDATE_EMPTY_FILES | TVX_UPDATE_FOLDERS | names, &root,
                             nullptr, nullptr)) {
            trawlex::fuzz::CheckSnapshot(root, aSize);
            trawlex::fuzz::ForEachRecord(root, aSize, [&](PFILE_RECORD aRecord) {
                if (!(aRecord->Flags & TVX_RECORD_DETAILS_PENDING))
                    return;
                if (!names || aRecord->IsDir)
                    abort(); // only files wait for their records, and only when asked
                if (snapshot->ReadDetails(aRecord) && (aRecord->Flags & TVX_RECORD_DETAILS_PENDING))
                    abort(); // read, yet still pending
            });
        } else if (root) {
            abort(); // a failed snapshot hands out no tree
        }
    }
    close(fd);
    return 0;
}
