#pragma once
// The NTFS reader: libntfs-3g opens the volume and reads $MFT (following its
// runs); the records themselves are parsed here.

#include <memory>
#include <string>

#include "volume/Volume.h"

namespace trawlex::volume {

// Opens the NTFS volume on aDevice read-only; nullptr with the error set.
std::unique_ptr<TBackEnd> OpenNtfsVolume(const std::string& aDevice);

} // namespace trawlex::volume
