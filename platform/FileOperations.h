#pragma once
// Deleting, flushing and sizing single entries, with Windows error codes.
// Names go through the file-name codec; paths beyond the system's length
// limit are reached through their parent folder. Where an entry is removed,
// no link is followed: neither the entry itself nor any folder on its path
// (1921 when one of them is a link), so a deletion never lands elsewhere.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QString>

namespace trawlex {

// Removes the entry Name names (a link itself, never its target) as the
// system's file deletion does; 0 or a Windows error code (2 when it is not
// there, 3 when its folder is not there, 5 for a folder).
std::uint32_t DeleteFileEntry(const QString& fileName);

// Removes the empty folder Path (a trailing delimiter is allowed). A link to a
// folder is removed itself, as the system removes a folder link; 0 or a
// Windows error code (145 when not empty, 267 when Path is no folder).
std::uint32_t RemoveFolderEntry(const QString& path);

// The same for an entry below Base, a folder the user chose: Base is reached
// as given, links included, but no component below it is ever followed (1921
// when one is a link). An entry that is not below Base is treated as above.
std::uint32_t DeleteFileEntryBelow(const QString& base, const QString& fileName);
std::uint32_t RemoveFolderEntryBelow(const QString& base, const QString& path);

// The folder holding the entry Path, opened as a removal opens it (Base
// followed, nothing below it), for the *at calls of other routines: 0 with
// the descriptor (the caller closes it) and the entry's name, or a Windows
// error code.
std::uint32_t OpenEntryFolder(const QString& base, const QString& path, int& folderFd, QByteArray& name);

// Writes the buffers of the file system holding Root to disk; 0 or a Windows
// error code (ERROR_ACCESS_DENIED, nothing flushed, when this process may not
// read the volume's block device or it has none).
std::uint32_t FlushVolumeOf(const QString& root);

// The size of the regular file at FileName (links followed), opened for
// reading; -1 when it cannot be opened or is no regular file.
std::int64_t FileSizeOf(const QString& fileName);

// Opens the regular file FileName (links followed) read-only, also beyond the
// path length limit; -1 with errno set, also for folders, devices and FIFOs.
int OpenRegularFileForReading(const QString& fileName);
// The same for the contents of a found file (content search, hashes, tags,
// versions): a symbolic link is never read through (ELOOP), since it may
// point anywhere outside the searched tree. Found, when given, receives the
// open file's status.
int OpenFileContentsForReading(const QString& fileName, struct stat* found = nullptr);
// The same for the entry Name of the folder open as DirFd (or AT_FDCWD), so
// that files of one folder cost no lookup of the folder's path each.
int OpenRegularFileAt(int dirFd, const char* name, bool followLink, struct stat* found);
// The same for a found file that the walk saw as a regular file: opened at
// once, without a look first, and the open file's status (St) confirms it is
// still one. A link there now is refused (ELOOP); anything else that is no
// regular file (a FIFO, socket or device put there since) is closed again and
// sets NotRegular (errno EINVAL), as it has no contents to read.
int OpenSeenRegularFile(const QString& fileName, struct stat& st, bool& notRegular);
// The same for the entry Name of the folder open as DirFd (or AT_FDCWD).
int OpenSeenRegularFileAt(int dirFd, const char* name, struct stat& st, bool& notRegular);

// Reads up to Count bytes at Offset, retrying short and interrupted reads
// until Count bytes are read or the file ends: the number read, or -1 with
// errno set.
std::int64_t ReadFullyAt(int fd, void* buffer, std::size_t count, std::int64_t offset);

// The whole content of the regular file FileName, read to its end (so files
// of the kernel's virtual trees, which report no size, work too). False with
// errno set when it cannot be opened or read, or holds more than MaxBytes.
bool ReadFileContents(const QString& fileName, QByteArray& content, qsizetype maxBytes = 16 << 20);

} // namespace trawlex
