/*
 * Resolves the user's home and XDG base folders from environment variables. Only absolute values
 * are kept, and the fallbacks are fixed defaults beneath the home folder or under /usr and /etc.
 */
#include "platform/XdgDirs.h"

#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <QByteArray>

#include "platform/PathCodec.h"

namespace trawlex {

namespace {

// Keeps a lone "/": "/data//" becomes "/data", but "/" stays "/".
QString WithoutTrailingDelimiter(QString path) {
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QString BelowHome(const char* variable, const char* belowHome) {
    const QString value = EnvironmentFileName(variable);
    if (value.startsWith(u'/'))
        return WithoutTrailingDelimiter(value);
    const QString home = HomeFolder();
    if (home.isEmpty())
        return QString();
    // A home of "/" would otherwise give "//.config"; this gives "/.config" instead.
    return (home == QLatin1String("/") ? QString() : home) + u'/' + QLatin1String(belowHome);
}

QStringList PathList(const char* variable, const QStringList& defaults) {
    QStringList result;
    // Relative entries are dropped, so "x:/opt/share/" gives ["/opt/share"], and a list left empty
    // falls back to the defaults.
    for (const QString& dir : EnvironmentFileName(variable).split(u':', Qt::SkipEmptyParts))
        if (dir.startsWith(u'/'))
            result.append(WithoutTrailingDelimiter(dir));
    return result.isEmpty() ? defaults : result;
}

} // namespace

QString EnvironmentFileName(const char* variable) {
    return DecodeFileName(qgetenv(variable));
}

QString HomeFolder() {
    const QString home = EnvironmentFileName("HOME");
    if (home.startsWith(u'/'))
        return WithoutTrailingDelimiter(home);
    struct passwd entry;
    struct passwd* found = nullptr;
    // getpwuid_r fails when the entry does not fit these 16 KiB, and the result is then empty.
    QByteArray buffer(16384, Qt::Uninitialized);
    if (getpwuid_r(geteuid(), &entry, buffer.data(), size_t(buffer.size()), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return WithoutTrailingDelimiter(DecodeFileName(QByteArray(found->pw_dir)));
    return QString();
}

QString ConfigHome() {
    return BelowHome("XDG_CONFIG_HOME", ".config");
}

QString DataHome() {
    return BelowHome("XDG_DATA_HOME", ".local/share");
}

QStringList ConfigDirs() {
    return PathList("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
}

QStringList DataDirs() {
    return PathList("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
}

QStringList CurrentDesktops() {
    QStringList result;
    // Read as UTF-8 rather than through the file-name codec; lower-casing lets callers compare
    // names without regard to case.
    for (const QString& name :
         QString::fromUtf8(qgetenv("XDG_CURRENT_DESKTOP")).split(u':', Qt::SkipEmptyParts))
        result.append(name.toLower());
    return result;
}

} // namespace trawlex
