#pragma once
// Program start-up and the program's globals.

#include "web/regex_object.h"
#include "web/text.h"

namespace app {

extern web::Text catalogue_page;
extern web::RegexObject* order_number_regex;
extern web::RegexObject* goods_title_regex;
extern web::RegexObject* recharge_account_regex;

int start_program();
// start_program's steps up to the message loop: the window is open when it returns true. The
// window tests start the program here.
bool open_main_window();
void init_globals();
void free_globals();

}  // namespace app
