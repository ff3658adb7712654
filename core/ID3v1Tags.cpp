/*
 * Reads the ID3v1 tag block at the end of an audio file and turns its genre byte into a name.
 * ReadID3v1Tag opens the file through OpenFileContentsForReading with ToLongPath of its name,
 * sizes it with fstat and reads one tag-sized block that ends at the file's last byte. It keeps
 * the block only when it begins with "TAG", and reports errno from a failed open, stat or read
 * through the optional out-parameter. ID3v1GenreName looks the genre byte up in the name table.
 */
#include "core/ID3v1Tags.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/PathUtils.h"
#include "platform/FileOperations.h"

namespace trawlex {

// Indexed directly by the tag's genre byte, so the order of the entries is the genre numbering.
const char* const ID3v1GenreNames[ID3v1GenreCount] = {
    "Blues",
    "Classic Rock",
    "Country",
    "Dance",
    "Disco",
    "Funk",
    "Grunge",
    "Hip-Hop",
    "Jazz",
    "Metal",
    "New Age",
    "Oldies",
    "Other",
    "Pop",
    "R&B",
    "Rap",
    "Reggae",
    "Rock",
    "Techno",
    "Industrial",
    "Alternative",
    "Ska",
    "Death Metal",
    "Pranks",
    "Soundtrack",
    "Euro-Techno",
    "Ambient",
    "Trip-Hop",
    "Vocal",
    "Jazz+Funk",
    "Fusion",
    "Trance",
    "Classical",
    "Instrumental",
    "Acid",
    "House",
    "Game",
    "Sound Clip",
    "Gospel",
    "Noise",
    "AlternRock",
    "Bass",
    "Soul",
    "Punk",
    "Space",
    "Meditative",
    "Instrumental Pop",
    "Instrumental Rock",
    "Ethnic",
    "Gothic",
    "Darkwave",
    "Techno-Industrial",
    "Electronic",
    "Pop-Folk",
    "Eurodance",
    "Dream",
    "Southern Rock",
    "Comedy",
    "Cult",
    "Gangsta",
    "Top 40",
    "Christian Rap",
    "Pop/Funk",
    "Jungle",
    "Native American",
    "Cabaret",
    "New Wave",
    "Psychadelic",
    "Rave",
    "Showtunes",
    "Trailer",
    "Lo-Fi",
    "Tribal",
    "Acid Punk",
    "Acid Jazz",
    "Polka",
    "Retro",
    "Musical",
    "Rock & Roll",
    "Hard Rock",
    "Folk",
    "Folk-Rock",
    "National Folk",
    "Swing",
    "Fast Fusion",
    "Bebob",
    "Latin",
    "Revival",
    "Celtic",
    "Bluegrass",
    "Avantgarde",
    "Gothic Rock",
    "Progressive Rock",
    "Psychedelic Rock",
    "Symphonic Rock",
    "Slow Rock",
    "Big Band",
    "Chorus",
    "Easy Listening",
    "Acoustic",
    "Humour",
    "Speech",
    "Chanson",
    "Opera",
    "Chamber Music",
    "Sonata",
    "Symphony",
    "Booty Bass",
    "Primus",
    "Porn Groove",
    "Satire",
    "Slow Jam",
    "Club",
    "Tango",
    "Samba",
    "Folklore",
    "Ballad",
    "Power Ballad",
    "Rhythmic Soul",
    "Freestyle",
    "Duet",
    "Punk Rock",
    "Drum Solo",
    "A capella",
    "Euro-House",
    "Dance Hall",
    "Goa music",
    "Drum & Bass",
    "Club-House",
    "Hardcore Techno",
    "Terror",
    "Indie",
    "BritPop",
    "Afro-Punk",
    "Polsk Punk",
    "Beat",
    "Christian Gangsta Rap",
    "Heavy Metal",
    "Black Metal",
    "Crossover",
    "Contemporary Christian",
    "Christian Rock",
    "Merengue",
    "Salsa",
    "Thrash Metal",
    "Anime",
    "Jpop",
    "Synthpop",
    "Abstract",
    "Art Rock",
    "Baroque",
    "Bhangra",
    "Big beat",
    "Breakbeat",
    "Chillout",
    "Downtempo",
    "Dub",
    "EBM",
    "Eclectic",
    "Electro",
    "Electroclash",
    "Emo",
    "Experimental",
    "Garage",
    "Global",
    "IDM",
    "Illbient",
    "Industro-Goth",
    "Jam Band",
    "Krautrock",
    "Leftfield",
    "Lounge",
    "Math Rock",
    "New Romantic",
    "Nu-Breakz",
    "Post-Punk",
    "Post-Rock",
    "Psytrance",
    "Shoegaze",
    "Space Rock",
    "Trop Rock",
    "World Music",
    "Neoclassical",
    "Audiobook",
    "Audio Theatre",
    "Neue Deutsche Welle",
    "Podcast",
    "Indie-Rock",
    "G-Funk",
    "Dubstep",
    "Garage Rock",
    "Psybient",
};

std::unique_ptr<TID3v1Tag> ReadID3v1Tag(const QString& FileName, int* aError) {
    int ignored = 0;
    // Binds to the caller's int or to a local, so the code below always writes one place whether
    // or not aError was given.
    int& error = aError ? *aError : ignored;
    error = 0;
    const int fd = OpenFileContentsForReading(ToLongPath(FileName));
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    std::unique_ptr<TID3v1Tag> tag;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        error = errno;
    } else if (st.st_size >= off_t(sizeof(TID3v1Tag))) {
        tag = std::make_unique<TID3v1Tag>();
        auto* bytes = reinterpret_cast<char*>(tag.get());
        // The block ends exactly at the end of the file: a 1000-byte file is read from 1000 minus
        // the block's size.
        const off_t at = st.st_size - off_t(sizeof(TID3v1Tag));
        const std::int64_t got = ReadFullyAt(fd, bytes, sizeof(TID3v1Tag), at);
        if (got < 0)
            error = errno;
        // A short read, or a block without the "TAG" marker, drops the tag. Error stays 0 unless
        // ReadFullyAt itself failed.
        if (got != std::int64_t(sizeof(TID3v1Tag)) || std::memcmp(tag->TAGID, "TAG", 3) != 0)
            tag.reset();
    }
    // Reached on every path after a successful open, so the descriptor is closed even when no tag
    // is returned.
    close(fd);
    return tag;
}

// Bytes from ID3v1GenreCount to 255 have no entry: a genre byte of 200 gives "Unknown id3v1 genre:
// 200".
QString ID3v1GenreName(std::uint8_t Genre) {
    if (Genre < ID3v1GenreCount)
        return QString::fromLatin1(ID3v1GenreNames[Genre]);
    return QStringLiteral("Unknown id3v1 genre: ") + QString::number(Genre);
}

} // namespace trawlex
