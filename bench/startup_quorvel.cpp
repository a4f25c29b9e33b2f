// Start-up child: the program's own start path (run time, handlers, globals, skinned form,
// created event) up to the main window shown.

#include <cstdlib>

#include "app/start.h"
#include "bench/support/shown.h"
#include "platform/runtime/main_window.h"

int main() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!app::open_main_window()) return 1;
  bench::report_shown(runtime::main_window::get());
}
