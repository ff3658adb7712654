#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "common/TempTree.h"
#include "platform/PathCodec.h"
#include "platform/VolumeQuery.h"

namespace trawlex {
namespace {

using namespace std::chrono_literals;

// A file system that answers only when the test lets it.
struct TGate {
    std::mutex Mutex;
    std::condition_variable Opened;
    bool Open = false;
    std::atomic<int> Calls{0};

    void Release() {
        std::lock_guard lock(Mutex);
        Open = true;
        Opened.notify_all();
    }
};

// The worker keeps the gate alive: it may run after the test is over.
TTimedVolumeQuery::TQuery GatedQuery(const std::shared_ptr<TGate>& aGate, bool aOk = true) {
    return [aGate, aOk](const QByteArray&, struct statvfs& aResult) {
        ++aGate->Calls;
        std::unique_lock lock(aGate->Mutex);
        aGate->Opened.wait(lock, [&] { return aGate->Open; });
        aResult.f_blocks = 42;
        return aOk;
    };
}

TEST(TimedVolumeQuery, AnswersInTimeGiveTheResult) {
    std::atomic<int> calls{0};
    // Generous limit: the fake answers at once.
    TTimedVolumeQuery query(
        [&calls](const QByteArray& aPath, struct statvfs& aResult) {
            ++calls;
            aResult.f_blocks = std::uint64_t(aPath.size());
            return !aPath.startsWith("/fail");
        },
        60s);
    struct statvfs result {};
    ASSERT_TRUE(query.Query("/mnt/abc", result));
    EXPECT_EQ(result.f_blocks, 8u);
    EXPECT_FALSE(query.Query("/fail/x", result));
    // Nothing to ask for these.
    EXPECT_FALSE(query.Query(QByteArray(), result));
    EXPECT_FALSE(query.Query(QByteArray("/a\0b", 4), result));
    EXPECT_EQ(calls.load(), 2);
    query.WaitUntilIdle();
    EXPECT_EQ(query.PendingCount(), 0u);
}

TEST(TimedVolumeQuery, ADeadServerIsNotAskedAgainUntilItAnswers) {
    // Shared with the worker, which may still run when the test ends early.
    auto gate = std::make_shared<TGate>();
    TTimedVolumeQuery query(GatedQuery(gate), 0ms);
    struct statvfs result {};
    EXPECT_FALSE(query.Query("/mnt/share", result)); // does not answer in time
    EXPECT_EQ(query.PendingCount(), 1u);
    for (int i = 0; i < 50; ++i)
        EXPECT_FALSE(query.Query("/mnt/share", result));
    EXPECT_EQ(query.ThreadsStarted(), 1u); // no thread per question
    EXPECT_LE(gate->Calls.load(), 1);

    // Another path is asked on its own.
    EXPECT_FALSE(query.Query("/mnt/other", result));
    EXPECT_EQ(query.ThreadsStarted(), 2u);
    EXPECT_EQ(query.PendingCount(), 2u);

    gate->Release();
    query.WaitUntilIdle();
    EXPECT_EQ(query.PendingCount(), 0u);
    EXPECT_EQ(gate->Calls.load(), 2);
}

TEST(TimedVolumeQuery, AnsweredServerIsAskedAgain) {
    auto gate = std::make_shared<TGate>();
    gate->Release(); // answers, but maybe after the zero wait
    TTimedVolumeQuery query(GatedQuery(gate, false), 0ms);
    struct statvfs result {};
    EXPECT_FALSE(query.Query("/mnt/share", result));
    query.WaitUntilIdle();
    EXPECT_FALSE(query.Query("/mnt/share", result));
    query.WaitUntilIdle();
    EXPECT_EQ(gate->Calls.load(), 2);
    EXPECT_EQ(query.ThreadsStarted(), 2u);
}

TEST(TimedVolumeQuery, PendingCallsOutliveTheQueryObject) {
    auto gate = std::make_shared<TGate>();
    {
        TTimedVolumeQuery query(GatedQuery(gate), 0ms);
        struct statvfs result {};
        EXPECT_FALSE(query.Query("/mnt/share", result));
    }
    // The worker finishes after its query object is gone; the sanitizers
    // watch that it touches nothing freed.
    gate->Release();
}

TEST(TimedVolumeQuery, SystemQueryReadsARealFolder) {
    test::TTempTree tree;
    struct statvfs result {};
    ASSERT_TRUE(TimedStatvfs(EncodeFileName(tree.Root()), result));
    EXPECT_GT(result.f_blocks, 0u);
    EXPECT_FALSE(TimedStatvfs(EncodeFileName(tree.Path(QStringLiteral("missing"))), result));
}

} // namespace
} // namespace trawlex
