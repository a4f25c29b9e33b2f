// Start-up to the main window shown, each run a new process: the program's own start path
// (run time, handlers, globals, skinned form, created event) beside a bare Qt program loading
// the same form with QUiLoader. The child writes one line once its window is shown; the parent
// measures from spawning it to that line.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QUiLoader>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/start.h"

extern char** environ;

namespace {

std::string self;

void report_shown() {
  QCoreApplication::processEvents();
  std::fputs("shown\n", stdout);
  std::fflush(stdout);
  std::_Exit(0);
}

int run_quorvel_child() {
  if (!app::open_main_window()) return 1;
  report_shown();
  return 0;
}

int run_bare_child(int argc, char** argv) {
  QApplication application(argc, argv);
  QFile form(QStringLiteral(MAIN_WINDOW_FORM));
  if (!form.open(QFile::ReadOnly)) return 1;
  QUiLoader loader;
  QWidget* window = loader.load(&form);
  if (window == nullptr) return 1;
  window->show();
  report_shown();
  return 0;
}

// Seconds from spawning the child to its line; negative when it failed.
double time_child(const char* mode) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  std::string mode_argument = std::string("--child=") + mode;
  char* child_argv[] = {self.data(), mode_argument.data(), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, child_argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  char line[16] = {};
  const bool shown = spawned == 0 && read(pipe_ends[0], line, sizeof line - 1) > 0 && std::strncmp(line, "shown", 5) == 0;
  const auto end = std::chrono::steady_clock::now();
  close(pipe_ends[0]);
  int status = 0;
  if (spawned == 0) waitpid(child, &status, 0);
  return shown ? std::chrono::duration<double>(end - start).count() : -1;
}

void startup(benchmark::State& state, const char* mode) {
  for (auto _ : state) {
    const double seconds = time_child(mode);
    if (seconds < 0) {
      state.SkipWithError("the child did not show its window");
      break;
    }
    state.SetIterationTime(seconds);
  }
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (argc > 1 && std::strcmp(argv[1], "--child=quorvel") == 0) return run_quorvel_child();
  if (argc > 1 && std::strcmp(argv[1], "--child=bare") == 0) return run_bare_child(argc, argv);
  self = argv[0];
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("startup_to_window_shown:quorvel", startup, "quorvel")
      ->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("startup_to_window_shown:bare_qt", startup, "bare")
      ->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
