/*
 * Runs the tray program's end of its local socket: Start listens on the name TraySocketName gives,
 * and Accept runs for each new connection. Each peer whose user differs is cut off. Each ping or
 * close line gets TrayAnswer back, and a close line also emits CloseRequested. Any other line
 * drops the connection.
 */
#include "mainwindow/tray/TrayServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QLocalSocket>

#include "mainwindow/tray/TrayChannel.h"

namespace trawlex {

namespace {

bool SameUser(QLocalSocket* aSocket) {
    struct ucred peer {};
    socklen_t size = sizeof peer;
    // SO_PEERCRED gives the uid of the connecting process. A failed getsockopt counts as another
    // user.
    return ::getsockopt(int(aSocket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == ::getuid();
}

} // namespace

TTrayServer::TTrayServer(QObject* aParent) : QObject(aParent) {
    // Limits the socket file to its owner; SameUser checks each peer again.
    FServer.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&FServer, &QLocalServer::newConnection, this, &TTrayServer::Accept);
}

bool TTrayServer::Start(QString& aError) {
    const QString name = TraySocketName();
    if (name.isEmpty()) {
        aError = QStringLiteral("no private folder for the tray socket");
        return false;
    }
    // Checked before removeServer, so a running tray's live socket is never removed.
    if (TrayProgramRuns()) {
        aError = QStringLiteral("the tray program runs already");
        return false;
    }
    // A socket left by a tray program that did not end cleanly.
    QLocalServer::removeServer(name);
    if (!FServer.listen(name)) {
        aError = FServer.errorString();
        return false;
    }
    return true;
}

void TTrayServer::Accept() {
    while (QLocalSocket* socket = FServer.nextPendingConnection()) {
        // Every socket, refused ones included, is freed once it disconnects.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!SameUser(socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine();
                // Anything else ends the connection unanswered, with its remaining lines unread.
                if (line != TrayPingCommand && line != TrayCloseCommand) {
                    socket->abort();
                    return;
                }
                // Answered and flushed before the signal, so the asking program gets its reply
                // even as the tray quits.
                socket->write(TrayAnswer);
                socket->flush();
                if (line == TrayCloseCommand)
                    Q_EMIT CloseRequested();
            }
        });
    }
}

} // namespace trawlex
