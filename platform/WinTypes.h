/*
 * Defines time types, attribute bits, drive types, volume flags and error codes in Windows terms
 * as plain constants, so records and routines can use them on Linux. WindowsErrorFromErrno turns
 * errno values into the error codes.
 */
#pragma once
// The few Windows types, attribute bits and error codes that the program's
// records and routines are defined in terms of.

#include <cstdint>

#include <QChar>
#include <QtGlobal>

namespace trawlex {

// 100-nanosecond ticks since 1601-01-01 UTC.
using FILETIME = std::uint64_t;

// A date-time: days since 1899-12-30, time of day as the fraction.
using TDate = double;

// Only the forward slash separates folders here; a backslash is an ordinary name character on
// Linux.
inline constexpr QChar PathDelim = u'/';
// Linux file names differ by case: /data/A and /data/a are two folders.
inline constexpr Qt::CaseSensitivity PathCaseSensitivity = Qt::CaseSensitive;

// Attribute values are single bits combined with OR: a hidden read-only file has 0x1 | 0x2 = 0x3,
// and a test reads attr & FILE_ATTRIBUTE_HIDDEN.
inline constexpr std::uint32_t FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr std::uint32_t FILE_ATTRIBUTE_HIDDEN = 0x2;
inline constexpr std::uint32_t FILE_ATTRIBUTE_SYSTEM = 0x4;
inline constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr std::uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr std::uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr std::uint32_t FILE_ATTRIBUTE_TEMPORARY = 0x100;
inline constexpr std::uint32_t FILE_ATTRIBUTE_SPARSE_FILE = 0x200;
inline constexpr std::uint32_t FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
inline constexpr std::uint32_t FILE_ATTRIBUTE_COMPRESSED = 0x800;
inline constexpr std::uint32_t FILE_ATTRIBUTE_OFFLINE = 0x1000;
inline constexpr std::uint32_t FILE_ATTRIBUTE_NOT_CONTENT_INDEXED = 0x2000;
inline constexpr std::uint32_t FILE_ATTRIBUTE_ENCRYPTED = 0x4000;
inline constexpr std::uint32_t FILE_ATTRIBUTE_INTEGRITY_STREAM = 0x8000;
inline constexpr std::uint32_t FILE_ATTRIBUTE_VIRTUAL = 0x10000;
inline constexpr std::uint32_t FILE_ATTRIBUTE_NO_SCRUB_DATA = 0x20000;
inline constexpr std::uint32_t FILE_ATTRIBUTE_RECALL_ON_OPEN = 0x40000;
inline constexpr std::uint32_t FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS = 0x400000;

// Windows drive-type codes.
enum : int {
    DRIVE_UNKNOWN = 0,
    DRIVE_NO_ROOT_DIR = 1,
    DRIVE_REMOVABLE = 2,
    DRIVE_FIXED = 3,
    DRIVE_REMOTE = 4,
    DRIVE_CDROM = 5,
    DRIVE_RAMDISK = 6,
};

// File-system flags of the volume information.
inline constexpr std::uint32_t FILE_CASE_SENSITIVE_SEARCH = 0x1;
// Volume flags are bits too, combined with OR into one mask.
inline constexpr std::uint32_t FILE_CASE_PRESERVED_NAMES = 0x2;
inline constexpr std::uint32_t FILE_UNICODE_ON_DISK = 0x4;
inline constexpr std::uint32_t FILE_PERSISTENT_ACLS = 0x8;
inline constexpr std::uint32_t FILE_SUPPORTS_SPARSE_FILES = 0x40;
inline constexpr std::uint32_t FILE_READ_ONLY_VOLUME = 0x80000;
inline constexpr std::uint32_t FILE_SUPPORTS_HARD_LINKS = 0x400000;

// WindowsErrorFromErrno gives this for errno 0.
inline constexpr std::uint32_t ERROR_SUCCESS = 0;
inline constexpr std::uint32_t ERROR_INVALID_FUNCTION = 1;
inline constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr std::uint32_t ERROR_PATH_NOT_FOUND = 3;
// EMFILE and ENFILE both map here, so a caller cannot tell the process limit from the system one.
inline constexpr std::uint32_t ERROR_TOO_MANY_OPEN_FILES = 4;
// EACCES, EPERM and EISDIR all end here, and SystemErrorMessage gives this code a fixed text.
inline constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr std::uint32_t ERROR_INVALID_HANDLE = 6;
inline constexpr std::uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr std::uint32_t ERROR_BAD_FORMAT = 11;
inline constexpr std::uint32_t ERROR_NOT_SAME_DEVICE = 17;
inline constexpr std::uint32_t ERROR_NOT_READY = 21;
inline constexpr std::uint32_t ERROR_NO_MORE_FILES = 18;
inline constexpr std::uint32_t ERROR_WRITE_PROTECT = 19;
// The fallback of WindowsErrorFromErrno for any errno without a table row, and also the code that
// EIO maps to.
inline constexpr std::uint32_t ERROR_GEN_FAILURE = 31;
inline constexpr std::uint32_t ERROR_SHARING_VIOLATION = 32;
// No errno maps here: ENOSPC and EDQUOT both give ERROR_DISK_FULL.
inline constexpr std::uint32_t ERROR_HANDLE_DISK_FULL = 39;
inline constexpr std::uint32_t ERROR_NOT_SUPPORTED = 50;
// No errno maps here either: EEXIST gives ERROR_ALREADY_EXISTS.
inline constexpr std::uint32_t ERROR_FILE_EXISTS = 80;
inline constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr std::uint32_t ERROR_DISK_FULL = 112;
inline constexpr std::uint32_t ERROR_INVALID_NAME = 123;
inline constexpr std::uint32_t ERROR_DIR_NOT_EMPTY = 145;
inline constexpr std::uint32_t ERROR_BUSY = 170;
inline constexpr std::uint32_t ERROR_ALREADY_EXISTS = 183;
inline constexpr std::uint32_t ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr std::uint32_t ERROR_DIRECTORY = 267;
// Given for ECANCELED, whose system text becomes its message.
inline constexpr std::uint32_t ERROR_CANCELLED = 1223;
inline constexpr std::uint32_t ERROR_CANT_RESOLVE_FILENAME = 1921;

} // namespace trawlex
