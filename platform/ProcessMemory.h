#pragma once
// How much memory the program holds now, cheaply enough to ask often (a
// script's memory bound is checked many times a second).

#include <cstdint>

namespace trawlex {

// Bytes the process holds: its resident memory, or under a sanitizer the
// bytes allocated and not yet freed (its quarantine would count freed
// memory as held). -1 when it cannot be told.
std::int64_t ProcessMemoryInUse();
// The machine's physical memory in bytes; -1 when it cannot be told.
std::int64_t PhysicalMemorySize();

} // namespace trawlex
