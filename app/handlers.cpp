/*
 * Binds each handler name that the main window's form uses to its routine. The bindings table
 * pairs each name with a function from the other modules, and register_handlers hands every pair
 * to the runtime. open_main_window calls register_handlers before the window loads.
 */
#include "app/handlers.h"

#include "app/bulk_listing.h"
#include "app/catalogue.h"
#include "app/order_fetch.h"
#include "app/order_status.h"
#include "app/pages.h"
#include "app/settings.h"
#include "platform/runtime/runtime.h"

namespace app {
namespace {

struct Binding {
  const char* name;
  runtime::Routine handler;
};

// One line per handler that the form names.
constexpr Binding bindings[] = {
    {"load_settings", load_settings},
    {"save_settings", save_settings},
    {"show_listing_tab", show_listing_tab},
    {"show_orders_tab", show_orders_tab},
    {"show_settings_tab", show_settings_tab},
    {"fetch_catalogue_clicked", fetch_catalogue_clicked},
    {"list_goods", list_goods},
    {"fetch_orders_clicked", fetch_orders_clicked},
    {"mark_orders_processing", mark_orders_processing},
    {"mark_orders_succeeded", mark_orders_succeeded},
    {"mark_orders_failed", mark_orders_failed},
    {"select_all_orders", select_all_orders},
    {"invert_order_selection", invert_order_selection},
};

}  // namespace

void register_handlers() {
  // Pairs are registered in table order, so making a new routine reachable from the form means
  // adding a row to bindings.
  for (const Binding& binding : bindings) runtime::register_handler(binding.name, binding.handler);
}

}  // namespace app
