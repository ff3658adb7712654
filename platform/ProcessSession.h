#pragma once
// What the running program holds and hears as a process: the lock that marks
// a running copy (the stand-in of a named mutex), the termination requests
// (SIGTERM, SIGHUP, SIGINT) turned into a Qt signal, and the administrator test.

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace trawlex {

// A lock file "<name>-<uid>.lock" in the user's runtime folder ($XDG_RUNTIME_DIR
// when it is the user's own private folder, else the private folder
// "<name>-<uid>" made in the temporary folder), held from Acquire until the
// object goes. No link is followed and no file of another user is taken. A
// second copy of the program gets no lock and runs all the same.
class TInstanceLock {
public:
    TInstanceLock() = default;
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    // True when this process now holds the lock; False when another holds it
    // or the file cannot be made.
    bool Acquire(const QString& aName);
    bool Held() const { return FFd >= 0; }
    // Releases the lock (also done by the destructor).
    void Release();
    // The folder the lock of Name is kept in (made when needed); empty when
    // there is no safe one.
    static QByteArray LockFolder(const QString& aName);

private:
    int FFd = -1;
};

// Catches the termination signals from now on (the first thing the program
// does, so that none ends it unannounced while it starts): each is noted and
// waits for TTerminationSignals. False when the pipe cannot be made.
bool CatchTerminationSignals();
// The first termination signal caught, 0 while there was none. Loops that
// let no events run (an export) test it to stop promptly.
int TerminationSignalReceived();
// The name of a termination signal ("SIGTERM").
QString TerminationSignalName(int aSignal);

// The termination signals as a queued Qt signal: the handler only writes a
// byte to a pipe, the notifier reads it on the GUI thread. One object per process.
class TTerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TTerminationSignals(QObject* aParent = nullptr);
    ~TTerminationSignals() override;

Q_SIGNALS:
    void TerminationRequested(int aSignal);

private:
    void Read();

    QSocketNotifier* FNotifier = nullptr;
};

// The effective user is root.
bool IsUserAnAdmin();

// A write beyond the file-size limit fails with EFBIG instead of ending the process.
void IgnoreFileSizeSignal();
// A write to a pipe whose reader has gone fails with EPIPE, which is reported,
// instead of ending the process without a word. Programs we start get the
// default back.
void IgnoreBrokenPipeSignal();

} // namespace trawlex
