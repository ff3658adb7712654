/*
 * Reads the /proc/self/exe link for the executable's name, then cuts at the last delimiter for its
 * folder.
 */
#include "platform/ProgramPath.h"

#include <unistd.h>

#include <QByteArray>

#include "platform/PathCodec.h"

namespace trawlex {

QString ProgramFileName() {
    // Read through the file-name codec: the executable's path may hold any bytes.
    QByteArray buffer(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), size_t(buffer.size()));
        if (n < 0)
            return QString();
        // A result that fills the whole buffer may be cut short. Only a shorter result is surely
        // whole, so the buffer doubles from 256 bytes up to 1 MiB.
        if (n < buffer.size())
            return DecodeFileName(buffer.constData(), n);
        if (buffer.size() >= 1 << 20)
            return QString();
        buffer.resize(buffer.size() * 2);
    }
}

QString ProgramFolder() {
    const QString file = ProgramFileName();
    const qsizetype slash = file.lastIndexOf(u'/');
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : file.left(slash);
}

} // namespace trawlex
