#pragma once
// Makes writes beyond a size fail for the life of the object (as a full disk
// would), also for root, and puts the old limit back afterwards.

#include <csignal>
#include <sys/resource.h>

namespace trawlex::test {

class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t aBytes) {
        getrlimit(RLIMIT_FSIZE, &FOld);
        // A write beyond the limit fails with EFBIG instead of ending the process.
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{aBytes, FOld.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit FOld{};
    void (*FOldHandler)(int) = nullptr;
};

} // namespace trawlex::test
