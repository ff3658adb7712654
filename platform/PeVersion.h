#pragma once
// The file version in the version resource of a PE image (.exe, .dll and the
// like), read without the system's help so that Windows binaries report their
// versions on any platform. Every read is checked against the image's size;
// the section table is read once and each directory's entries in one read,
// so the cost grows with the image's size, however its tables are shaped.

#include <cstddef>
#include <cstdint>

#include <QString>

namespace trawlex {

struct TPeFileVersion {
    std::uint32_t VersionMS = 0; // major << 16 | minor
    std::uint32_t VersionLS = 0; // release << 16 | build
};

// False when the bytes are no PE image, hold no version resource, or any
// structure on the way lies outside them.
bool ReadPeFileVersion(const char* data, std::size_t size, TPeFileVersion& version);

// The same for the regular file FileName, read piece by piece.
bool ReadPeFileVersionOfFile(const QString& fileName, TPeFileVersion& version);

} // namespace trawlex
