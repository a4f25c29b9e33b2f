/*
 * Each handler switches 选择夹1 to one page: 0 listing, 1 orders, 2 settings.
 */
#include "app/pages.h"

#include "platform/runtime/controls.h"

namespace app {

void show_listing_tab() { runtime::set_current_page("选择夹1", 0); }

void show_orders_tab() { runtime::set_current_page("选择夹1", 1); }

void show_settings_tab() { runtime::set_current_page("选择夹1", 2); }

}  // namespace app
