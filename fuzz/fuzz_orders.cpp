// The order list reply, served by the loopback storefront double and fetched and listed by the
// order fetch into the real window's order list.

#include <string>

#include "app/order_fetch.h"
#include "app/start.h"
#include "fuzz/check.h"
#include "fuzz/window.h"
#include "platform/codepage.h"
#include "platform/runtime/controls.h"
#include "platform/runtime/profile.h"
#include "platform/runtime/runtime.h"
#include "storefront/storefront.h"

namespace {

storefront::Storefront* storefront_double = nullptr;

// The settings file beside the program names the double as the storefront.
void point_at_storefront() {
  const std::string entry = platform::codepage::gbk("卡盟地址");
  FUZZ_CHECK(runtime::write_profile_string(runtime::program_folder() + "/配置记录.ini", entry, entry,
                                           storefront_double->address()));
  const storefront::Config config;
  runtime::set_edit_text("编辑框10", config.supplier_number);
  runtime::set_edit_text("编辑框9", config.supplier_key);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::open_window();
  storefront_double = new storefront::Storefront();
  FUZZ_CHECK(storefront_double->start());
  point_at_storefront();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  storefront::Config config = storefront_double->config();
  config.order_reply = std::string(reinterpret_cast<const char*>(data), size);
  storefront_double->set_config(config);
  storefront_double->clear_records();
  runtime::set_edit_text("编辑框5", {});
  runtime::delete_all_rows("超级列表框2");

  app::fetch_orders();
  const int rows = runtime::row_count("超级列表框2");
  FUZZ_CHECK(rows == app::order_number_regex->match_count());
  FUZZ_CHECK(static_cast<std::size_t>(rows) * 19 <= size);  // "<orderno></orderno>" at least
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < 4; ++column) runtime::cell_text("超级列表框2", row, column);
  return 0;
}
