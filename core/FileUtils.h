#pragma once
// Deleting files and folders with a readable error, flushing a volume and
// sizing a file, with Windows error codes.

#include <cstdint>

#include <QString>

namespace trawlex {

// Removes the empty folder Path; 0 or a Windows error code.
std::uint32_t DeleteFolder(const QString& path);

// Deletes the file FileName; 0 when deleted or not there, else the Windows
// error code with its message in ErrorText (empty on 0).
std::uint32_t DeleteFileAndReport(const QString& fileName, QString& errorText);

// The two above for an entry found below the search path Base: Base is
// reached as the user typed it, links included; nothing below it is followed
// (a link row loses the link itself).
std::uint32_t DeleteFolderBelow(const QString& base, const QString& path);
std::uint32_t DeleteFileAndReportBelow(const QString& base, const QString& fileName, QString& errorText);

// Writes the buffers of the volume with root Root to disk; 0 or a Windows error code.
std::uint32_t FlushVolume(const QString& root);

// The size of the file opened for reading; -1 when it cannot be opened or sized.
std::int64_t GetSizeOfFile(const QString& fileName);

} // namespace trawlex
