// The catalogue page as the storefront sends it (UTF-8 bytes), parsed into the real window's
// directory list.

#include <string>

#include "app/catalogue.h"
#include "app/start.h"
#include "fuzz/check.h"
#include "fuzz/window.h"
#include "platform/runtime/controls.h"
#include "web/encoding.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::open_window();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  app::catalogue_page = web::utf8_to_gbk(std::string(reinterpret_cast<const char*>(data), size));
  app::parse_catalogue();
  // Every row comes from one "/>----...<br/>" match: eleven bytes of the page at least.
  const int rows = runtime::row_count("超级列表框1");
  FUZZ_CHECK(static_cast<std::size_t>(rows) * 11 <= app::catalogue_page.size());
  for (int row = 0; row < rows; ++row) {
    FUZZ_CHECK(runtime::cell_text("超级列表框1", row, 0).size() <= app::catalogue_page.size());
    runtime::cell_text("超级列表框1", row, 1);
  }
  return 0;
}
