#include "core/LibraryUtils.h"

#include <dlfcn.h>

namespace trawlex {

namespace {

[[noreturn]] void RaiseLoaderError(const char* fallback) {
    // dlerror() keeps the message of the last failed call until it is read.
    const char* message = dlerror();
    throw TLibraryError(message ? message : fallback);
}

} // namespace

void* CheckLibraryHandle(void* handle) {
    if (!handle)
        RaiseLoaderError("The shared library could not be loaded.");
    return handle;
}

void* CheckProcAddress(void* address) {
    if (!address)
        RaiseLoaderError("The procedure could not be found in the shared library.");
    return address;
}

} // namespace trawlex
