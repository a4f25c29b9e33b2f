/*
 * Runs a test body in a forked child and gives back its exit code, and installs a seccomp filter
 * that makes chosen system calls fail with a set errno. The filter is a small BPF program: it
 * kills the process on a foreign architecture, compares the call number with each refused call in
 * turn, and allows everything else. A seccomp filter cannot be removed once installed, so
 * refuse_calls belongs inside a body run by in_child_process.
 */
#include "tests/support/child_process.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <vector>

namespace test_support {
namespace {

#if defined(__x86_64__)
// Call numbers differ between architectures, so the filter checks seccomp_data.arch against this
// value before reading the number.
constexpr unsigned this_architecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned this_architecture = AUDIT_ARCH_AARCH64;
#else
#error "refuse_calls knows no audit architecture for this machine"
#endif

sock_filter statement(unsigned short code, unsigned value) { return BPF_STMT(code, value); }
sock_filter jump_if_equal(unsigned value, unsigned char skip_if_equal, unsigned char skip_if_not) {
  return BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, skip_if_equal, skip_if_not);
}

}  // namespace

int in_child_process(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  // _exit keeps the forked copy of the test process from running its exit handlers and flushing
  // its copied stdio buffers.
  if (child == 0) ::_exit(body());
  int status = 0;
  // A signal can interrupt waitpid; only other errors give up.
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child killed by a signal, for example SIGSYS from the filter's kill rule, gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool refuse_calls(std::initializer_list<RefusedCall> calls) {
  std::vector<sock_filter> program = {
      statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      jump_if_equal(this_architecture, 1, 0),
      statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  for (const RefusedCall& call : calls) {
    // On a match, fall through to the return below it; otherwise skip that return. Two refused
    // calls make 4 + 2×2 + 1 = 9 instructions.
    program.push_back(jump_if_equal(static_cast<unsigned>(call.number), 0, 1));
    // The errno is masked to the data bits of the return value.
    program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(call.error) & SECCOMP_RET_DATA)));
  }
  program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  // Without no_new_privs, an unprivileged process may not install a filter; the second prctl runs
  // only if the first succeeds.
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

bool refuse_what_fat_refuses() {
  return refuse_calls({
#ifdef SYS_chmod
      {SYS_chmod, EPERM},
#endif
#ifdef SYS_link
      {SYS_link, EPERM},
#endif
      {SYS_fchmod, EPERM},
      {SYS_fchmodat, EPERM},
      {SYS_linkat, EPERM},
  });
}

}  // namespace test_support
