#pragma once
// Shared by the fuzz targets of the stored files: a private scratch folder
// and whole-file helpers.

#include <cstdlib>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>

namespace trawlex::fuzz {

// A folder of this process's own, made once (in memory where /dev/shm exists).
inline QString ScratchFolder() {
    static const QString folder = [] {
        char shm[] = "/dev/shm/trawlex-fuzz-XXXXXX";
        char tmp[] = "/tmp/trawlex-fuzz-XXXXXX";
        const char* made = ::mkdtemp(shm);
        if (!made)
            made = ::mkdtemp(tmp);
        if (!made)
            std::abort();
        return QString::fromLocal8Bit(made) + u'/';
    }();
    return folder;
}

inline void WriteWhole(const QString& fileName, const QByteArray& bytes) {
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        std::abort();
}

// The file's bytes, or a mark for a file that is not there.
inline QByteArray ReadWhole(const QString& fileName) {
    QFile f(fileName);
    if (!f.exists())
        return QByteArrayLiteral("<missing>");
    if (!f.open(QIODevice::ReadOnly))
        std::abort();
    return f.readAll();
}

inline void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

} // namespace trawlex::fuzz
