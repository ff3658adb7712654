#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "search/ReadAheadPool.h"

using namespace trawlex;

namespace {

// Jobs that run until the pool stops them.
void RunUntilStopped(const std::stop_token& aStop) {
    while (!aStop.stop_requested())
        std::this_thread::yield();
}

TEST(ReadAheadPool, EveryJobRunsOnceWithinTheWindow) {
    constexpr int jobs = 200;
    for (const int threads : {1, 3, 8})
        for (const int window : {0, 2, 64}) {
            std::vector<std::atomic<int>> runs(jobs);
            std::atomic<int> waitedFor{0};
            std::atomic<int> farthest{0};
            std::mutex workersMutex;
            std::set<int> workers;
            TReadAheadPool pool(
                jobs, threads,
                [&](int aWorker, int aJob, std::stop_token) {
                    ++runs[std::size_t(aJob)];
                    int ahead = aJob - waitedFor.load();
                    for (int seen = farthest.load(); ahead > seen && !farthest.compare_exchange_weak(seen, ahead);) {
                    }
                    std::lock_guard lock(workersMutex);
                    workers.insert(aWorker);
                },
                window);
            for (int j = 0; j < jobs; ++j) {
                waitedFor = j;
                ASSERT_TRUE(pool.Wait(j, [] { return false; }));
                EXPECT_EQ(runs[std::size_t(j)].load(), 1) << j;
            }
            // A job starts at most the window beyond the one waited for.
            EXPECT_LE(farthest.load(), window) << threads << " threads, window " << window;
            EXPECT_LE(int(workers.size()), threads);
            for (const int worker : workers)
                EXPECT_TRUE(worker >= 0 && worker < threads) << worker;
        }
}

TEST(ReadAheadPool, JobsAddedWhileTheWorkersRunEachRunOnce) {
    // Jobs handed over one by one, idle workers woken only now and then:
    // those added without a wake are found all the same. Until the pool is
    // closed only the first worker takes them.
    constexpr int jobs = 100;
    for (const int threads : {1, 4}) {
        std::vector<std::atomic<int>> runs(jobs);
        std::vector<std::atomic<int>> ranOn(jobs);
        TReadAheadPool pool(threads, [&](int aWorker, int aJob, std::stop_token) {
            ++runs[std::size_t(aJob)];
            ranOn[std::size_t(aJob)] = aWorker;
        });
        pool.SetActiveWorkers(1);
        for (int j = 0; j < jobs; ++j) {
            pool.AddJobs(1, j % 10 == 9);
            if (j % 25 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2 * TReadAheadPool::IdleMilliseconds));
        }
        // Waiting for a job before the pool is closed.
        ASSERT_TRUE(pool.Wait(jobs / 2, [] { return false; }));
        for (int j = 0; j <= jobs / 2; ++j)
            EXPECT_EQ(ranOn[std::size_t(j)].load(), 0) << j;
        pool.SetActiveWorkers(threads);
        pool.Close();
        for (int j = 0; j < jobs; ++j) {
            ASSERT_TRUE(pool.Wait(j, [] { return false; })) << j;
            EXPECT_EQ(runs[std::size_t(j)].load(), 1) << j;
        }
    }
}

TEST(ReadAheadPool, JobsFinishingOutOfOrderReachTheTakerInOrder) {
    // Each job ends only after the next one has: they finish last to first,
    // while the taker waits for the first, then the others already done.
    constexpr int jobs = 6;
    std::vector<std::atomic<bool>> done(jobs);
    TReadAheadPool pool(jobs, jobs, [&](int, int aJob, std::stop_token aStop) {
        while (aJob + 1 < jobs && !done[std::size_t(aJob + 1)].load() && !aStop.stop_requested())
            std::this_thread::yield();
        done[std::size_t(aJob)] = true;
    });
    for (int j = 0; j < jobs; ++j) {
        ASSERT_TRUE(pool.Wait(j, [] { return false; })) << j;
        EXPECT_TRUE(done[std::size_t(j)].load()) << j;
    }
}

TEST(ReadAheadPool, AJobsExceptionReachesTheTakerAndTheOtherJobsGoOn) {
    TReadAheadPool pool(6, 3, [](int, int aJob, std::stop_token) {
        if (aJob == 2)
            throw std::runtime_error("out of buffers");
    });
    EXPECT_TRUE(pool.Wait(0, [] { return false; }));
    EXPECT_TRUE(pool.Wait(1, [] { return false; }));
    try {
        pool.Wait(2, [] { return false; });
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "out of buffers");
    }
    for (int j = 3; j < 6; ++j)
        EXPECT_TRUE(pool.Wait(j, [] { return false; })) << j;
}

TEST(ReadAheadPool, ATickAskingToStopStopsEveryJob) {
    std::atomic<int> started{0};
    std::atomic<int> stopped{0};
    TReadAheadPool pool(10, 4, [&](int, int, std::stop_token aStop) {
        ++started;
        RunUntilStopped(aStop);
        ++stopped;
    });
    int ticks = 0;
    EXPECT_FALSE(pool.Wait(0, [&] { return ++ticks == 3; }));
    EXPECT_EQ(ticks, 3);
    // The workers have ended: every job that started has seen the stop.
    EXPECT_EQ(stopped.load(), started.load());
    EXPECT_LE(started.load(), 4);
    // A later job never runs; waiting for it answers at once.
    EXPECT_FALSE(pool.Wait(9, [] {
        ADD_FAILURE() << "ticked for a stopped pool";
        return false;
    }));
}

TEST(ReadAheadPool, UnwindingTheTakerJoinsTheWorkers) {
    std::atomic<int> started{0};
    std::atomic<int> stopped{0};
    // Workers still busy when an exception passes: the pool is left by
    // unwinding and must stop and join them rather than end the program.
    EXPECT_THROW(
        {
            TReadAheadPool pool(8, 4, [&](int, int, std::stop_token aStop) {
                ++started;
                RunUntilStopped(aStop);
                ++stopped;
            });
            pool.Wait(0, [&]() -> bool {
                while (started.load() == 0)
                    std::this_thread::yield();
                throw std::logic_error("pump failed");
            });
        },
        std::logic_error);
    EXPECT_GE(started.load(), 1);
    EXPECT_EQ(stopped.load(), started.load());
}

// Threads start only as there are jobs and active workers for them; every job
// still runs once.
TEST(ReadAheadPool, StartsNoMoreThreadsThanJobsOrActiveWorkers) {
    std::atomic<int> runs{0};
    const auto work = [&](int, int, std::stop_token) { ++runs; };
    const auto keepOn = [] { return false; };
    {
        TReadAheadPool pool(1, 8, work);
        EXPECT_EQ(pool.StartedThreads(), 1);
        ASSERT_TRUE(pool.Wait(0, keepOn));
    }
    {
        TReadAheadPool pool(8, work);
        EXPECT_EQ(pool.StartedThreads(), 0);
        pool.SetActiveWorkers(2);
        pool.AddJobs(1, false);
        EXPECT_EQ(pool.StartedThreads(), 1);
        pool.AddJobs(30, false);
        EXPECT_EQ(pool.StartedThreads(), 2);
        pool.SetActiveWorkers(pool.Threads());
        EXPECT_EQ(pool.StartedThreads(), 8);
        pool.Close();
        ASSERT_TRUE(pool.Wait(30, keepOn));
        for (int job = 0; job <= 30; ++job)
            ASSERT_TRUE(pool.Wait(job, keepOn)) << job;
    }
    EXPECT_EQ(runs.load(), 32);
}

} // namespace
