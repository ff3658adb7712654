/*
 * Reports the memory this process uses and the machine's physical memory, in bytes, or -1 when
 * either is unknown. Under an address or thread sanitizer, use is the sanitizer's count of
 * allocated heap bytes. Otherwise it is the resident pages read from /proc/self/statm times the
 * page size.
 */
#include "platform/ProcessMemory.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TRAWLEX_SANITIZED_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TRAWLEX_SANITIZED_HEAP 1
#endif

#ifdef TRAWLEX_SANITIZED_HEAP
// The sanitizers' runtime has it; its header does not come with every compiler.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace trawlex {

std::int64_t ProcessMemoryInUse() {
#ifdef TRAWLEX_SANITIZED_HEAP
    return std::int64_t(__sanitizer_get_current_allocated_bytes());
#else
    // The second field of statm: resident pages.
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // One read of at most 127 bytes leaves room for the terminator that sscanf needs.
    char text[128];
    ssize_t n;
    // A read interrupted by a signal is retried.
    do
        n = ::read(fd, text, sizeof text - 1);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0)
        return -1;
    text[n] = '\0';
    unsigned long long size = 0, resident = 0;
    if (std::sscanf(text, "%llu %llu", &size, &resident) != 2)
        return -1;
    const long page = ::sysconf(_SC_PAGESIZE);
    // For example, 2500 resident pages of 4096 bytes give 10,240,000.
    return page > 0 ? std::int64_t(resident) * page : -1;
#endif
}

std::int64_t PhysicalMemorySize() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page = ::sysconf(_SC_PAGESIZE);
    // This returns -1 when sysconf fails or reports no pages.
    return pages > 0 && page > 0 ? std::int64_t(pages) * page : -1;
}

} // namespace trawlex
