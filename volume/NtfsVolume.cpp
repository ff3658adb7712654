/*
 * Opens an NTFS device read-only through libntfs-3g and turns its master file table into the
 * snapshot tree. OpenNtfsVolume silences the library's logging, mounts the device and wraps the
 * mounted volume in TNtfsVolume, which unmounts it when destroyed. Build reads $MFT in batches,
 * parses each record and hands it to TNtfsTreeBuilder strictly in record-number order. It then
 * frees the batch buffer and gives Finish a lambda that reads single records again. Progress runs
 * from 0 to 700 while reading and from 700 to 980 while building; a stop request at any check
 * returns nullptr with the error set.
 */
#include "volume/NtfsVolume.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include <sys/stat.h>
#include <time.h>

// The library's headers expect its configuration macros.
#define HAVE_TIME_H 1
#define HAVE_SYS_STAT_H 1
extern "C" {
#include <ntfs-3g/attrib.h>
#include <ntfs-3g/logging.h>
#include <ntfs-3g/types.h>
#include <ntfs-3g/volume.h>
}
#undef min
#undef max

#include "volume/NtfsRecords.h"
#include "volume/VolumeErrors.h"

namespace trawlex::volume {

namespace {

// Records fetched per pread: with 1024-byte records the buffer is 1 MiB, and the 65536-byte cap on
// the record size below bounds it at 64 MiB.
constexpr std::uint64_t RecordsPerRead = 1024;

class TNtfsVolume : public TBackEnd {
public:
    explicit TNtfsVolume(ntfs_volume* aVolume) : FVolume(aVolume) {}
    ~TNtfsVolume() override { ntfs_umount(FVolume, FALSE); }

    std::int32_t ClusterSize() const override { return std::int32_t(FVolume->cluster_size); }
    PTVX_ENTRY Build(TEntryBuilder& aBuilder, TProgress& aProgress, std::uint32_t aFlags) override;

private:
    ntfs_volume* FVolume;
};

PTVX_ENTRY TNtfsVolume::Build(TEntryBuilder& aBuilder, TProgress& aProgress, std::uint32_t aFlags) {
    const std::size_t recordSize = FVolume->mft_record_size;
    ntfs_attr* mft = FVolume->mft_na;
    // ParseMftRecord needs a size that is a multiple of 512 for the fix-ups, and the upper bound
    // limits the batch buffer.
    if (!mft || recordSize < 512 || recordSize % 512 != 0 || recordSize > 65536) {
        SetError(TVX_ERROR_DAMAGED, "the master file table cannot be read");
        return nullptr;
    }
    if (!aProgress.Phase(u"Reading file records", 0, 700)) {
        SetError(TVX_ERROR_STOPPED, nullptr);
        return nullptr;
    }
    // $MFT is read through its own run list, so a fragmented table is followed.
    const std::uint64_t count = std::uint64_t(mft->initialized_size) / recordSize;
    // The tree builder numbers records in 32 bits, so a larger count cannot be represented.
    if (count > NtfsMaxRecords) {
        SetError(TVX_ERROR_DAMAGED, "the master file table is larger than any volume holds");
        return nullptr;
    }
    // Each record becomes entries as it is read; only the entries are kept.
    TNtfsTreeBuilder tree(aBuilder, aFlags);
    // One record object is parsed into and then moved into the tree for every slot.
    TNtfsRecord record;
    std::vector<std::uint8_t> buffer(RecordsPerRead * recordSize);
    for (std::uint64_t first = 0; first < count; first += RecordsPerRead) {
        const std::uint64_t n = std::min(RecordsPerRead, count - first);
        const s64 got = ntfs_attr_pread(mft, s64(first * recordSize), s64(n * recordSize), buffer.data());
        if (got < 0) {
            SetError(TVX_ERROR_READ, "the master file table", errno);
            return nullptr;
        }
        // A short read keeps only whole records: 2.5 records' worth of bytes adds 2, and the loop
        // then stops below.
        const std::uint64_t whole = std::uint64_t(got) / recordSize;
        for (std::uint64_t i = 0; i < whole; ++i) {
            // Torn and damaged records are passed over as empty ones.
            if (ParseMftRecord(buffer.data() + i * recordSize, recordSize, first + i, record) != TNtfsParse::Ok)
                record = TNtfsRecord{};
            tree.Add(std::move(record));
            if (!aProgress.Tick()) {
                SetError(TVX_ERROR_STOPPED, nullptr);
                return nullptr;
            }
        }
        if (whole < n)
            break; // the table ends early
        if (!aProgress.Step(first + n, count)) {
            SetError(TVX_ERROR_STOPPED, nullptr);
            return nullptr;
        }
    }
    // Swapping with an empty vector releases the capacity before the build phase; clear() would
    // keep it.
    std::vector<std::uint8_t>().swap(buffer);
    if (!aProgress.Phase(u"Building the folder tree", 700, 980)) {
        SetError(TVX_ERROR_STOPPED, nullptr);
        return nullptr;
    }
    // A record that extension records add to is read once more.
    const auto reread = [&](std::uint64_t aNumber, TNtfsRecord& aRecord) {
        std::vector<std::uint8_t> bytes(recordSize);
        // errno is cleared so that a short read that sets no errno is reported as EIO.
        errno = 0;
        // The lambda captures mft and recordSize by reference and is used only inside the Finish
        // call below. It returns false only on a failed read; an unparsable record becomes empty,
        // as in the first pass.
        if (ntfs_attr_pread(mft, s64(aNumber * recordSize), s64(recordSize), bytes.data()) != s64(recordSize)) {
            SetError(TVX_ERROR_READ, "the master file table", errno ? errno : EIO);
            return false;
        }
        if (ParseMftRecord(bytes.data(), recordSize, aNumber, aRecord) != TNtfsParse::Ok)
            aRecord = TNtfsRecord{};
        return true;
    };
    return tree.Finish(aProgress, reread);
}

} // namespace

std::unique_ptr<TBackEnd> OpenNtfsVolume(const std::string& aDevice) {
    // The library reports to standard error; our errors go through the table.
    ntfs_log_set_handler(ntfs_log_handler_null);
    errno = 0;
    // Read-only and forensic flags, so the mount does not write to the volume.
    ntfs_volume* volume = ntfs_mount(aDevice.c_str(), ntfs_mount_flags(NTFS_MNT_RDONLY | NTFS_MNT_FORENSIC));
    if (!volume) {
        const int err = errno;
        // Permission failures are reported against the device; every other failure is reported as
        // a volume that cannot be opened.
        if (err == EACCES || err == EPERM)
            SetError(TVX_ERROR_OPEN_DEVICE, aDevice.c_str(), err);
        else
            SetError(TVX_ERROR_DAMAGED, "the NTFS volume could not be opened", err);
        return nullptr;
    }
    return std::make_unique<TNtfsVolume>(volume);
}

} // namespace trawlex::volume
