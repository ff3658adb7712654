// The owned file descriptor and the scope-exit guard.

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

#include "platform/ScopeExit.h"
#include "platform/UniqueFd.h"

namespace trawlex {
namespace {

// F_GETFD fails on a descriptor that is not open, so this tells whether the number is still in use
// right after a close.
bool IsOpenFd(int aFd) {
    return aFd >= 0 && fcntl(aFd, F_GETFD) != -1;
}

int OpenNull() {
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

TEST(UniqueFd, ClosesOnceWhateverWayItGoes) {
    int fd = OpenNull();
    {
        const TUniqueFd owned(fd);
        EXPECT_TRUE(owned.IsOpen());
    }
    EXPECT_FALSE(IsOpenFd(fd)) << "closed with its owner";

    fd = OpenNull();
    TUniqueFd first(fd);
    TUniqueFd second(std::move(first));
    // The moved-from owner holds nothing, so only second closes the descriptor.
    EXPECT_FALSE(first.IsOpen());
    EXPECT_EQ(second.Get(), fd);
    const int other = OpenNull();
    second = TUniqueFd(other);
    EXPECT_FALSE(IsOpenFd(fd)) << "a replaced descriptor is closed";
    EXPECT_TRUE(IsOpenFd(other));
    second.Reset(other); // taking the same descriptor again must not close it
    EXPECT_TRUE(IsOpenFd(other));

    // Release hands the descriptor back without closing it and leaves the owner empty; the test
    // closes it itself.
    const int kept = second.Release();
    EXPECT_EQ(kept, other);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_TRUE(IsOpenFd(kept)) << "a released descriptor is the caller's";
    ::close(kept);
}

TEST(UniqueFd, CloseNowThenNothingLeft) {
    TUniqueFd none;
    // Closing an empty owner reports 0, as does the second Close below.
    EXPECT_EQ(none.Close(), 0);
    TUniqueFd fd(OpenNull());
    const int raw = fd.Get();
    EXPECT_EQ(fd.Close(), 0);
    EXPECT_FALSE(fd.IsOpen());
    EXPECT_FALSE(IsOpenFd(raw));
    EXPECT_EQ(fd.Close(), 0) << "closing twice closes nothing";
}

// The guard's action runs when the scope ends normally and during stack unwinding, but not after
// Release.
TEST(ScopeExit, RunsOnReturnAndThrowUnlessReleased) {
    int runs = 0;
    {
        const TScopeExit guard([&] { ++runs; });
    }
    EXPECT_EQ(runs, 1);
    try {
        const TScopeExit guard([&] { ++runs; });
        throw std::runtime_error("unwinding");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(runs, 2);
    {
        TScopeExit guard([&] { ++runs; });
        guard.Release();
    }
    EXPECT_EQ(runs, 2);
}

} // namespace
} // namespace trawlex
