#pragma once
// The content search of a row pass: the files are read and matched on worker
// threads ahead of the pass, each worker with a searcher of its own for the
// same expression, and the pass takes the answers in row order on its own
// thread, so that it applies them exactly as one thread would. With one
// thread the files are searched on the pass's thread as it asks.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "scanning/Grep.h"
#include "search/AppendOnlyArray.h"
#include "search/ReadAheadPool.h"

namespace trawlex {

// The threads of a content search unless set: one for each processor this
// program may run on.
int DefaultContentThreads();

// A file to search: its name and whether the walk saw it as a regular file
// (then it is opened without a look first). Key stands for the row it was
// added for, only ever compared.
struct TContentFile {
    QString Name;
    bool SeenRegular = false;
    const void* Key = nullptr;
};

// What the search of one file gave: a match, or none with the error message
// when it could not be searched; Special files (links, FIFOs, sockets,
// devices) have no contents, and are no failure.
struct TContentAnswer {
    bool Found = false;
    bool Special = false;
    QString Error;
};

class TContentSearchPass {
public:
    // Called on the thread that searches job aJob, the file aName: with
    // Started before the file is opened, at each progress report with the
    // bytes read so far, and with Finished at the end (tests hold workers
    // back with it).
    using TJobHook = std::function<void(int aJob, const QString& aName, qint64 aPos)>;
    static constexpr qint64 Started = -1;
    static constexpr qint64 Finished = -2;

    // aGrep is set up for the search (pattern, case, deep search); with more
    // than one thread each worker searches with a copy of its settings. The
    // files are added one by one (jobs numbered from 0 in that order), the
    // workers starting on them at once.
    TContentSearchPass(TGrep& aGrep, int aThreads, TJobHook aHook = {});
    // The same with every file known and added.
    TContentSearchPass(TGrep& aGrep, std::vector<TContentFile> aFiles, int aThreads, TJobHook aHook = {});
    ~TContentSearchPass();
    TContentSearchPass(const TContentSearchPass&) = delete;
    TContentSearchPass& operator=(const TContentSearchPass&) = delete;

    int Threads() const { return FPool ? FPool->Threads() : 1; }

    // Adds the file to search as the next job; its number.
    int Add(TContentFile aFile);
    // No more files: the workers end once the last is searched.
    void Close();
    int Jobs() const { return FJobs.Size(); }

    // The answer for job aJob, taken in order. aTick runs while it is awaited
    // (at least every TReadAheadPool::TickMilliseconds, and at every progress
    // report of a search on this thread); when it answers True the search
    // stops and the answer is False: the job and those after it stay undecided.
    bool Answer(int aJob, const std::function<bool()>& aTick, TContentAnswer& aAnswer);
    // The file of job aJob, as added.
    const TContentFile& File(int aJob) const;

    // Bytes read so far and the size of the file of job aJob, while it is searched.
    qint64 BytesRead(int aJob) const;
    qint64 FileSize(int aJob) const;

private:
    struct TJob {
        TContentFile File;
        TContentAnswer Answer;
        std::atomic<qint64> Pos{0};
        std::atomic<qint64> Size{0};
    };

    // Searches job aJob with aGrep; the callback's answer stops it.
    void Search(TGrep& aGrep, int aJob, const std::function<bool()>& aStop);

    TGrep& FGrep;
    const TJobHook FHook;
    // Workers read the jobs handed to them while more are added.
    TAppendOnlyArray<TJob> FJobs;
    std::vector<std::unique_ptr<TGrep>> FWorkerGreps;
    // Last: its workers end before the jobs and searchers they use go.
    std::optional<TReadAheadPool> FPool;
};

} // namespace trawlex
