#include "search/ReadAheadPool.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace trawlex {

TReadAheadPool::TReadAheadPool(int aJobs, int aThreads, TWork aWork, int aWindow)
    : TReadAheadPool(aThreads, std::move(aWork), aWindow) {
    AddJobs(aJobs);
    Close();
}

TReadAheadPool::TReadAheadPool(int aThreads, TWork aWork, int aWindow)
    : FWork(std::move(aWork)), FWindow(std::max(aWindow, 0)), FThreads(std::max(aThreads, 0)) {
    FWorkers.reserve(std::size_t(FThreads));
}

TReadAheadPool::~TReadAheadPool() {
    Stop();
}

void TReadAheadPool::StartWorkers() {
    // Threads are dear to start and end (their stacks and heaps), so a pass
    // of a few files starts a few. Should starting one fail, those started
    // are joined on the way out.
    const int wanted = std::min({FThreads, FActive.load(), FCount.load()});
    if (FStopped.load())
        return;
    for (int t = int(FWorkers.size()); t < wanted; ++t)
        FWorkers.emplace_back([this, t](std::stop_token aStop) { Work(t, aStop); });
}

void TReadAheadPool::WakeSleepers() {
    // A worker going to sleep counts itself under the lock and then looks
    // for work, so it either sees what changed or is seen asleep here.
    std::unique_lock lock(FMutex);
    if (FAsleep.load() > 0) {
        lock.unlock();
        FWake.notify_all();
    }
}

void TReadAheadPool::AddJobs(int aCount, bool aWake) {
    if (aCount <= 0)
        return;
    // Workers reach the new jobs once the count says so.
    FJobs.Grow(aCount);
    FCount.store(FJobs.Size());
    StartWorkers();
    if (!aWake)
        return;
    WakeSleepers();
}

void TReadAheadPool::Close() {
    FClosed.store(true);
    WakeSleepers();
}

void TReadAheadPool::SetActiveWorkers(int aWorkers) {
    const bool more = aWorkers > FActive.load();
    FActive.store(std::max(aWorkers, 1));
    if (!more)
        return;
    StartWorkers();
    WakeSleepers();
}

int TReadAheadPool::TryTake() {
    int next = FNext.load();
    while (next < FCount.load() && next - FWaitedFor.load() <= FWindow)
        if (FNext.compare_exchange_weak(next, next + 1))
            return next;
    return -1;
}

void TReadAheadPool::Work(int aWorker, std::stop_token aStop) {
    while (!aStop.stop_requested()) {
        int job = aWorker < FActive.load() ? TryTake() : -1;
        if (job < 0) {
            std::unique_lock lock(FMutex);
            FAsleep.fetch_add(1);
            const auto ready = [&] {
                job = aWorker < FActive.load() ? TryTake() : -1;
                return job >= 0 || (FClosed.load() && FNext.load() >= FCount.load()) || aStop.stop_requested();
            };
            while (!aStop.stop_requested() &&
                   !FWake.wait_for(lock, std::chrono::milliseconds(IdleMilliseconds), ready)) {
            }
            FAsleep.fetch_sub(1);
            if (aStop.stop_requested() || job < 0) {
                // A job taken as the stop came is left undone, as a stop leaves jobs.
                return;
            }
        }
        // Nothing a job throws may leave the thread: it would end the program.
        TJob& entry = FJobs[job];
        try {
            FWork(aWorker, job, aStop);
        } catch (...) {
            entry.Error = std::current_exception();
        }
        entry.Finished.store(true);
        // Wait names its job and then looks at it; with both sequentially
        // consistent, it sees the job finished or is seen waiting here.
        if (FAwaited.load() == job) {
            { std::lock_guard lock(FMutex); }
            FDone.notify_all();
        }
    }
}

bool TReadAheadPool::Wait(int aJob, const std::function<bool()>& aTick) {
    if (aJob < 0 || aJob >= FCount.load())
        return false;
    if (aJob > FWaitedFor.load()) {
        FWaitedFor.store(aJob);
        // Workers the window held back may start now.
        if (FWindow < std::numeric_limits<int>::max())
            WakeSleepers();
    }
    TJob& job = FJobs[aJob];
    if (!job.Finished.load()) {
        FAwaited.store(aJob);
        std::unique_lock lock(FMutex);
        while (!job.Finished.load()) {
            if (FStopped.load()) {
                FAwaited.store(-1);
                return false;
            }
            lock.unlock();
            if (aTick()) {
                FAwaited.store(-1);
                Stop();
                return false;
            }
            lock.lock();
            FDone.wait_for(lock, std::chrono::milliseconds(TickMilliseconds),
                           [&] { return job.Finished.load() || FStopped.load(); });
        }
        FAwaited.store(-1);
    }
    if (job.Error)
        std::rethrow_exception(std::exchange(job.Error, nullptr));
    return true;
}

void TReadAheadPool::Stop() {
    for (std::jthread& worker : FWorkers)
        worker.request_stop();
    {
        // A worker or Wait about to sleep holds the lock: it sees the stop,
        // or is asleep and woken below.
        std::lock_guard lock(FMutex);
        FStopped.store(true);
    }
    FWake.notify_all();
    FDone.notify_all();
    for (std::jthread& worker : FWorkers)
        if (worker.joinable())
            worker.join();
}

} // namespace trawlex
