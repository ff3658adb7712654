// Line files: the lines read from any bytes write to bytes that read back as
// the same lines, and writing those again gives the same bytes.
#include <cstdint>

#include <QByteArray>
#include <QStringList>

#include "core/LineFiles.h"
#include "fuzz/FuzzFiles.h"

using namespace trawlex;
using trawlex::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = DecodeLines(bytes);
    for (const QString& line : lines)
        Check(!line.contains(u'\r') && !line.contains(u'\n'));
    const QByteArray written = EncodeLines(lines);
    const QStringList back = DecodeLines(written);
    Check(back == lines);
    Check(EncodeLines(back) == written);
    Check(written.isEmpty() || written.endsWith("\r\n"));
    return 0;
}
