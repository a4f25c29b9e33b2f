#pragma once
// The start-up children's last step: once showing the window has settled (its first paint
// done), tell bench_startup on standard output and end at once.

#include <QWidget>

#include <cstdio>
#include <cstdlib>

#include "bench/support/settle.h"

namespace bench {

[[noreturn]] inline void report_shown(QWidget* window) {
  settle(window);
  std::fputs("shown\n", stdout);
  std::fflush(stdout);
  std::_Exit(0);
}

}  // namespace bench
