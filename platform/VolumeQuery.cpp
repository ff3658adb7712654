/*
 * Each query registers its path as pending under one mutex, runs the lookup on a detached thread,
 * and waits on a condition variable for at most the timeout. The worker stores its answer in the
 * call record, removes the path from the pending map and wakes all waiters, whether or not the
 * caller still waits. The record and the shared state are held through shared pointers, so a late
 * worker still writes to live memory.
 */
#include "platform/VolumeQuery.h"

#include <condition_variable>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace trawlex {

namespace {

// Written by the worker and read by the caller, both only under the shared mutex. Done tells a
// real answer apart from a timeout.
struct TCall {
    bool Done = false;
    bool Ok = false;
    struct statvfs Result {};
};

struct TByteArrayHash {
    std::size_t operator()(const QByteArray& aKey) const {
        return std::hash<std::string_view>()(std::string_view(aKey.constData(), std::size_t(aKey.size())));
    }
};

} // namespace

// Shared with the worker threads, which may outlive the query object.
struct TTimedVolumeQuery::TShared {
    mutable std::mutex Mutex;
    mutable std::condition_variable Changed;
    std::unordered_map<QByteArray, std::shared_ptr<TCall>, TByteArrayHash> Pending;
    std::size_t Started = 0;
};

TTimedVolumeQuery::TTimedVolumeQuery(TQuery aQuery, std::chrono::milliseconds aTimeout)
    : FShared(std::make_shared<TShared>()), FQuery(std::move(aQuery)), FTimeout(aTimeout) {}

TTimedVolumeQuery::~TTimedVolumeQuery() = default;

bool TTimedVolumeQuery::Query(const QByteArray& aPath, struct statvfs& aResult) {
    // A path holding a NUL byte would be cut short when passed on as a C string.
    if (aPath.isEmpty() || aPath.contains('\0'))
        return false;
    auto call = std::make_shared<TCall>();
    {
        std::lock_guard lock(FShared->Mutex);
        if (FShared->Pending.count(aPath))
            return false;
        FShared->Pending.emplace(aPath, call);
        ++FShared->Started;
    }
    try {
        std::thread([shared = FShared, call, query = FQuery, path = aPath] {
            struct statvfs result {};
            const bool ok = query(path, result);
            std::lock_guard lock(shared->Mutex);
            call->Ok = ok;
            call->Result = result;
            call->Done = true;
            shared->Pending.erase(path);
            shared->Changed.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        std::lock_guard lock(FShared->Mutex);
        FShared->Pending.erase(aPath);
        --FShared->Started;
        return false;
    }
    std::unique_lock lock(FShared->Mutex);
    // On timeout the path stays pending until the worker returns, so the same path is refused in
    // the meantime.
    if (!FShared->Changed.wait_for(lock, FTimeout, [&] { return call->Done; }))
        return false;
    aResult = call->Result;
    return call->Ok;
}

std::size_t TTimedVolumeQuery::PendingCount() const {
    std::lock_guard lock(FShared->Mutex);
    return FShared->Pending.size();
}

std::size_t TTimedVolumeQuery::ThreadsStarted() const {
    std::lock_guard lock(FShared->Mutex);
    return FShared->Started;
}

void TTimedVolumeQuery::WaitUntilIdle() const {
    std::unique_lock lock(FShared->Mutex);
    FShared->Changed.wait(lock, [&] { return FShared->Pending.empty(); });
}

bool TimedStatvfs(const QByteArray& aPath, struct statvfs& aResult) {
    // Never destroyed: a worker blocked on a dead server may still be running at exit.
    static TTimedVolumeQuery* const query = new TTimedVolumeQuery(
        [](const QByteArray& aP, struct statvfs& aR) { return statvfs(aP.constData(), &aR) == 0; },
        VolumeQueryTimeout);
    return query->Query(aPath, aResult);
}

} // namespace trawlex
