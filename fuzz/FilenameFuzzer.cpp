// A full name held in two parts answers every read as the one string does:
// the parts split after the last delimiter and join to the string, and each
// QString read method gives QString's answer, also across the split.
#include <cstdint>

#include <QString>

#include "core/Filename.h"
#include "fuzz/FuzzFiles.h"

using namespace trawlex;
using trawlex::fuzz::Check;

namespace {

// Bytes to text over a small alphabet, so that delimiters, dots and letters of
// both cases meet often; a byte from 0xF0 on and the next make a surrogate
// (high or low, paired or not).
QString TextOf(const std::uint8_t* aData, std::size_t aSize) {
    static const char16_t Alphabet[] = u"/aA.tTxX\u00c4\u00e4 ;*";
    QString text;
    for (std::size_t i = 0; i < aSize; ++i) {
        if (aData[i] >= 0xF0 && i + 1 < aSize) {
            text += QChar(char16_t(0xD800 + (((aData[i] & 0x0F) << 8) | aData[i + 1]) % 0x800));
            ++i;
        } else {
            text += QChar(Alphabet[aData[i] % (std::size(Alphabet) - 1)]);
        }
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    // First byte: where the probe text starts; second: a position to read at.
    const std::size_t split = 2 + data[0] % (size - 1);
    const QString path = TextOf(data + 2, std::min(split, size) - 2);
    const QString probe = TextOf(data + std::min(split, size), size - std::min(split, size));
    const qsizetype at = qsizetype(data[1] % (path.size() + 4)) - 2;

    const TFilename name(path);
    Check(name.ToString() == path && name.size() == path.size());
    Check(name.Folder() + name.Name().toString() == path);
    Check(name.Folder().isEmpty() || name.Folder().endsWith(u'/'));
    Check(!name.Name().contains(u'/'));
    Check(TFilename(name.Folder(), name.Name()) == path);

    for (Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        Check(name.startsWith(probe, cs) == path.startsWith(probe, cs));
        Check(name.endsWith(probe, cs) == path.endsWith(probe, cs));
        Check(name.contains(probe, cs) == path.contains(probe, cs));
        const int mine = name.compare(probe, cs);
        const int theirs = path.compare(probe, cs);
        Check((mine < 0) == (theirs < 0) && (mine == 0) == (theirs == 0));
        for (QChar c : {QChar(u'/'), QChar(u'a'), QChar(u'\u00e4')}) {
            Check(name.indexOf(c, at, cs) == path.indexOf(c, at, cs));
            Check(name.lastIndexOf(c, at, cs) == path.lastIndexOf(c, at, cs));
        }
    }
    Check((name == probe) == (path == probe));
    Check(name.mid(at) == path.mid(at));
    Check(name.mid(at, probe.size() - 1) == path.mid(at, probe.size() - 1));
    Check(name.left(at) == path.left(at) && name.right(at) == path.right(at));

    TFilename longer = name;
    longer += probe;
    Check(longer == path + probe && name == path);
    return 0;
}
