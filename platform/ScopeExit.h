#pragma once
// Runs a routine when the scope is left, by any way out (return, exception),
// unless released first. Plain C++: the volume library uses it too.

#include <utility>

namespace trawlex {

template <typename TRoutine> class TScopeExit {
public:
    explicit TScopeExit(TRoutine aRoutine) : FRoutine(std::move(aRoutine)) {}
    ~TScopeExit() {
        if (FArmed)
            FRoutine();
    }
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

    // The routine will not run.
    void Release() { FArmed = false; }

private:
    TRoutine FRoutine;
    bool FArmed = true;
};

} // namespace trawlex
