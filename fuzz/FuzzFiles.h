#pragma once
// Shared by the fuzz targets of the stored files: a private scratch folder
// and whole-file helpers.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QString>

#include "core/SearchSettings.h"
#include "platform/FileTimes.h"

namespace trawlex::fuzz {

// A folder of this process's own, in memory where /dev/shm exists, named by
// the process id; folders that processes now gone left behind are removed.
inline QString ScratchFolder() {
    static const QString folder = [] {
        const QString base =
            QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/") : QDir::tempPath() + u'/';
        const QString prefix = QStringLiteral("trawlex-fuzz-");
        for (const QString& name : QDir(base).entryList({prefix + u'*'}, QDir::Dirs)) {
            bool isNumber = false;
            const pid_t pid = pid_t(name.mid(prefix.size()).toInt(&isNumber));
            if (isNumber && ::kill(pid, 0) != 0 && errno == ESRCH)
                QDir(base + name).removeRecursively();
        }
        const QString path = base + prefix + QString::number(::getpid()) + u'/';
        QDir(path).removeRecursively();
        if (!QDir().mkpath(path))
            std::abort();
        return path;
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

// A search record of fixed values (no drives, no "today"), for reading into.
inline TSearchSettings Fresh() {
    TSearchSettings s;
    s.ExtInc = TStringList::SortedList();
    s.ExtExc = TStringList::SortedList();
    s.TotalExtInc = TStringList::SortedList();
    s.TotalExtExc = TStringList::SortedList();
    s.MinMDate = s.MinCDate = EncodeTDate(QDate(1980, 1, 1));
    s.MaxMDate = s.MaxCDate = EncodeTDate(QDate(2024, 1, 1));
    return s;
}

} // namespace trawlex::fuzz
