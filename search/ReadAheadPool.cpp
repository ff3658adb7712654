#include "search/ReadAheadPool.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace trawlex {

TReadAheadPool::TReadAheadPool(int aJobs, int aThreads, TWork aWork, int aWindow)
    : FWork(std::move(aWork)), FWindow(std::max(aWindow, 0)), FJobs(std::size_t(std::max(aJobs, 0))) {
    // Should starting a thread fail, those started are joined on the way out.
    for (int t = 0; t < aThreads; ++t)
        FWorkers.emplace_back([this, t](std::stop_token aStop) { Work(t, aStop); });
}

TReadAheadPool::~TReadAheadPool() {
    Stop();
}

void TReadAheadPool::Work(int aWorker, std::stop_token aStop) {
    const int count = int(FJobs.size());
    for (;;) {
        int job = -1;
        {
            std::unique_lock lock(FMutex);
            ++FHeldBack;
            FWake.wait(lock, aStop, [&] { return FNext >= count || FNext - FWaitedFor <= FWindow; });
            --FHeldBack;
            if (aStop.stop_requested() || FNext >= count)
                return;
            job = FNext++;
        }
        // Nothing a job throws may leave the thread: it would end the program.
        std::exception_ptr error;
        try {
            FWork(aWorker, job, aStop);
        } catch (...) {
            error = std::current_exception();
        }
        bool awaited = false;
        {
            std::lock_guard lock(FMutex);
            FJobs[std::size_t(job)].Finished = true;
            FJobs[std::size_t(job)].Error = error;
            awaited = job == FAwaited;
        }
        if (awaited)
            FDone.notify_all();
    }
}

bool TReadAheadPool::Wait(int aJob, const std::function<bool()>& aTick) {
    std::unique_lock lock(FMutex);
    if (aJob > FWaitedFor) {
        FWaitedFor = aJob;
        if (FHeldBack > 0)
            FWake.notify_all();
    }
    TJob& job = FJobs[std::size_t(aJob)];
    FAwaited = aJob;
    while (!job.Finished) {
        if (FStopped)
            return false;
        lock.unlock();
        if (aTick()) {
            Stop();
            return false;
        }
        lock.lock();
        FDone.wait_for(lock, std::chrono::milliseconds(TickMilliseconds),
                       [&] { return job.Finished || FStopped; });
    }
    if (job.Error)
        std::rethrow_exception(std::exchange(job.Error, nullptr));
    return true;
}

void TReadAheadPool::Stop() {
    {
        std::lock_guard lock(FMutex);
        FStopped = true;
    }
    for (std::jthread& worker : FWorkers)
        worker.request_stop();
    FDone.notify_all();
    for (std::jthread& worker : FWorkers)
        if (worker.joinable())
            worker.join();
}

} // namespace trawlex
