#pragma once
// What the running program holds and hears as a process: the lock that marks
// a running copy (the stand-in of a named mutex), the termination requests
// (SIGTERM, SIGHUP, SIGINT) turned into a Qt signal, and the administrator test.

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace trawlex {

// A lock file "<name>.lock" in the user's runtime folder ($XDG_RUNTIME_DIR, else
// the temporary folder), held from Acquire until the object goes. A second
// copy of the program gets no lock and runs all the same.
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

private:
    int FFd = -1;
};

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

} // namespace trawlex
