#pragma once
// statvfs with a time limit. A file system that does not answer (a network
// server gone away, a dying disk) must not hold up the window: the call runs
// on a worker thread and the caller waits only so long. A call that has not
// returned yet is remembered, and the same path is not asked again until it
// does, so a dead server costs one blocked thread, not one per question.

#include <sys/statvfs.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include <QByteArray>

namespace trawlex {

class TTimedVolumeQuery {
public:
    using TQuery = std::function<bool(const QByteArray& aPath, struct statvfs& aResult)>;

    // aQuery runs on worker threads; it must not refer to anything that may
    // be gone before it returns.
    TTimedVolumeQuery(TQuery aQuery, std::chrono::milliseconds aTimeout);
    // Does not wait for calls still pending; they finish on their own.
    ~TTimedVolumeQuery();
    TTimedVolumeQuery(const TTimedVolumeQuery&) = delete;
    TTimedVolumeQuery& operator=(const TTimedVolumeQuery&) = delete;

    // False when the query fails, does not answer in time, or an earlier call
    // on the same path is still pending.
    bool Query(const QByteArray& aPath, struct statvfs& aResult);

    // Calls that have not returned yet.
    std::size_t PendingCount() const;
    // Worker threads started so far.
    std::size_t ThreadsStarted() const;
    // Blocks until no call is pending.
    void WaitUntilIdle() const;

private:
    struct TShared;
    std::shared_ptr<TShared> FShared;
    TQuery FQuery;
    std::chrono::milliseconds FTimeout;
};

// How long the system's volume queries wait.
inline constexpr std::chrono::milliseconds VolumeQueryTimeout{1000};

// statvfs of aPath through the process-wide timed query.
bool TimedStatvfs(const QByteArray& aPath, struct statvfs& aResult);

} // namespace trawlex
