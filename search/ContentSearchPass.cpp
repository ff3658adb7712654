/*
 * Content search runs either on a TReadAheadPool, where each worker has its own TGrep copied from
 * the caller's settings, or inline on the asking thread with the caller's TGrep when there is one
 * thread. Jobs live in a TAppendOnlyArray, so workers read jobs they were handed while Add keeps
 * appending. Progress goes into per-job atomics that BytesRead and FileSize read. Answer waits for
 * the pool, or runs the search inline, then moves the result out. Close must follow the last Add
 * so the workers can finish.
 */
#include "search/ContentSearchPass.h"

#include <sched.h>

#include <algorithm>
#include <thread>

#include "search/HashPass.h"

namespace trawlex {

namespace {


} // namespace

int DefaultContentThreads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The processors this process may use come first; if that call fails, the hardware count is
    // used, and never less than 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return int(std::max(std::thread::hardware_concurrency(), 1u));
}

TContentSearchPass::TContentSearchPass(TGrep& aGrep, int aThreads, TJobHook aHook)
    : FGrep(aGrep), FHook(std::move(aHook)) {
    // Zero or negative thread counts mean a single thread.
    const int threads = std::max(aThreads, 1);
    // One thread: no pool and no copies; Answer then searches each job with FGrep on the asking
    // thread.
    if (threads <= 1)
        return;
    // One searcher per worker index, so no TGrep is shared between threads.
    for (int t = 0; t < threads; ++t) {
        auto grep = std::make_unique<TGrep>();
        grep->CopySettings(aGrep);
        FWorkerGreps.push_back(std::move(grep));
    }
    FPool.emplace(threads, [this](int aWorker, int aJob, std::stop_token aStop) {
        Search(*FWorkerGreps[std::size_t(aWorker)], aJob, [&aStop] { return aStop.stop_requested(); });
    });
    // While files are still being added, the thread adding them is the one
    // all wait for: a few workers keep up without taking its processor or
    // slowing it down (they share its memory and its open files).
    FPool->SetActiveWorkers(std::max(1, threads / 4));
}

TContentSearchPass::TContentSearchPass(TGrep& aGrep, std::vector<TContentFile> aFiles, int aThreads,
                                       TJobHook aHook)
    : TContentSearchPass(aGrep, int(std::min<std::size_t>(std::size_t(std::max(aThreads, 1)), aFiles.size())),
                         std::move(aHook)) {
    for (TContentFile& file : aFiles)
        Add(std::move(file));
    Close();
}

TContentSearchPass::~TContentSearchPass() = default;

int TContentSearchPass::Add(TContentFile aFile) {
    // The job is filled in before AddJobs hands it to a worker.
    FJobs.Append().File = std::move(aFile);
    if (FPool)
        FPool->AddJobs(1, false);
    return FJobs.Size() - 1;
}

void TContentSearchPass::Close() {
    if (FPool) {
        // Once adding ends, its thread no longer competes, so every worker becomes active.
        FPool->SetActiveWorkers(FPool->Threads());
        FPool->Close();
    }
}

const TContentFile& TContentSearchPass::File(int aJob) const {
    return FJobs[aJob].File;
}

void TContentSearchPass::Search(TGrep& aGrep, int aJob, const std::function<bool()>& aStop) {
    TJob& job = FJobs[aJob];
    const TContentFile& file = job.File;
    if (FHook)
        FHook(aJob, file.Name, Started);
    // Relaxed stores are enough because the values only report progress; the callback's return
    // value is the stop request.
    const auto progress = [&](const QString&, qint64 aPos, qint64 aSize) {
        job.Pos.store(aPos, std::memory_order_relaxed);
        job.Size.store(aSize, std::memory_order_relaxed);
        if (FHook)
            FHook(aJob, file.Name, aPos);
        return aStop();
    };
    TContentAnswer& answer = job.Answer;
    if (!file.SeenRegular) {
        // What the walk could not tell apart is looked at before it is opened.
        answer.Special = IsSpecialFile(file.Name);
        if (!answer.Special)
            answer.Found = aGrep.SearchFile(file.Name, progress, answer.Error);
    } else {
        answer.Found = aGrep.SearchSeenFile(file.Name, progress, answer.Error, answer.Special);
    }
    if (FHook)
        FHook(aJob, file.Name, Finished);
}

bool TContentSearchPass::Answer(int aJob, const std::function<bool()>& aTick, TContentAnswer& aAnswer) {
    if (FPool) {
        if (!FPool->Wait(aJob, aTick))
            return false;
    } else {
        bool stopped = false;
        // Stop is sticky: after aTick says true once, every later progress report stops without
        // asking again.
        Search(FGrep, aJob, [&] { return stopped = stopped || aTick(); });
        if (stopped)
            return false;
    }
    // The answer is moved out, so each job's answer is meant to be taken once.
    aAnswer = std::move(FJobs[aJob].Answer);
    return true;
}

qint64 TContentSearchPass::BytesRead(int aJob) const {
    return FJobs[aJob].Pos.load(std::memory_order_relaxed);
}

qint64 TContentSearchPass::FileSize(int aJob) const {
    return FJobs[aJob].Size.load(std::memory_order_relaxed);
}

} // namespace trawlex
