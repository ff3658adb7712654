#include "search/ContentSearchPass.h"

#include <sched.h>

#include <algorithm>
#include <thread>

#include "search/HashPass.h"

namespace trawlex {

namespace {

// Files awaited ahead of the pass per worker: enough that a large file keeps
// no worker idle, few enough that a stop wastes little.
constexpr int FilesAheadPerThread = 16;

} // namespace

int DefaultContentThreads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return int(std::max(std::thread::hardware_concurrency(), 1u));
}

TContentSearchPass::TContentSearchPass(TGrep& aGrep, std::vector<TContentFile> aFiles, int aThreads,
                                       TJobHook aHook)
    : FGrep(aGrep), FFiles(std::move(aFiles)), FHook(std::move(aHook)),
      FJobs(new TJob[FFiles.size()]) {
    const int threads = int(std::min<std::size_t>(std::size_t(std::max(aThreads, 1)), FFiles.size()));
    if (threads <= 1)
        return;
    for (int t = 0; t < threads; ++t) {
        auto grep = std::make_unique<TGrep>();
        grep->CopySettings(aGrep);
        FWorkerGreps.push_back(std::move(grep));
    }
    FPool.emplace(
        int(FFiles.size()), threads,
        [this](int aWorker, int aJob, std::stop_token aStop) {
            Search(*FWorkerGreps[std::size_t(aWorker)], aJob, [&aStop] { return aStop.stop_requested(); });
        },
        FilesAheadPerThread * threads);
}

TContentSearchPass::~TContentSearchPass() = default;

void TContentSearchPass::Search(TGrep& aGrep, int aJob, const std::function<bool()>& aStop) {
    TJob& job = FJobs[std::size_t(aJob)];
    const TContentFile& file = FFiles[std::size_t(aJob)];
    if (FHook)
        FHook(aJob, Started);
    const auto progress = [&](const QString&, qint64 aPos, qint64 aSize) {
        job.Pos.store(aPos, std::memory_order_relaxed);
        job.Size.store(aSize, std::memory_order_relaxed);
        if (FHook)
            FHook(aJob, aPos);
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
        FHook(aJob, Finished);
}

bool TContentSearchPass::Answer(int aJob, const std::function<bool()>& aTick, TContentAnswer& aAnswer) {
    if (FPool) {
        if (!FPool->Wait(aJob, aTick))
            return false;
    } else {
        bool stopped = false;
        Search(FGrep, aJob, [&] { return stopped = stopped || aTick(); });
        if (stopped)
            return false;
    }
    aAnswer = std::move(FJobs[std::size_t(aJob)].Answer);
    return true;
}

qint64 TContentSearchPass::BytesRead(int aJob) const {
    return FJobs[std::size_t(aJob)].Pos.load(std::memory_order_relaxed);
}

qint64 TContentSearchPass::FileSize(int aJob) const {
    return FJobs[std::size_t(aJob)].Size.load(std::memory_order_relaxed);
}

} // namespace trawlex
