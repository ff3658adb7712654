#pragma once
// A few worker threads that run the jobs of a pass ahead of it, in the order
// the pass takes their results, while the pass's own thread keeps pumping
// messages. The workers are joined however the pool is left, an exception
// that a job throws reaches the thread that takes the job's result instead
// of ending the program, and a stop is seen by every job at its next test.

#include <condition_variable>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace trawlex {

class TReadAheadPool {
public:
    // Runs job aJob on worker aWorker (0 to threads - 1, for the worker's own
    // buffers); aStop is requested when the pool stops.
    using TWork = std::function<void(int aWorker, int aJob, std::stop_token aStop)>;
    // How long Wait lets pass between two calls of its tick.
    static constexpr int TickMilliseconds = 10;

    // Starts aThreads workers on the jobs 0 to aJobs - 1 in order; a job
    // starts only while it lies at most aWindow jobs beyond the one waited for.
    TReadAheadPool(int aJobs, int aThreads, TWork aWork, int aWindow = std::numeric_limits<int>::max());
    ~TReadAheadPool();
    TReadAheadPool(const TReadAheadPool&) = delete;
    TReadAheadPool& operator=(const TReadAheadPool&) = delete;

    int Threads() const { return int(FWorkers.size()); }

    // Waits until job aJob has run, calling aTick before every wait of up to
    // TickMilliseconds; True when the job ran. When aTick answers True the
    // workers stop and the answer is False. An exception the job threw is
    // thrown here; an exception from aTick passes through.
    bool Wait(int aJob, const std::function<bool()>& aTick);

    // Asks every job to stop and waits for the workers to end.
    void Stop();

private:
    struct TJob {
        bool Finished = false;
        std::exception_ptr Error;
    };

    void Work(int aWorker, std::stop_token aStop);

    const TWork FWork;
    const int FWindow;
    std::mutex FMutex;
    std::condition_variable_any FWake; // a job may start, or the workers stop
    std::condition_variable FDone;     // a job finished
    std::vector<TJob> FJobs;
    int FNext = 0;
    int FWaitedFor = 0;
    // The job Wait is waiting on (-1: none), and the workers held back by
    // the window: only they are woken, the rest would wake for nothing.
    int FAwaited = -1;
    int FHeldBack = 0;
    bool FStopped = false;
    // Last, so that the workers are joined before anything they use goes.
    std::vector<std::jthread> FWorkers;
};

} // namespace trawlex
