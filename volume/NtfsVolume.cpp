#include "volume/NtfsVolume.h"

#include "volume/VolumeErrors.h"

namespace trawlex::volume {

std::unique_ptr<TBackEnd> OpenNtfsVolume(const std::string& aDevice) {
    SetError(TVX_ERROR_UNKNOWN_FILE_SYSTEM, aDevice.c_str());
    return nullptr;
}

} // namespace trawlex::volume
