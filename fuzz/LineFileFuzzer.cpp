// Line files: the lines read from any bytes write to bytes that read back as
// the same lines, and writing those again gives the same bytes.
#include <cstdint>

#include <QByteArray>
#include <QStringList>

#include "core/LineFiles.h"
#include "fuzz/FuzzFiles.h"

using namespace trawlex;
using trawlex::fuzz::Check;

namespace {

// Unpaired surrogates other than the codec's escaped bytes (a UTF-16 or
// UTF-32 file may hold them) are written as the replacement character.
bool HasForeignSurrogate(const QStringList& lines) {
    for (const QString& line : lines)
        for (qsizetype i = 0; i < line.size(); ++i) {
            const char16_t c = line[i].unicode();
            if (QChar::isHighSurrogate(c) && i + 1 < line.size() &&
                QChar::isLowSurrogate(line[i + 1].unicode())) {
                ++i;
                continue;
            }
            if (QChar::isSurrogate(c) && !(c >= 0xDC80 && c <= 0xDCFF))
                return true;
        }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = DecodeLines(bytes);
    for (const QString& line : lines)
        Check(!line.contains(u'\r') && !line.contains(u'\n'));
    const QByteArray written = EncodeLines(lines);
    const QStringList back = DecodeLines(written);
    if (!HasForeignSurrogate(lines))
        Check(back == lines);
    Check(EncodeLines(back) == written);
    Check(written.isEmpty() || written.endsWith("\r\n"));
    return 0;
}
