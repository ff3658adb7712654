#pragma once
// The tray program's end of the channel: listens on the socket, answers the
// same user only, and reports a request to close.

#include <QLocalServer>
#include <QObject>

namespace trawlex {

class TTrayServer : public QObject {
    Q_OBJECT

public:
    explicit TTrayServer(QObject* aParent = nullptr);

    // Listens on the tray socket. False with aError when another tray
    // program answers there or the socket cannot be made.
    bool Start(QString& aError);

Q_SIGNALS:
    void CloseRequested();

private:
    void Accept();

    QLocalServer FServer;
};

} // namespace trawlex
