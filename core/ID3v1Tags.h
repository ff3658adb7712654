#pragma once
// Reading the ID3v1 tag at the end of an audio file and the names of its genres.

#include <cstdint>
#include <memory>

#include <QString>

#include "core/TreeData.h"

namespace trawlex {

// The ID3v1 genres 0 to 79 and the Winamp extensions 80 to 191.
constexpr int ID3v1GenreCount = 192;
extern const char* const ID3v1GenreNames[ID3v1GenreCount];

// A new block holding the file's last 128 bytes when the file can be read, is at
// least 128 bytes long and those bytes begin with "TAG"; otherwise none.
// aError, when given, gets the errno value of a file that could not be
// opened or read, 0 otherwise.
std::unique_ptr<TID3v1Tag> ReadID3v1Tag(const QString& FileName, int* aError = nullptr);

// The genre's name; "Unknown id3v1 genre: " and the number beyond the table.
QString ID3v1GenreName(std::uint8_t Genre);

} // namespace trawlex
