#pragma once
// The start-up children's last step: once the events that showing the window posted are served
// (its first paint among them), tell bench_startup on standard output and end at once.

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace bench {

[[noreturn]] inline void report_shown() {
  QCoreApplication::processEvents();
  std::fputs("shown\n", stdout);
  std::fflush(stdout);
  std::_Exit(0);
}

}  // namespace bench
