/*
 * Builds a home, config and data layout inside a TTempTree and links the system MIME database into
 * it. It then points the base-folder variables there through Set, which records each old value for
 * the destructor to replay.
 */
#include "common/XdgEnvironment.h"

#include <QFileInfo>
#include <QtGlobal>

namespace trawlex::test {

TXdgEnvironment::TXdgEnvironment() {
    FTree.CreateDir(QStringLiteral("home/.config"));
    FTree.CreateDir(QStringLiteral("home/.local/share/applications"));
    FTree.CreateDir(QStringLiteral("etc/xdg"));
    FTree.CreateDir(QStringLiteral("usr/share/applications"));
    // The MIME database stays the system's: MIME types are not what the
    // tests vary, and Qt looks the database up along the data folders.
    QByteArray systemDirs = qgetenv("XDG_DATA_DIRS");
    if (systemDirs.isEmpty())
        systemDirs = "/usr/local/share:/usr/share";
    // This must run before Set overwrites XDG_DATA_DIRS. The first listed folder whose mime folder
    // has a packages subfolder is linked, and if none has one, no link is made.
    for (const QByteArray& dir : systemDirs.split(':')) {
        const QByteArray mime = dir + "/mime";
        if (!dir.isEmpty() && QFileInfo(QString::fromLocal8Bit(mime + "/packages")).isDir()) {
            FTree.CreateSymlink(QStringLiteral("usr/share/mime"), QString::fromLocal8Bit(mime));
            break;
        }
    }
    Set("HOME", Home().toUtf8());
    Set("XDG_CONFIG_HOME", ConfigHome().toUtf8());
    Set("XDG_DATA_HOME", DataHome().toUtf8());
    Set("XDG_CONFIG_DIRS", FTree.Path(QStringLiteral("etc/xdg")).toUtf8());
    Set("XDG_DATA_DIRS", DataDir().toUtf8());
    Set("XDG_CURRENT_DESKTOP", QByteArray());
}

TXdgEnvironment::~TXdgEnvironment() {
    // Restores newest first, so a variable that was Set twice ends with the value it had before
    // the first call.
    for (qsizetype i = FSaved.size() - 1; i >= 0; --i) {
        if (FSaved[i].second.isNull())
            qunsetenv(FSaved[i].first.constData());
        else
            qputenv(FSaved[i].first.constData(), FSaved[i].second);
    }
}

void TXdgEnvironment::Set(const char* name, const QByteArray& value) {
    const QByteArray old = qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray();
    // A set but null old value is stored as an empty string, because the destructor reads a null
    // entry as unset.
    FSaved.append({QByteArray(name), qEnvironmentVariableIsSet(name) && old.isNull() ? QByteArray("") : old});
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

QString TXdgEnvironment::AddApplication(const QString& id, const QString& body) {
    return FTree.CreateFile(QStringLiteral("usr/share/applications/") + id, body.toUtf8());
}

} // namespace trawlex::test
