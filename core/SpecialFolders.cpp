/*
 * Resolves CSIDL codes to folders through the XDG settings. The application-data and startup codes
 * come from the base directories. The media folders come from user-dirs.dirs, then the
 * environment, then a default below the home folder. GetSpecialFolderPath adds the trailing
 * delimiter and falls back to the program folder for the two per-user application-data codes.
 * DefaultExportFolder takes the first of desktop and documents that exists as a folder, else home.
 */
#include "core/SpecialFolders.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QList>

#include "core/PathUtils.h"
#include "platform/FileOperations.h"
#include "platform/PathCodec.h"
#include "platform/ProgramPath.h"
#include "platform/XdgDirs.h"

namespace trawlex {

namespace {

// The value of Key in user-dirs.dirs: "$HOME/..." or an absolute path in
// double quotes, with backslash escapes; empty when not set there.
QString UserDirsEntry(const QString& key) {
    const QString configHome = ConfigHome();
    if (configHome.isEmpty())
        return QString();
    QByteArray text;
    if (!ReadFileContents(IncludeTrailingPathDelimiter(configHome) + QStringLiteral("user-dirs.dirs"), text))
        return QString();
    // A key must start the trimmed line, so a commented line such as # XDG_MUSIC_DIR=... is
    // skipped. A value without both quotes is ignored.
    const QByteArray wanted = key.toLatin1() + '=';
    QString result;
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        if (!line.startsWith(wanted))
            continue;
        QByteArray value = line.mid(wanted.size());
        if (value.size() < 2 || !value.startsWith('"') || !value.endsWith('"'))
            continue;
        value = value.mid(1, value.size() - 2);
        QByteArray unescaped;
        // A backslash is dropped and the byte after it kept as it is; a backslash as the last byte
        // stays.
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size())
                ++i;
            unescaped += value[i];
        }
        QString path;
        // $HOME/Music gives the home folder plus /Music, and $HOME alone gives the home folder.
        // $HOMEX/... and relative values are skipped, leaving any earlier match.
        if (unescaped.startsWith("$HOME")) {
            const QByteArray rest = unescaped.mid(5);
            if (!rest.isEmpty() && !rest.startsWith('/'))
                continue;
            const QString home = HomeFolder();
            if (home.isEmpty())
                continue;
            path = home + DecodeFileName(rest);
        } else if (unescaped.startsWith('/')) {
            path = DecodeFileName(unescaped);
        } else {
            continue;
        }
        result = path; // the last assignment counts, as when the file is sourced
    }
    return result;
}

// A user folder: from user-dirs.dirs, else from the environment, else the
// desktop's default (Desktop below the home folder, the home folder for the rest).
QString UserFolder(const char* name) {
    const QString key = QStringLiteral("XDG_%1_DIR").arg(QLatin1String(name));
    QString path = UserDirsEntry(key);
    if (path.isEmpty()) {
        // The environment counts only with an absolute path.
        const QString value = EnvironmentFileName(key.toLatin1().constData());
        if (value.startsWith(u'/'))
            path = value;
    }
    if (path.isEmpty()) {
        const QString home = HomeFolder();
        if (home.isEmpty())
            return QString();
        // Only DESKTOP gets a subfolder default; DOCUMENTS, MUSIC and the rest fall back to the
        // home folder itself.
        path = qstrcmp(name, "DESKTOP") == 0 ? IncludeTrailingPathDelimiter(home) + QStringLiteral("Desktop")
                                             : home;
    }
    return path;
}

// Codes not listed give an empty path, which GetSpecialFolderPath returns as is.
QString FolderOf(int csidl) {
    switch (csidl) {
    case CSIDL_APPDATA:
        return ConfigHome();
    case CSIDL_LOCAL_APPDATA:
        return DataHome();
    case CSIDL_COMMON_APPDATA:
        // Empty when the data-directory list is empty.
        return DataDirs().value(0);
    case CSIDL_STARTUP: {
        const QString config = ConfigHome();
        return config.isEmpty() ? QString()
                                : IncludeTrailingPathDelimiter(config) + QStringLiteral("autostart");
    }
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        return UserFolder("DESKTOP");
    case CSIDL_PERSONAL:
        return UserFolder("DOCUMENTS");
    case CSIDL_MYMUSIC:
        return UserFolder("MUSIC");
    case CSIDL_MYPICTURES:
        return UserFolder("PICTURES");
    case CSIDL_MYVIDEO:
        return UserFolder("VIDEOS");
    case CSIDL_COMMON_DOCUMENTS:
    case CSIDL_COMMON_MUSIC:
    case CSIDL_COMMON_PICTURES:
    case CSIDL_COMMON_VIDEO:
        return UserFolder("PUBLICSHARE");
    default:
        return QString();
    }
}

} // namespace

QString GetSpecialFolderPath(int csidl) {
    QString path = FolderOf(csidl);
    if (path.isEmpty() && (csidl == CSIDL_APPDATA || csidl == CSIDL_LOCAL_APPDATA))
        path = ProgramFolder();
    return path.isEmpty() ? path : IncludeTrailingPathDelimiter(path);
}

QString DefaultExportFolder() {
    for (const int csidl : {CSIDL_DESKTOP, CSIDL_PERSONAL}) {
        const QString folder = GetSpecialFolderPath(csidl);
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return IncludeTrailingPathDelimiter(QDir::homePath());
}

} // namespace trawlex
