// Start-up to the main window shown, each sample a new process: the program's own start path
// (startup_quorvel, linking what the program links) beside a bare Qt program that loads the same
// form with the same skin pictures (startup_bare_qt, linking only Qt). Each child writes one line
// once its window is shown; a sample runs from spawning it to that line.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "bench/support/rounds.h"

extern char** environ;

namespace {

// A child started by a sample, waited for by its check.
struct Child {
  pid_t pid = -1;
  bool shown = false;
};

void spawn_and_wait_for_line(const char* program, Child& child) {
  child = Child{};
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  char* child_argv[] = {const_cast<char*>(program), nullptr};
  if (posix_spawn(&child.pid, program, &actions, nullptr, child_argv, environ) != 0) child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  char line[16] = {};
  child.shown = child.pid > 0 && read(pipe_ends[0], line, sizeof line - 1) > 0 && std::strncmp(line, "shown", 5) == 0;
  close(pipe_ends[0]);
}

std::string reap(Child& child) {
  int status = 0;
  if (child.pid > 0) waitpid(child.pid, &status, 0);
  return child.shown ? std::string() : "the child did not show its window";
}

bench::Variant starting(const char* name, const char* program) {
  auto child = std::make_shared<Child>();
  return {name, [program, child] { spawn_and_wait_for_line(program, *child); }, {}, [child] { return reap(*child); }};
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return bench::run_figures(argc, argv,
                            {{"startup_to_window_shown", [] {
                                return std::vector<bench::Variant>{starting("quorvel", STARTUP_QUORVEL),
                                                                   starting("bare_qt", STARTUP_BARE_QT)};
                              }}});
}
