#pragma once
// The process's resident memory from /proc/self/status, for peak-memory figures.

#include <cstddef>

namespace bench {

// Resets the peak ("VmHWM") to the current resident size.
void reset_peak_memory();
std::size_t peak_memory_bytes();
std::size_t resident_memory_bytes();

}  // namespace bench
