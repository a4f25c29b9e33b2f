#include "app/order_fetch.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "app/controls.h"
#include "app/list_rows.h"
#include "app/settings.h"
#include "app/start.h"
#include "platform/codepage.h"
#include "platform/com.h"
#include "platform/inet.h"
#include "platform/runtime/controls.h"
#include "platform/runtime/digest.h"
#include "platform/runtime/runtime.h"
#include "platform/text.h"
#include "web/encoding.h"
#include "web/http.h"

namespace app {
namespace {

using web::Text;

// Each click starts a new fetch and makes the one before it stale: the stale fetch's request
// ends, and none of its control calls take effect, however late they reach the GUI thread.
std::atomic<unsigned> fetch_generation{0};  // bumped on the GUI thread by each click
std::mutex fetch_turn;                      // held by the fetch thread that runs
unsigned served_generation = 0;             // under fetch_turn

bool fetch_is_current(unsigned generation) { return fetch_generation.load() == generation; }

Text order_query_body(const Text& supplier_number, const Text& key) {
  const Text sign = runtime::md5_hex(supplier_number + key);
  // The number as typed is signed; encoded, it cannot add fields to the form.
  return "customerid=" + web::url_encode(supplier_number, true, false) + "&sign=" + sign;
}

void log_signature_error(const Text& base_address) {
  static const Text signature_error = platform::codepage::gbk("签名错误");
  runtime::append_edit_text(log_box, base_address + signature_error + "\r\n");
}

void compile_order_patterns(const Text& reply) {
  const auto compile = [&reply](web::RegexObject* regex, const char* pattern) {
    regex->compile(pattern, reply, false, true, true);
  };
  compile(order_number_regex, "<orderno>([\\s\\S]*?)</orderno>");
  compile(goods_title_regex, "<goodtitle>([\\s\\S]*?)</goodtitle>");
  compile(recharge_account_regex, "<account>([\\s\\S]*?)</account>");
}

// The whole match with every opening and then every closing tag removed, case-sensitively.
Text element_text(const web::RegexObject* regex, int n, const char* open_tag, const char* close_tag) {
  return platform::replace_all(platform::replace_all(regex->match_text(n), open_tag, ""), close_tag, "");
}

// Every chunk of rows reaches the order list through here, in the order made.
void hand_over_rows(const std::vector<runtime::Row>& rows) { runtime::append_rows(order_list, rows); }

void list_orders() {
  make_rows_in_chunks(order_number_regex->match_count(), [](int i) {
    return runtime::Row{element_text(order_number_regex, i, "<orderno>", "</orderno>"),
                        element_text(goods_title_regex, i, "<goodtitle>", "</goodtitle>"),
                        element_text(recharge_account_regex, i, "<account>", "</account>")};
  }, hand_over_rows);
}

}  // namespace

void fetch_orders_clicked() {
  ++fetch_generation;
  runtime::delete_all_rows(order_list);
  runtime::start_thread(fetch_orders_thread);
}

void fetch_orders_thread() {
  // The fetch threads share the three global objects, the list and the log box: one at a time,
  // the next one waiting here for the one before it to end.
  const std::lock_guard turn(fetch_turn);
  // Clicks that came faster than their threads ran are served once, by the first to get here.
  const unsigned generation = fetch_generation;
  if (generation == served_generation) return;
  served_generation = generation;
  const platform::inet::CancelWhen stale([generation] { return !fetch_is_current(generation); });
  const runtime::CallsOnlyWhile current([generation] { return fetch_is_current(generation); });
  platform::com_initialize();
  fetch_orders();
  platform::com_uninitialize();
}

void fetch_orders() {
  const Text supplier_number = runtime::edit_text(supplier_number_box);
  const Text key = runtime::edit_text(supplier_key_box);
  const Text base_address = storefront_address();
  {
    // The three objects keep their own copies of the reply: this one goes before the rows come.
    const Text reply = web::utf8_to_gbk(platform::bytes_to_text(
        web::http_request(base_address + "/customer/QueryHandleOrder.order", web::method_post,
                          order_query_body(supplier_number, key))));
    if (platform::contains_text(reply, "1006")) log_signature_error(base_address);
    compile_order_patterns(reply);
  }
  list_orders();
}

}  // namespace app
