#pragma once
// How the program finds and closes its tray program: a local socket in the
// user's runtime folder, answered only for the same user. A running tray
// program listens on it; "close" ends it.

#include <QString>

namespace trawlex {

inline const QString TrayTitle = QStringLiteral("TrawlexTray");
inline const QByteArray TrayCloseCommand = QByteArrayLiteral("close\n");
inline const QByteArray TrayPingCommand = QByteArrayLiteral("ping\n");
inline const QByteArray TrayAnswer = QByteArrayLiteral("TrawlexTray\n");

// The socket's full name: $XDG_RUNTIME_DIR/trawlex-tray.socket, else a
// folder of the user's own (mode 0700) in the temporary folder.
QString TraySocketName();

// A tray program of this user answers on the socket.
bool TrayProgramRuns(int aTimeoutMs = 1000);

// Asks the tray program to end; True when one was told.
bool CloseTrayProgram(int aTimeoutMs = 1000);

} // namespace trawlex
