// The ID3v1 reader: a file gives a tag exactly when its last 128 bytes begin
// with "TAG", and the tag is those bytes unchanged; a genre's name is the
// table's, or the fixed text with the number that reads back as the genre.
#include <cstdint>
#include <cstring>

#include <QByteArray>
#include <QString>

#include "core/ID3v1Tags.h"
#include "fuzz/FuzzFiles.h"

using namespace trawlex;
using trawlex::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    static const QString file = fuzz::ScratchFolder() + QStringLiteral("song.mp3");
    fuzz::WriteWhole(file, bytes);

    const std::unique_ptr<TID3v1Tag> tag = ReadID3v1Tag(file);
    const QByteArray last = bytes.right(128);
    const bool expected = bytes.size() >= 128 && last.startsWith("TAG");
    Check(bool(tag) == expected);
    if (!tag)
        return 0;
    Check(std::memcmp(tag.get(), last.constData(), 128) == 0);
    Check(std::memcmp(tag->Title, last.constData() + 3, 30) == 0);
    Check(tag->Genre == std::uint8_t(last[127]));

    const QString name = ID3v1GenreName(tag->Genre);
    if (tag->Genre < ID3v1GenreCount) {
        Check(name == QLatin1String(ID3v1GenreNames[tag->Genre]));
    } else {
        const QString prefix = QStringLiteral("Unknown id3v1 genre: ");
        bool isNumber = false;
        Check(name.startsWith(prefix) && name.mid(prefix.size()).toInt(&isNumber) == tag->Genre && isNumber);
    }
    return 0;
}
