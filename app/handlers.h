#pragma once
// The main window form names the handler of each event; this binds those names to the routines.

namespace app {

void register_handlers();

}  // namespace app
