#pragma once
// A few worker threads that run the jobs of a pass ahead of it, in the order
// the pass takes their results, while the pass's own thread keeps pumping
// messages. The jobs may be known at the start or handed over one by one
// while the workers already run (a walk that finds them). The workers are
// joined however the pool is left, an exception that a job throws reaches
// the thread that takes the job's result instead of ending the program, and
// a stop is seen by every job at its next test.

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "search/AppendOnlyArray.h"

namespace trawlex {

class TReadAheadPool {
public:
    // Runs job aJob on worker aWorker (0 to threads - 1, for the worker's own
    // buffers); aStop is requested when the pool stops.
    using TWork = std::function<void(int aWorker, int aJob, std::stop_token aStop)>;
    // How long Wait lets pass between two calls of its tick.
    static constexpr int TickMilliseconds = 10;
    // How often an idle worker looks for jobs added without a wake.
    static constexpr int IdleMilliseconds = 5;

    // Runs the jobs 0 to aJobs - 1 in order on up to aThreads workers; a job
    // starts only while it lies at most aWindow jobs beyond the one waited
    // for. A worker thread is started only when there is a job it may take
    // (never more than the jobs added or the active workers), so a pass of
    // one file costs one thread.
    TReadAheadPool(int aJobs, int aThreads, TWork aWork, int aWindow = std::numeric_limits<int>::max());
    // Up to aThreads workers with no job yet: AddJobs hands them over, Close
    // says there are no more.
    TReadAheadPool(int aThreads, TWork aWork, int aWindow = std::numeric_limits<int>::max());
    ~TReadAheadPool();
    TReadAheadPool(const TReadAheadPool&) = delete;
    TReadAheadPool& operator=(const TReadAheadPool&) = delete;

    // The workers the pool may start, and those started so far.
    int Threads() const { return FThreads; }
    int StartedThreads() const { return int(FWorkers.size()); }
    static constexpr int MaxJobs = TAppendOnlyArray<int>::Capacity;

    // Appends aCount jobs, numbered on from the last; what a job works on
    // must be in place before. An idle worker is woken when aWake is set,
    // else one finds them within IdleMilliseconds: a caller that finds jobs
    // one by one, on the critical path itself, is better off neither making
    // the system call nor being pre-empted by the worker it wakes. One
    // thread adds the jobs. At most MaxJobs jobs in all (std::length_error
    // beyond). The thread that adds the jobs also waits for them and stops
    // the pool.
    void AddJobs(int aCount, bool aWake = true);
    // No job follows: workers with nothing left end.
    void Close();
    // Only workers 0 to aWorkers - 1 take jobs (all unless set): fewer run
    // while the thread that adds the jobs has work of its own on them.
    void SetActiveWorkers(int aWorkers);

    // Waits until job aJob (one that was added) has run, calling aTick before
    // every wait of up to TickMilliseconds; True when the job ran. When aTick
    // answers True the workers stop and the answer is False. An exception the
    // job threw is thrown here; an exception from aTick passes through.
    bool Wait(int aJob, const std::function<bool()>& aTick);

    // Asks every job to stop and waits for the workers to end.
    void Stop();

private:
    struct TJob {
        std::atomic<bool> Finished{false};
        std::exception_ptr Error; // written before Finished
    };

    // Starts workers up to as many as there are jobs and active workers.
    void StartWorkers();
    // Wakes the sleeping workers to look again (new jobs, the close, more
    // active workers, a moved window).
    void WakeSleepers();
    void Work(int aWorker, std::stop_token aStop);
    // Takes the next job when one may start; -1 when none may.
    int TryTake();

    const TWork FWork;
    const int FWindow;
    const int FThreads;
    // Workers take and finish jobs without the lock.
    TAppendOnlyArray<TJob> FJobs;
    std::atomic<int> FCount{0};  // jobs added
    std::atomic<int> FNext{0};   // the next job to start
    std::atomic<int> FWaitedFor{0};
    std::atomic<int> FAwaited{-1}; // the job Wait is waiting on (-1: none)
    std::atomic<bool> FClosed{false};
    std::atomic<int> FActive{std::numeric_limits<int>::max()};
    std::atomic<bool> FStopped{false};
    // Guards the sleep and wake of workers and of Wait.
    std::mutex FMutex;
    std::condition_variable FWake; // a job may start, or the workers stop
    std::condition_variable FDone;     // the awaited job finished
    // The workers asleep: only as many are woken as can start.
    std::atomic<int> FAsleep{0};
    // Last, so that the workers are joined before anything they use goes.
    std::vector<std::jthread> FWorkers;
};

} // namespace trawlex
