/*
 * Adds a "Search..." and a "Quit" entry, split by a separator, to aMenu. Choosing an entry calls
 * the matching function, and the menu is the connections' context, so they end with the menu.
 */
#include "mainwindow/tray/TrayMenu.h"

#include <QAction>
#include <QMenu>

namespace trawlex {

void FillTrayMenu(QMenu& aMenu, const std::function<void()>& aSearch, const std::function<void()>& aQuit) {
    QObject::connect(aMenu.addAction(QStringLiteral("Search...")), &QAction::triggered, &aMenu, aSearch);
    aMenu.addSeparator();
    QObject::connect(aMenu.addAction(QStringLiteral("Quit")), &QAction::triggered, &aMenu, aQuit);
}

} // namespace trawlex
