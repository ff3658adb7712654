#pragma once
// Points HOME and the desktop's base-folder variables at a fresh temporary
// tree for the life of the object, and puts every variable back afterwards.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include "common/TempTree.h"

namespace trawlex::test {

class TXdgEnvironment {
public:
    // HOME = <root>home, XDG_CONFIG_HOME = <root>home/.config, XDG_DATA_HOME =
    // <root>home/.local/share, XDG_CONFIG_DIRS = <root>etc/xdg, XDG_DATA_DIRS =
    // <root>usr/share, XDG_CURRENT_DESKTOP unset.
    TXdgEnvironment();
    ~TXdgEnvironment();
    TXdgEnvironment(const TXdgEnvironment&) = delete;
    TXdgEnvironment& operator=(const TXdgEnvironment&) = delete;

    TTempTree& Tree() { return FTree; }
    QString Home() const { return FTree.Path(QStringLiteral("home")); }
    QString ConfigHome() const { return Home() + QStringLiteral("/.config"); }
    QString DataHome() const { return Home() + QStringLiteral("/.local/share"); }
    QString DataDir() const { return FTree.Path(QStringLiteral("usr/share")); }

    // Sets (or with a null value unsets) a variable until destruction.
    void Set(const char* name, const QByteArray& value);

    // Writes an application entry into <DataDir>/applications.
    QString AddApplication(const QString& id, const QString& body);

private:
    TTempTree FTree;
    QList<QPair<QByteArray, QByteArray>> FSaved; // name, old value (null: was unset)
};

} // namespace trawlex::test
