// The storefront workflow through the real main window (offscreen), each figure beside bare
// baselines doing the same work:
//   一键上架 of 1,000 goods over HTTP and HTTPS, against a loopback server that reads and drops
//     each body   vs  a libcurl loop posting the same bodies with the same cookie, and the
//                     raw-socket floor;
//   the catalogue's 5,000 directories, from the page to the last row shown
//                 vs  the bulk Qt fill of the same rows;
//   获取订单 of 10,000 and 100,000 orders, click to last row shown (and the peak memory of the
//     larger)     vs  a libcurl POST for the same reply and the bulk Qt fill of its rows.
// The servers answer from replies made beforehand, the same for the program and its baselines.
// The log box is never cleared: it grows across the rounds, as in real use.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "app/bulk_listing.h"
#include "app/catalogue.h"
#include "app/controls.h"
#include "app/order_fetch.h"
#include "app/start.h"
#include "bench/support/bulk_table.h"
#include "bench/support/curl_loop.h"
#include "bench/support/loopback_server.h"
#include "bench/support/raw_http.h"
#include "bench/support/reply_tally.h"
#include "bench/support/rounds.h"
#include "bench/support/settle.h"
#include "bench/support/tls_front.h"
#include "platform/codepage.h"
#include "platform/runtime/controls.h"
#include "platform/runtime/main_window.h"
#include "platform/runtime/profile.h"
#include "platform/runtime/runtime.h"
#include "storefront/storefront.h"
#include "web/encoding.h"

namespace {

using platform::codepage::gbk;

constexpr int goods_count = 1000;
constexpr int directory_count = 5000;
constexpr int listing_page = 0;
constexpr int orders_page = 1;
constexpr const char* pages = "选择夹1";
const std::string listing_path = "/front/supply/savegoodinfo.htm";
const std::string order_path = "/customer/QueryHandleOrder.order";
const std::string listing_reply = "<script>alert('succ');location.href='/front/supply/goodlist.htm';</script>";

const std::vector<std::string_view> directory_patterns = {
    "/>----([\\s\\S]*?)<br/>",
    "<input type=\"checkbox\" name=\"dirBox\" value=\"([\\s\\S]*?)\"\r\n"
    "\t\t\t\t\t\t\t\t\t\t\t\t\r\n\t\t\t\t\t\t\t\t\t\t\t\t />----"};
const std::vector<std::string_view> order_patterns = {
    "<orderno>([\\s\\S]*?)</orderno>", "<goodtitle>([\\s\\S]*?)</goodtitle>", "<account>([\\s\\S]*?)</account>"};

std::string ca_file() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("quorvel-bench-ca-" + std::to_string(getpid()) + ".pem")).string();
  return path;
}

// The storefront double (login, catalogue, and the listing's request bodies, recorded once) and
// the main window, made when the first figure needs them.
storefront::Storefront& storefront_double() {
  static storefront::Storefront* made = [] {
    auto* storefront = new storefront::Storefront;
    setenv("CURL_CA_BUNDLE", ca_file().c_str(), 1);
    if (!storefront->start() || !app::open_main_window()) {
      std::fputs("the storefront double or the main window did not start\n", stderr);
      std::_Exit(1);
    }
    return storefront;
  }();
  return *made;
}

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

void settle_window() { bench::settle(runtime::main_window::get()); }

std::string goods_name(int i) { return "游戏点卡" + std::to_string(i); }

void use_storefront_at(const std::string& address) {
  const std::string entry = gbk("卡盟地址");
  runtime::write_profile_string(runtime::program_folder() + "/配置记录.ini", entry, entry, address);
}

std::string rows_check(int rows, int expected) {
  return rows == expected ? std::string() : std::to_string(rows) + " rows instead of " + std::to_string(expected);
}

// Logs in, fetches the catalogue and ticks every directory, as the supplier does before listing.
void prepare_listing(int directories_shown) {
  storefront::Storefront& storefront = storefront_double();
  storefront::Config config = storefront.config();
  config.directories = directories(directories_shown);
  storefront.set_config(config);
  use_storefront_at(storefront.address());
  runtime::set_current_page(pages, listing_page);
  runtime::set_edit_text("编辑框7", config.account);
  runtime::set_edit_text("编辑框8", config.password);
  app::fetch_catalogue();
  for (int row = 0; row < runtime::row_count(app::directory_list); ++row)
    runtime::set_check_state(app::directory_list, row, 1);
  std::string names;
  for (int i = 0; i < goods_count; ++i) names += gbk(goods_name(i)) + "\r\n";
  runtime::set_edit_text("编辑框1", names);
  runtime::set_edit_text("编辑框2", "10");
  runtime::set_edit_text("编辑框3", gbk("自动充值"));
}

// What one click of 一键上架 sends: the request bodies and the session cookie.
struct RecordedListing {
  std::vector<std::string> bodies;
  std::string cookie;
};

RecordedListing record_listing() {
  storefront::Storefront& storefront = storefront_double();
  storefront.clear_records();
  app::list_goods();
  RecordedListing recorded;
  for (const auto& item : storefront.listed_items()) recorded.bodies.push_back(item.body);
  const auto requests = storefront.requests_to(listing_path);
  if (!requests.empty()) recorded.cookie = requests.back().header("Cookie");
  return recorded;
}

// The listing's server, answering every goods item as listed; in front of it, for HTTPS, TLS.
struct ListingServer {
  explicit ListingServer(bool https)
      : plain([](httplib::Server& routes) { bench::answer_posts(routes, listing_path, listing_reply); }),
        tls(https ? std::make_unique<bench::TlsFront>(plain.port(), ca_file()) : nullptr) {}
  std::string address() const { return tls ? tls->address() : plain.address(); }

  bench::LoopbackServer plain;
  std::unique_ptr<bench::TlsFront> tls;
};

// The log box's last line once every goods item of a click is listed.
std::string last_listing_line() {
  return gbk("第" + std::to_string(goods_count) + "行、内容为：" + goods_name(goods_count - 1) + "上架成功\r\n");
}

std::vector<bench::Variant> listing_variants(bool https) {
  prepare_listing(3);
  const RecordedListing recorded = record_listing();
  auto server = std::make_shared<ListingServer>(https);
  use_storefront_at(server->address());
  const std::string address = server->address();
  const std::string url = address + listing_path;
  const std::string ca = https ? ca_file() : std::string();

  auto tally = std::make_shared<bench::ReplyTally>("succ", goods_count);
  const auto check = [tally] { return tally->check(); };
  auto client = std::make_shared<bench::CurlLoop>(ca);
  auto requests = std::make_shared<std::vector<std::string>>();
  for (const std::string& body : recorded.bodies)
    requests->push_back(bench::post_request(address, listing_path, body, recorded.cookie));
  auto connection = std::make_shared<std::unique_ptr<bench::RawConnection>>();
  return {
      {"quorvel",
       [] {
         app::list_goods();
         settle_window();
       },
       {},
       [server] {
         return runtime::edit_text(app::log_box).ends_with(last_listing_line()) ? std::string()
                                                                               : "the last goods item was not listed";
       }},
      {"libcurl",
       [client, url, recorded, tally] {
         for (const std::string& body : recorded.bodies) tally->count(client->post(url, body, recorded.cookie));
       },
       {}, check},
      {"raw_socket",
       [connection, requests, tally] {
         for (const std::string& request : *requests) tally->count((*connection)->exchange(request));
       },
       [connection, address, ca] { *connection = std::make_unique<bench::RawConnection>(address, ca); }, check},
  };
}

std::vector<bench::Variant> catalogue_variants() {
  storefront_double();
  runtime::set_current_page(pages, listing_page);
  auto page = std::make_shared<const std::string>(storefront::catalogue_page(directories(directory_count)));
  auto table = std::make_shared<bench::BulkTable>(app::directory_list);
  return {
      {"quorvel",
       [page] {
         app::catalogue_page = web::utf8_to_gbk(*page);
         app::parse_catalogue();
         settle_window();
       },
       {}, [] { return rows_check(runtime::row_count(app::directory_list), directory_count); }},
      {"bulk_qt_fill", [page, table] { table->fill(*page, directory_patterns); }, {},
       [table] { return rows_check(table->row_count(), directory_count); }},
  };
}

std::vector<bench::Variant> order_variants(int count) {
  storefront_double();
  auto server = std::make_shared<bench::LoopbackServer>([count](httplib::Server& routes) {
    bench::answer_posts(routes, order_path, storefront::order_list(orders(count)), "text/xml");
  });
  use_storefront_at(server->address());
  const std::string supplier_number = "10001";
  const std::string key = "key";
  runtime::set_edit_text(app::supplier_number_box, supplier_number);
  runtime::set_edit_text(app::supplier_key_box, key);
  runtime::set_current_page(pages, orders_page);
  const std::string url = server->url(order_path);
  const std::string body = "customerid=" + supplier_number + "&sign=" + storefront::md5_hex(supplier_number + key);
  auto table = std::make_shared<bench::BulkTable>(app::order_list);
  return {
      {"quorvel",
       [] {
         app::fetch_orders_clicked();
         runtime::wait_for_threads();
         settle_window();
       },
       [] {
         runtime::delete_all_rows(app::order_list);
         settle_window();
       },
       [count] { return rows_check(runtime::row_count(app::order_list), count); }},
      {"bulk_qt_fill",
       [table, url, body] {
         bench::CurlLoop client;
         table->fill(client.post(url, body), order_patterns);
       },
       [table] { table->clear(); }, [table, count, server] { return rows_check(table->row_count(), count); }},
  };
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  using bench::Measure;
  const int result = bench::run_figures(
      argc, argv,
      {{"list_goods_1000_http", [] { return listing_variants(false); }, {{"libcurl", Measure::time, 1.15}}},
       {"list_goods_1000_https", [] { return listing_variants(true); }, {{"libcurl", Measure::time, 1.3}}},
       {"catalogue_5000", catalogue_variants, {{"bulk_qt_fill", Measure::time, 1.5}}},
       {"order_fetch_10000", [] { return order_variants(10000); }, {{"bulk_qt_fill", Measure::time, 2}}},
       {"order_fetch_100000", [] { return order_variants(100000); },
        {{"bulk_qt_fill", Measure::time, 2}, {"bulk_qt_fill", Measure::peak_memory, 1.3}},
        {Measure::time, Measure::peak_memory}}});
  std::error_code ignored;
  std::filesystem::remove(ca_file(), ignored);
  // The window, the servers and the run time stay up to the end: Qt is not torn down during
  // static destruction.
  std::fflush(nullptr);
  std::_Exit(result);
}
