#pragma once
// An owned file descriptor: closed when its owner goes, handed on by moving.

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace trawlex {

class TUniqueFd {
public:
    TUniqueFd() = default;
    explicit TUniqueFd(int aFd) : FFd(aFd) {}
    ~TUniqueFd() { Reset(); }
    TUniqueFd(TUniqueFd&& aOther) noexcept : FFd(aOther.Release()) {}
    TUniqueFd& operator=(TUniqueFd&& aOther) noexcept {
        if (this != &aOther)
            Reset(aOther.Release());
        return *this;
    }
    TUniqueFd(const TUniqueFd&) = delete;
    TUniqueFd& operator=(const TUniqueFd&) = delete;

    int Get() const { return FFd; }
    bool IsOpen() const { return FFd >= 0; }
    explicit operator bool() const { return IsOpen(); }
    // Closes the descriptor held (an error of that close is lost) and takes aFd.
    void Reset(int aFd = -1) {
        if (FFd >= 0 && FFd != aFd)
            ::close(FFd);
        FFd = aFd;
    }
    // The descriptor, no longer owned.
    int Release() { return std::exchange(FFd, -1); }
    // Closes now: 0, or the errno of a failed close (where a write's failure
    // may first show). Closing nothing is no error.
    int Close() {
        if (FFd < 0)
            return 0;
        const int result = ::close(Release());
        return result == 0 ? 0 : errno;
    }

private:
    int FFd = -1;
};

} // namespace trawlex
