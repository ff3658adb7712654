#pragma once
// The ext2/ext3/ext4 reader over libext2fs.

#include <cstdint>
#include <memory>
#include <string>

#include "volume/Volume.h"

namespace trawlex::volume {

// Opens the file system on aDevice read-only; nullptr with the error set.
std::unique_ptr<TBackEnd> OpenExtVolume(const std::string& aDevice);

// FILETIME of an ext4 time: seconds as stored, and the extra word (epoch bits
// and nanoseconds) when the inode has it.
std::uint64_t ExtFileTime(std::uint32_t aSeconds, std::uint32_t aExtra, bool aHasExtra);

} // namespace trawlex::volume
