#pragma once
// A piece of a test run in a child process, for failures that the kernel must give the real code
// and that would spoil the test process: system calls that a file system refuses (no Unix modes,
// no locks on NFS), a read error, no descriptor left, another user's rights.

#include <functional>
#include <initializer_list>

namespace test_support {

// Runs `body` in a child process and gives what it returns; -1 when the child did not end by
// returning (a crash, a failed assertion is not seen: return a code instead).
int in_child_process(const std::function<int()>& body);

struct RefusedCall {
  long number;  // SYS_...
  int error;    // errno that the call gives
};

// From now on, in this process, each call fails with its error without reaching the kernel. For a
// child process only; false when the kernel would not install the filter.
bool refuse_calls(std::initializer_list<RefusedCall> calls);

// The calls that a file system without Unix modes (FAT) refuses: mode changes and hard links.
bool refuse_what_fat_refuses();

}  // namespace test_support
