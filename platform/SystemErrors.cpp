/*
 * Translates errno values to Windows error codes through one table, and turns codes back into
 * messages. A code with a fixed text gets that text. Any other code borrows the system message of
 * the first errno row that maps to it, and anything left gets a numbered text.
 */
#include "platform/SystemErrors.h"

#include <cerrno>
#include <cstring>

#include "platform/WinTypes.h"

namespace trawlex {

namespace {

struct TErrnoMapping {
    int Errno;
    std::uint32_t Code;
};

// First row per code is also the errno whose message describes that code.
constexpr TErrnoMapping Mappings[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_WRITE_PROTECT},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EBUSY, ERROR_BUSY},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {EEXIST, ERROR_ALREADY_EXISTS},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {EBADF, ERROR_INVALID_HANDLE},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
    {EISDIR, ERROR_ACCESS_DENIED},
    {ENOTSUP, ERROR_NOT_SUPPORTED},
    {ENXIO, ERROR_NOT_READY},
    {ENODEV, ERROR_NOT_READY},
    {ENOMEDIUM, ERROR_NOT_READY},
    {EIO, ERROR_GEN_FAILURE},
    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {ECANCELED, ERROR_CANCELLED},
};

} // namespace

// The first matching row wins. For example, EDQUOT gives ERROR_DISK_FULL, and an errno with no
// row, such as E2BIG, gives ERROR_GEN_FAILURE.
std::uint32_t WindowsErrorFromErrno(int err) {
    if (err == 0)
        return ERROR_SUCCESS;
    for (const auto& m : Mappings)
        if (m.Errno == err)
            return m.Code;
    return ERROR_GEN_FAILURE;
}

QString ErrnoMessage(int err) {
    char buffer[256];
    // GNU strerror_r returns the message, which need not live in the buffer.
    const char* text = strerror_r(err, buffer, sizeof buffer);
    // The full stop is added here, and ErrnoReason takes it off again.
    return QString::fromLocal8Bit(text) + QLatin1Char('.');
}

QString ErrnoReason(int err) {
    QString reason = ErrnoMessage(err);
    if (reason.endsWith(u'.'))
        reason.chop(1);
    return reason;
}

QString SystemErrorMessage(std::uint32_t code) {
    switch (code) {
    case ERROR_SUCCESS:
        return QStringLiteral("The operation completed successfully.");
    case ERROR_FILE_NOT_FOUND:
        return QStringLiteral("The system cannot find the file specified.");
    case ERROR_PATH_NOT_FOUND:
        return QStringLiteral("The system cannot find the path specified.");
    case ERROR_ACCESS_DENIED:
        return QStringLiteral("Access is denied.");
    case ERROR_SHARING_VIOLATION:
        return QStringLiteral(
            "The process cannot access the file because it is being used by another process.");
    // These three codes have no table row, so without a fixed text they would fall to the numbered
    // message.
    case ERROR_NO_MORE_FILES:
        return QStringLiteral("There are no more files.");
    case ERROR_DIRECTORY:
        return QStringLiteral("The directory name is invalid.");
    case ERROR_INVALID_NAME:
        return QStringLiteral("The filename, directory name, or volume label syntax is incorrect.");
    default:
        break;
    }
    // The search is by code, so of several rows the first wins. ERROR_DISK_FULL reads as ENOSPC's
    // message, not EDQUOT's, while ERROR_BAD_FORMAT has no row and becomes "System error 11.".
    for (const auto& m : Mappings)
        if (m.Code == code)
            return ErrnoMessage(m.Errno);
    return QStringLiteral("System error %1.").arg(code);
}

} // namespace trawlex
