/*
 * Starts the program. open_main_window initialises the runtime, registers the handlers, creates
 * the three order regex objects and sets free_globals to run at exit, then loads the main window.
 * start_program runs the message loop after it.
 */
#include "app/start.h"

#include "app/handlers.h"
#include "platform/runtime/runtime.h"

namespace app {

web::Text catalogue_page;
web::RegexObject* order_number_regex = nullptr;
web::RegexObject* goods_title_regex = nullptr;
web::RegexObject* recharge_account_regex = nullptr;

bool open_main_window() {
  runtime::initialise();
  register_handlers();
  init_globals();
  runtime::add_exit_routine(free_globals);
  return runtime::load_main_window();
}

int start_program() {
  // The window's result is ignored; the loop runs either way and the program returns 0.
  open_main_window();
  runtime::run_message_loop();
  return 0;
}

// Each object runs its initialiser (COM on this thread) as it is made.
void init_globals() {
  order_number_regex = new web::RegexObject();
  goods_title_regex = new web::RegexObject();
  recharge_account_regex = new web::RegexObject();
}

void free_globals() {
  if (!catalogue_page.empty()) catalogue_page.clear();
  // At exit, each object is destroyed and then deleted; init_globals has already set all three
  // pointers.
  for (web::RegexObject* regex : {order_number_regex, goods_title_regex, recharge_account_regex}) {
    regex->destroy();
    delete regex;
  }
}

}  // namespace app
