#include "core/MonitorScale.h"

#include <cstdint>

namespace trawlex {

namespace {

// A monitor that reports no density is taken as a 96-dpi one.
std::int64_t Density(int pixelsPerInch) {
    return pixelsPerInch > 0 ? pixelsPerInch : DefaultPixelsPerInch;
}

} // namespace

int ScaleForMonitor(int pixelsPerInch, int value) {
    // Integer arithmetic: exact for every input, unlike a floating quotient.
    const std::int64_t product = std::int64_t(value) * Density(pixelsPerInch);
    std::int64_t quotient = product / DefaultPixelsPerInch;
    const std::int64_t remainder = product % DefaultPixelsPerInch;
    if (2 * (remainder < 0 ? -remainder : remainder) >= DefaultPixelsPerInch)
        quotient += product < 0 ? -1 : 1;
    return int(quotient);
}

int UnscaleForMonitor(int pixelsPerInch, int value) {
    return int(std::int64_t(value) * DefaultPixelsPerInch / Density(pixelsPerInch));
}

} // namespace trawlex
