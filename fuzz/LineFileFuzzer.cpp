// Line files: the lines read from any bytes write to bytes that read back as
// the same lines, and writing those again gives the same bytes; lines decoded
// one by one agree with the whole text decoded at once.
#include <cstdint>

#include <QByteArray>
#include <QStringList>

#include "core/LineFiles.h"
#include "fuzz/FuzzFiles.h"
#include "platform/PathCodec.h"

using namespace trawlex;
using trawlex::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = DecodeLines(bytes);
    for (const QString& line : lines)
        Check(!line.contains(u'\r') && !line.contains(u'\n'));
    // The lines of a UTF-8 file are decoded one by one: the same as decoding
    // the whole text and splitting it.
    const bool wide = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") ||
                      bytes.startsWith(QByteArray("\0\0\xFE\xFF", 4));
    if (!wide) {
        const qsizetype skip = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        const QString text = DecodeFileName(bytes.constData() + skip, bytes.size() - skip);
        QStringList whole;
        qsizetype start = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == u'\r' || text[i] == u'\n') {
                whole.append(text.mid(start, i - start));
                if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                    ++i;
                start = i + 1;
            }
        }
        if (start < text.size())
            whole.append(text.mid(start));
        Check(whole == lines);
    }
    const QByteArray written = EncodeLines(lines);
    const QStringList back = DecodeLines(written);
    Check(back == lines);
    Check(EncodeLines(back) == written);
    Check(written.isEmpty() || written.endsWith("\r\n"));
    return 0;
}
