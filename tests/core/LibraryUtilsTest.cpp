/*
 * Checks that CheckLibraryHandle and CheckProcAddress return a non-null handle or symbol
 * unchanged. For null they must throw TLibraryError, whose text carries the loader's message
 * naming the library or symbol that failed.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "core/LibraryUtils.h"

namespace trawlex {
namespace {

TEST(LibraryUtils, PassesGoodHandlesAndRaisesTheLoadersMessage) {
    // dlopen(nullptr) opens the main program, which gives a valid handle.
    void* self = dlopen(nullptr, RTLD_NOW);
    EXPECT_EQ(CheckLibraryHandle(self), self);
    void* proc = dlsym(RTLD_DEFAULT, "malloc");
    EXPECT_EQ(CheckProcAddress(proc), proc);
    dlclose(self);

    try {
        CheckLibraryHandle(dlopen("libtrawlex-missing-4711.so", RTLD_NOW));
        FAIL() << "no exception";
    } catch (const TLibraryError& e) {
        EXPECT_NE(std::string(e.what()).find("libtrawlex-missing-4711.so"), std::string::npos) << e.what();
    }
    try {
        CheckProcAddress(dlsym(RTLD_DEFAULT, "NoSuchExport4711"));
        FAIL() << "no exception";
    } catch (const TLibraryError& e) {
        EXPECT_NE(std::string(e.what()).find("NoSuchExport4711"), std::string::npos) << e.what();
    }
    // Without a pending loader message the exception still explains itself.
    dlerror();
    EXPECT_THROW(CheckLibraryHandle(nullptr), TLibraryError);
}

} // namespace
} // namespace trawlex
