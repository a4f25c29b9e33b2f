// The storefront workflow through the real main window (offscreen) against the loopback
// storefront double, each beside a bare baseline doing the same work:
//   list_goods of 1,000 names over HTTP and HTTPS   vs  a libcurl loop posting the same bodies;
//   parse_catalogue of 5,000 directories             vs  one PCRE2-JIT pass per pattern plus the
//                                                        conversions;
//   the order fetch of 10,000 orders, click to last row  vs  a libcurl POST, one PCRE2-JIT pass
//                                                        and the conversions.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/bulk_listing.h"
#include "app/catalogue.h"
#include "app/order_fetch.h"
#include "app/start.h"
#include "bench/support/curl_loop.h"
#include "bench/support/pcre_pass.h"
#include "bench/support/tls_front.h"
#include "platform/codepage.h"
#include "platform/runtime/controls.h"
#include "platform/runtime/profile.h"
#include "platform/runtime/runtime.h"
#include "storefront/storefront.h"
#include "web/encoding.h"

namespace {

constexpr int goods_count = 1000;
constexpr int directory_count = 5000;
constexpr int order_count = 10000;

const char* const name_pattern = "/>----([\\s\\S]*?)<br/>";
const char* const id_pattern =
    "<input type=\"checkbox\" name=\"dirBox\" value=\"([\\s\\S]*?)\"\r\n"
    "\t\t\t\t\t\t\t\t\t\t\t\t\r\n\t\t\t\t\t\t\t\t\t\t\t\t />----";
const char* const order_pattern = "<(orderno|goodtitle|account)>([\\s\\S]*?)</\\1>";

struct Setup {
  std::string ca_file;
  storefront::Storefront storefront;
  std::unique_ptr<bench::TlsFront> tls_front;
};
Setup* setup = nullptr;

std::vector<storefront::Directory> directories(int count) {
  std::vector<storefront::Directory> made;
  for (int i = 0; i < count; ++i) made.push_back({std::to_string(1000 + i), "话费充值目录" + std::to_string(i)});
  return made;
}

std::vector<storefront::Order> orders(int count) {
  std::vector<storefront::Order> made;
  for (int i = 0; i < count; ++i)
    made.push_back({"2024010100" + std::to_string(i), "Q币充值 " + std::to_string(i % 100) + "元",
                    std::to_string(13800000000LL + i)});
  return made;
}

void use_storefront_at(const std::string& address) {
  const std::string entry = platform::codepage::gbk("卡盟地址");
  runtime::write_profile_string(runtime::program_folder() + "/配置记录.ini", entry, entry, address);
}

// Logs in, fetches the catalogue and ticks every directory, as the supplier does before listing.
void prepare_listing(const std::string& address, int directories_shown) {
  storefront::Config config = setup->storefront.config();
  config.directories = directories(directories_shown);
  setup->storefront.set_config(config);
  use_storefront_at(address);
  runtime::set_edit_text("编辑框7", config.account);
  runtime::set_edit_text("编辑框8", config.password);
  app::fetch_catalogue();
  for (int row = 0; row < runtime::row_count("超级列表框1"); ++row) runtime::set_check_state("超级列表框1", row, 1);
  std::string names;
  for (int i = 0; i < goods_count; ++i) names += platform::codepage::gbk("游戏点卡" + std::to_string(i)) + "\r\n";
  runtime::set_edit_text("编辑框1", names);
  runtime::set_edit_text("编辑框2", "10");
  runtime::set_edit_text("编辑框3", platform::codepage::gbk("自动充值"));
}

void list_goods_quorvel(benchmark::State& state, bool https) {
  prepare_listing(https ? setup->tls_front->address() : setup->storefront.address(), 3);
  for (auto _ : state) {
    state.PauseTiming();
    runtime::set_edit_text("编辑框5", {});
    setup->storefront.clear_records();
    state.ResumeTiming();
    app::list_goods();
  }
  if (setup->storefront.listed_items().size() != goods_count) state.SkipWithError("not every item was listed");
  state.SetItemsProcessed(state.iterations() * goods_count);
}

void list_goods_libcurl(benchmark::State& state, bool https) {
  const std::string address = https ? setup->tls_front->address() : setup->storefront.address();
  prepare_listing(address, 3);
  setup->storefront.clear_records();
  app::list_goods();
  std::vector<std::string> bodies;
  for (const auto& item : setup->storefront.listed_items()) bodies.push_back(item.body);
  const std::string cookie = setup->storefront.requests_to("/front/supply/savegoodinfo.htm").back().header("Cookie");
  bench::CurlLoop client(https ? setup->ca_file : std::string());
  const std::string url = address + "/front/supply/savegoodinfo.htm";
  for (auto _ : state)
    for (const std::string& body : bodies) benchmark::DoNotOptimize(client.post(url, body, cookie));
  state.SetItemsProcessed(state.iterations() * goods_count);
}

void parse_catalogue_quorvel(benchmark::State& state) {
  const std::string page = storefront::catalogue_page(directories(directory_count));
  for (auto _ : state) {
    app::catalogue_page = web::utf8_to_gbk(page);
    app::parse_catalogue();
  }
  if (runtime::row_count("超级列表框1") != directory_count) state.SkipWithError("wrong number of rows");
  state.SetItemsProcessed(state.iterations() * directory_count);
}

void parse_catalogue_pcre2(benchmark::State& state) {
  const std::string page = storefront::catalogue_page(directories(directory_count));
  for (auto _ : state) {
    const std::u16string units = bench::utf8_to_utf16(page);
    auto names = bench::jit_matches(units, name_pattern, 1);
    auto ids = bench::jit_matches(units, id_pattern, 1);
    benchmark::DoNotOptimize(names.data());
    benchmark::DoNotOptimize(ids.data());
    if (names.size() != directory_count) state.SkipWithError("wrong number of rows");
  }
  state.SetItemsProcessed(state.iterations() * directory_count);
}

void prepare_orders() {
  storefront::Config config = setup->storefront.config();
  config.orders = orders(order_count);
  setup->storefront.set_config(config);
  use_storefront_at(setup->storefront.address());
  runtime::set_edit_text("编辑框10", config.supplier_number);
  runtime::set_edit_text("编辑框9", config.supplier_key);
}

void order_fetch_quorvel(benchmark::State& state) {
  prepare_orders();
  for (auto _ : state) {
    app::fetch_orders_clicked();
    runtime::wait_for_threads();
  }
  if (runtime::row_count("超级列表框2") != order_count) state.SkipWithError("wrong number of rows");
  state.SetItemsProcessed(state.iterations() * order_count);
}

void order_fetch_pcre2(benchmark::State& state) {
  prepare_orders();
  const storefront::Config config = setup->storefront.config();
  const std::string body =
      "customerid=" + config.supplier_number + "&sign=" + storefront::md5_hex(config.supplier_number + config.supplier_key);
  const std::string url = setup->storefront.address() + "/customer/QueryHandleOrder.order";
  bench::CurlLoop client;
  for (auto _ : state) {
    const std::u16string units = bench::utf8_to_utf16(client.post(url, body));
    auto cells = bench::jit_matches(units, order_pattern, 2);
    benchmark::DoNotOptimize(cells.data());
    if (cells.size() != 3 * order_count) state.SkipWithError("wrong number of cells");
  }
  state.SetItemsProcessed(state.iterations() * order_count);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  auto* made = new Setup;
  made->ca_file = (std::filesystem::temp_directory_path() / ("quorvel-bench-ca-" + std::to_string(getpid()) + ".pem")).string();
  if (!made->storefront.start()) return 1;
  made->tls_front = std::make_unique<bench::TlsFront>(made->storefront.port(), made->ca_file);
  setenv("CURL_CA_BUNDLE", made->ca_file.c_str(), 1);
  setup = made;
  if (!app::open_main_window()) return 1;

  benchmark::RegisterBenchmark("list_goods_1000_http:quorvel", list_goods_quorvel, false)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("list_goods_1000_http:libcurl", list_goods_libcurl, false)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("list_goods_1000_https:quorvel", list_goods_quorvel, true)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("list_goods_1000_https:libcurl", list_goods_libcurl, true)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("parse_catalogue_5000:quorvel", parse_catalogue_quorvel)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("parse_catalogue_5000:pcre2_jit", parse_catalogue_pcre2)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("order_fetch_10000:quorvel", order_fetch_quorvel)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("order_fetch_10000:pcre2_jit", order_fetch_pcre2)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(made->ca_file);
  // The window, the storefront and the run time stay up to the end: Qt is not torn down during
  // static destruction.
  std::fflush(nullptr);
  std::_Exit(0);
}
