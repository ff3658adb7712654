#pragma once
// Window lengths are kept in 96-dpi units and converted to a monitor's pixels.

namespace trawlex {

inline constexpr int DefaultPixelsPerInch = 96;

// Value * pixelsPerInch / 96, rounded to the nearest integer, halves away from zero.
int ScaleForMonitor(int pixelsPerInch, int value);

// Value / (pixelsPerInch / 96), truncated toward zero.
int UnscaleForMonitor(int pixelsPerInch, int value);

} // namespace trawlex
