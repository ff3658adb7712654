#pragma once
// The desktop's base folders ($XDG_CONFIG_HOME and friends), each falling back
// to its documented default when the variable is unset or not absolute.
// Paths carry no trailing delimiter; an empty result means "unknown".

#include <QString>
#include <QStringList>

namespace trawlex {

// The value of an environment variable that holds a path, through the
// file-name codec.
QString EnvironmentFileName(const char* variable);

// $HOME, else the user database's home of the effective user.
QString HomeFolder();

QString ConfigHome();     // $XDG_CONFIG_HOME or ~/.config
QString DataHome();       // $XDG_DATA_HOME or ~/.local/share
QStringList ConfigDirs(); // $XDG_CONFIG_DIRS or /etc/xdg
QStringList DataDirs();   // $XDG_DATA_DIRS or /usr/local/share, /usr/share

// The desktop names of $XDG_CURRENT_DESKTOP, lower-cased, in order.
QStringList CurrentDesktops();

} // namespace trawlex
