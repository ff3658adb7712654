#pragma once
// Checks for loading shared libraries and their exports: a failure raises an
// exception with the loader's message.

#include <stdexcept>

namespace trawlex {

class TLibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Returns Handle (from dlopen); a null handle raises TLibraryError with the
// loader's last message.
void* CheckLibraryHandle(void* handle);

// Returns Address (from dlsym); a null address raises TLibraryError with the
// loader's last message.
void* CheckProcAddress(void* address);

} // namespace trawlex
