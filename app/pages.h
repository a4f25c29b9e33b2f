#pragma once
// The image buttons above the page container: each shows its page of 选择夹1.

namespace app {

void show_listing_tab();
void show_orders_tab();
void show_settings_tab();

}  // namespace app
