#pragma once
// errno values mapped to the Windows error codes the program tests, and
// readable messages for both.

#include <cstdint>

#include <QString>

namespace trawlex {

std::uint32_t WindowsErrorFromErrno(int err);

// The system's message for an errno value.
QString ErrnoMessage(int err);
// The same without the full stop, to go inside a sentence ("...: Permission denied").
QString ErrnoReason(int err);

// A readable message for a Windows error code (as produced by WindowsErrorFromErrno).
QString SystemErrorMessage(std::uint32_t code);

} // namespace trawlex
