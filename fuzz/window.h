#pragma once
// The program's real main window for a fuzz target, opened offscreen once per process through
// the program's own start path. The run time makes the program's folder the current folder, so
// the fuzz scripts give libFuzzer absolute paths.

#include <cstdlib>

#include "app/start.h"
#include "fuzz/check.h"

namespace fuzz_support {

inline void open_window() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  FUZZ_CHECK(app::open_main_window());
}

}  // namespace fuzz_support
