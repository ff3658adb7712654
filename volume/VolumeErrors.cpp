/*
 * Keeps the library's last error in the table from ExportTable. SetError stores our error number
 * with its text and any detail, plus a Windows-style code and the system message from errno.
 * ClearError zeroes both codes and empties both texts. The texts live in two static UTF-16 buffers
 * the table points at, so each call overwrites what callers read before.
 */
#include "volume/VolumeErrors.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "volume/WideText.h"

namespace trawlex::volume {

namespace {

// Static storage keeps ErrorStr and SysErrorStr valid after SetError returns.
char16_t GErrorText[512];
char16_t GSysErrorText[512];

// Copies at most aCapacity - 1 units and always terminates: a 600-unit text in a 512-unit buffer
// keeps 511 units, with the zero at index 511.
void CopyText(char16_t* aBuffer, std::size_t aCapacity, const std::u16string& aText) {
    const std::size_t n = aText.size() < aCapacity - 1 ? aText.size() : aCapacity - 1;
    std::memcpy(aBuffer, aText.data(), n * sizeof(char16_t));
    aBuffer[n] = 0;
}

} // namespace

std::uint32_t WindowsCodeOfErrno(int aErrno) {
    switch (aErrno) {
    case 0:
        return 0;
    case ENOENT:
        return 2; // file not found
    case ENOTDIR:
        return 3; // path not found
    case EACCES:
    case EPERM:
    case EROFS:
        return 5; // access denied
    case EBUSY:
        return 32; // sharing violation
    case ENOMEM:
        return 8;
    case EINVAL:
        return 87;
    case EIO:
        return 1117; // I/O device error
    default:
        // Bit 29 marks a code with no Windows match and keeps the errno in the low bits, e.g.
        // errno 28 gives 0x2000001C.
        return 0x20000000u | std::uint32_t(aErrno); // customer bit: a system error without a Windows twin
    }
}

const char* ErrorText(std::uint32_t aErrorId) {
    switch (aErrorId) {
    case TVX_ERROR_NONE:
        return "No error";
    case TVX_ERROR_BAD_HANDLE:
        return "Invalid handle";
    case TVX_ERROR_NOT_SUPPORTED:
        return "Not supported by this volume library";
    case TVX_ERROR_NO_VOLUME:
        return "The path names no volume";
    case TVX_ERROR_UNKNOWN_FILE_SYSTEM:
        return "The file system of the volume is not supported";
    case TVX_ERROR_DAMAGED:
        return "The file system is damaged";
    case TVX_ERROR_NO_MEMORY:
        return "Out of memory";
    case TVX_ERROR_STOPPED:
        return "Stopped";
    case TVX_ERROR_NOT_OPEN:
        return "The volume is not open";
    case TVX_ERROR_READ:
        return "The volume could not be read";
    case TVX_ERROR_OPEN_DEVICE:
        return "The volume's device could not be opened";
    default:
        return "Unknown error";
    }
}

TUNDELETE_EXPORT_TABLE& ExportTable();

void SetError(std::uint32_t aErrorId, const char* aText, int aErrno) {
    TUNDELETE_EXPORT_TABLE& table = ExportTable();
    table.ErrorID = aErrorId;
    std::string text = ErrorText(aErrorId);
    // Detail is appended only when it is non-empty and differs from the standard text, e.g.
    // TVX_ERROR_READ with "short read" gives "The volume could not be read: short read".
    if (aText && *aText && std::strcmp(aText, text.c_str()) != 0)
        text += std::string(": ") + aText;
    CopyText(GErrorText, std::size(GErrorText), Utf8ToUtf16(text));
    table.ErrorStr = GErrorText;
    table.SysErrorID = WindowsCodeOfErrno(aErrno);
    char buffer[256] = {};
    const char* sys = aErrno ? strerror_r(aErrno, buffer, sizeof buffer) : "";
    CopyText(GSysErrorText, std::size(GSysErrorText), Utf8ToUtf16(sys ? sys : ""));
    table.SysErrorStr = GSysErrorText;
}

void ClearError() {
    TUNDELETE_EXPORT_TABLE& table = ExportTable();
    table.ErrorID = 0;
    table.SysErrorID = 0;
    GErrorText[0] = 0;
    GSysErrorText[0] = 0;
    // Pointing at emptied buffers, not null, gives readers an empty string.
    table.ErrorStr = GErrorText;
    table.SysErrorStr = GSysErrorText;
}

} // namespace trawlex::volume
