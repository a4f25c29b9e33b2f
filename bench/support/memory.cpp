/*
 * Reads and resets the kernel's per-process peak and current resident sizes through /proc/self.
 */
#include "bench/support/memory.h"

#include <fstream>
#include <string>

namespace bench {
namespace {

std::size_t status_kilobytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field + ":")) return std::stoul(line.substr(field.size() + 1));
  return 0;
}

}  // namespace

// In Linux, writing "5" to clear_refs resets the peak resident size to the current one.
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::size_t peak_memory_bytes() { return status_kilobytes("VmHWM") * 1024; }

std::size_t resident_memory_bytes() { return status_kilobytes("VmRSS") * 1024; }

}  // namespace bench
