// "获取订单" through the real window against the loopback storefront: the signed query, the rows
// read from the reply, the signature-error line, and the fetch thread's life beside the window.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/inet.h"
#include "platform/runtime/controls.h"
#include "platform/runtime/profile.h"
#include "platform/runtime/runtime.h"
#include "storefront/storefront.h"
#include "tests/support/http_servers.h"
#include "tests/support/storefront_address.h"
#include "tests/support/window.h"

namespace {

using platform::codepage::gbk;
using namespace std::chrono_literals;

// These three names are what every check reads: `order_list` for the rows, `log_box` for the error
// line, and `order_query_path` for counting queries through `requests_to`.
constexpr const char* order_list = "超级列表框2";
constexpr const char* log_box = "编辑框5";
constexpr const char* order_query_path = "/customer/QueryHandleOrder.order";

using Rows = std::vector<std::vector<std::string>>;
// These are the rows expected for the two orders set in `SetUp`. Each row carries an empty fourth
// cell because `listed_rows` always reads four columns.
const Rows two_orders = {{"O1", "T1", "A1", ""}, {"O2", "T2", "A2", ""}};

using test_support::use_storefront_at;

// Columns 0 to 3 of every row, as GBK.
Rows listed_rows() {
  // Each call asks for `row_count` afresh, so a call made during a fetch returns whatever is
  // listed at that moment. An empty list gives an empty vector.
  Rows rows;
  for (int row = 0; row < runtime::row_count(order_list); ++row) {
    std::vector<std::string>& cells = rows.emplace_back();
    for (int column = 0; column < 4; ++column) cells.push_back(runtime::cell_text(order_list, row, column));
  }
  return rows;
}

// Every test starts with the storefront serving O1 and O2 and a window pointed at it. That window
// has `10001` typed into 编辑框10, `key` typed into 编辑框9, and 按钮EX2 clicked.
class OrderFetch : public testing::Test {
 protected:
  void SetUp() override {
    // The orders are configured before `start`, so the storefront answers with them from its first
    // query.
    set_storefront([](storefront::Config& config) {
      config.orders = {{"O1", "T1", "A1"}, {"O2", "T2", "A2"}};
    });
    // If the storefront cannot start, this assertion leaves `SetUp`, so no window is opened
    // against a dead address.
    ASSERT_TRUE(storefront_.start());
    open_window(storefront_.address());
  }

  void open_window(const std::string& address) {
    // The address is set before the window is created, and the window is then opened with that
    // address in place.
    use_storefront_at(address);
    window_ = std::make_unique<test_support::MainWindow>();
    ASSERT_TRUE(window_->is_open());
    runtime::set_edit_text("编辑框10", "10001");
    runtime::set_edit_text("编辑框9", "key");
    window_->click("按钮EX2");
  }

  // The config is read, changed and written back, so only the fields the lambda touches change.
  // Earlier changes, such as a reply set for a previous case, stay until overwritten.
  void set_storefront(const auto& change) {
    storefront::Config config = storefront_.config();
    change(config);
    storefront_.set_config(config);
  }

  // Clicks "获取订单" and waits for the fetch thread to end.
  void fetch() {
    window_->click("按钮2");
    // Waiting for the thread makes the list and log final before any check reads them.
    runtime::wait_for_threads();
  }

  storefront::Storefront storefront_;
  std::unique_ptr<test_support::MainWindow> window_;
};

TEST_F(OrderFetch, QueryIsSignedOverTheNumberAndKeyAsTyped) {
  struct Case {
    const char* name;
    std::string number, key;  // GBK
    std::string body;
  };
  // Each body percent-encodes the typed number, while the signature is the MD5 of the raw number
  // and key joined. For example, `10&status=9` is sent as `10%26status%3D9`, but it is signed over
  // `10&status=9k`.
  const Case cases[] = {
      {"plain", "10001", "key", "customerid=10001&sign=" + storefront::md5_hex("10001key")},
      {"empty number and key", "", "", "customerid=&sign=d41d8cd98f00b204e9800998ecf8427e"},
      {"form characters", "10&status=9", "k", "customerid=10%26status%3D9&sign=" + storefront::md5_hex("10&status=9k")},
      {"GBK number", gbk("供货商"), "key", "customerid=%B9%A9%BB%F5%C9%CC&sign=" + storefront::md5_hex(gbk("供货商") + "key")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The storefront is given the same number and key the window will send, so a correct signature
    // is answered with the single A1 order.
    set_storefront([&c](storefront::Config& config) {
      config.supplier_number = c.number;
      config.supplier_key = c.key;
      config.orders = {{"A1", "title", "account"}};
    });
    // Records are cleared per case so that `requests_to` counts only this case's query, which must
    // be exactly one.
    storefront_.clear_records();
    runtime::set_edit_text("编辑框10", c.number);
    runtime::set_edit_text("编辑框9", c.key);
    fetch();
    const auto queries = storefront_.requests_to(order_query_path);
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0].method, "POST");
    EXPECT_EQ(queries[0].body, c.body);
    EXPECT_EQ(queries[0].header("Content-Type"), "application/x-www-form-urlencoded");
    // The storefront took number and signature: it answered with the list.
    EXPECT_EQ(listed_rows(), (Rows{{"A1", "title", "account", ""}}));
    // An empty log shows that no signature-error line was written for an accepted query.
    EXPECT_EQ(runtime::edit_text(log_box), "");
  }
}

TEST_F(OrderFetch, RowsComeFromTheElementsInDocumentOrder) {
  struct Case {
    const char* name;
    const char* reply;  // UTF-8
    Rows rows;          // UTF-8
  };
  // The cases show that rows pair the n-th orderno with the n-th goodtitle and account, and that
  // only orderno elements create rows. For example, two titles, two accounts and one orderno yield
  // one row holding T1 and A1.
  const Case cases[] = {
      {"one row per order, in order",
       "<orders><order><orderno>O1</orderno><goodtitle>话费充值</goodtitle><account>13800000001</account></order>"
       "<order><orderno>O2</orderno><goodtitle>Q币</goodtitle><account>10086</account></order>"
       "<order><orderno>O3</orderno><goodtitle>游戏点卡</goodtitle><account>player@example</account></order></orders>",
       {{"O1", "话费充值", "13800000001", ""}, {"O2", "Q币", "10086", ""}, {"O3", "游戏点卡", "player@example", ""}}},
      {"fewer titles and accounts than order numbers",
       "<orderno>O1</orderno><orderno>O2</orderno><goodtitle>T1</goodtitle>",
       {{"O1", "T1", "", ""}, {"O2", "", "", ""}}},
      {"titles and accounts past the last order number are ignored",
       "<goodtitle>T1</goodtitle><goodtitle>T2</goodtitle><account>A1</account><account>A2</account>"
       "<orderno>O1</orderno>",
       {{"O1", "T1", "A1", ""}}},
      {"no order number, no row", "<goodtitle>T1</goodtitle><account>A1</account>", {}},
      {"tags in another letter case match but stay in the cell",
       "<OrderNo>O1</OrderNo><GOODTITLE>T1</goodtitle><account>A1</ACCOUNT>",
       {{"<OrderNo>O1</OrderNo>", "<GOODTITLE>T1", "A1</ACCOUNT>", ""}}},
      {"line breaks and spaces inside the elements stay",
       "<orderno>\r\n O1 \r\n</orderno><goodtitle> 话费 充值 </goodtitle><account>\n</account>",
       {{"\r\n O1 \r\n", " 话费 充值 ", "\n", ""}}},
      {"empty reply", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // `order_reply` sends this text instead of the generated list. Replies and expected cells are
    // written in UTF-8, so the expected cells are converted to GBK below before comparing.
    set_storefront([&c](storefront::Config& config) { config.order_reply = c.reply; });
    fetch();
    Rows expected;
    for (const auto& row : c.rows) {
      std::vector<std::string>& cells = expected.emplace_back();
      for (const std::string& cell : row) cells.push_back(gbk(cell));
    }
    EXPECT_EQ(listed_rows(), expected);
    EXPECT_EQ(runtime::edit_text(log_box), "");
  }
}

TEST_F(OrderFetch, LongOrderListsArriveCompleteAndInOrder) {
  // The counts sit just below, at and just above 256, plus one far larger list. Each must arrive
  // whole and in order.
  for (const int count : {255, 256, 257, 5000}) {
    SCOPED_TRACE(count);
    std::vector<storefront::Order> orders;
    Rows expected;
    for (int i = 0; i < count; ++i) {
      const std::string n = std::to_string(i);
      orders.push_back({"O" + n, "话费" + n, "A" + n});
      expected.push_back({"O" + n, gbk("话费" + n), "A" + n, ""});
    }
    set_storefront([&orders](storefront::Config& config) { config.orders = orders; });
    fetch();
    EXPECT_EQ(listed_rows(), expected);
    // The last row is addressed by index `count - 1`, for example 4999 when there are 5000 orders,
    // and its check state must be 0.
    EXPECT_EQ(runtime::check_state(order_list, count - 1), 0);
  }
}

TEST_F(OrderFetch, SignatureErrorIsLoggedWithTheBaseAddressAndRowsStillFill) {
  struct Case {
    const char* name;
    const char* key;
    std::optional<std::string> reply;
    int rows;
  };
  // A refused key logs the line with no rows. The other two cases show that `1006` anywhere in the
  // reply, even inside `X1006` or `13810069999`, also logs it while every orderno still becomes a
  // row, giving 2 rows and 1 row.
  const Case cases[] = {
      {"storefront refuses the signature", "wrong key", std::nullopt, 0},
      {"1006 inside an order number", "key", "<orderno>X1006</orderno><orderno>X2</orderno>", 2},
      {"1006 inside an account", "key", "<orderno>X1</orderno><account>13810069999</account>", 1},
  };
  // The expected line is the storefront's base address followed by the GBK text and CRLF. It is
  // built once because the address does not change between cases.
  const std::string line = storefront_.address() + gbk("签名错误") + "\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_storefront([&c](storefront::Config& config) { config.order_reply = c.reply; });
    // The log is emptied before each case so the check sees only the line written by this fetch.
    runtime::set_edit_text(log_box, "");
    runtime::set_edit_text("编辑框9", c.key);
    fetch();
    EXPECT_EQ(runtime::edit_text(log_box), line);
    EXPECT_EQ(runtime::row_count(order_list), c.rows);
  }
}

TEST_F(OrderFetch, UnreachableStorefrontLeavesTheListEmptyAndLogsNothing) {
  // The first fetch fills the list, so the empty list after the storefront stops shows that the
  // failed fetch cleared it.
  fetch();
  ASSERT_EQ(listed_rows(), two_orders);
  storefront_.stop();
  fetch();
  EXPECT_EQ(runtime::row_count(order_list), 0);
  EXPECT_EQ(runtime::edit_text(log_box), "");
}

TEST_F(OrderFetch, ClickEmptiesTheListAtOnceAndTheWindowKeepsHandlingInput) {
  fetch();
  ASSERT_EQ(listed_rows(), two_orders);
  // The query is answered only when the storefront stops.
  set_storefront([](storefront::Config& config) { config.order_query_delay = 10min; });
  storefront_.clear_records();
  // The button is clicked directly rather than through `fetch`, because `fetch` would wait for a
  // thread that is held for ten minutes.
  window_->click("按钮2");
  EXPECT_EQ(runtime::row_count(order_list), 0);
  // Once the query has arrived, the fetch thread is known to be waiting on it. Switching 选择夹1 to
  // page 2 through 按钮EX3 then shows that the window still handles input.
  ASSERT_TRUE(window_->wait_until([this] { return !storefront_.requests_to(order_query_path).empty(); }));
  window_->click("按钮EX3");
  EXPECT_EQ(runtime::current_page("选择夹1"), 2);
  // Stopping the storefront releases the held query, so `wait_for_threads` returns.
  storefront_.stop();
  runtime::wait_for_threads();
}

// The two clicks come well within the 300 ms delay. Exactly `two_orders`, not four rows, must be
// listed.
TEST_F(OrderFetch, SecondClickDuringAFetchListsTheRowsOnce) {
  set_storefront([](storefront::Config& config) { config.order_query_delay = 300ms; });
  window_->click("按钮2");
  window_->click("按钮2");
  runtime::wait_for_threads();
  // The second click ends the first fetch, which may not have sent its query yet.
  EXPECT_GE(storefront_.requests_to(order_query_path).size(), 1u);
  EXPECT_LE(storefront_.requests_to(order_query_path).size(), 2u);
  EXPECT_EQ(listed_rows(), two_orders);
}

TEST_F(OrderFetch, ClosingTheWindowDuringAFetchWaitsForItToEnd) {
  set_storefront([](storefront::Config& config) { config.order_query_delay = 1s; });
  window_->click("按钮2");
  ASSERT_TRUE(window_->wait_until([this] { return !storefront_.requests_to(order_query_path).empty(); }));
  // The query is known to be in flight, so the close happens during the fetch, and the window must
  // be gone once `close` returns.
  window_->close();
  EXPECT_FALSE(window_->is_open());
}

// Against a storefront that never answers, with bounds far beyond any test: only ending the
// request frees the fetch thread, and a click or a close that waited for it would hang the test.
class HungStorefront : public OrderFetch {
 protected:
  // The one-hour limits are set before the base `SetUp` opens the window, so the fetch thread
  // never ends on its own within a test.
  void SetUp() override {
    platform::inet::Limits limits;
    limits.stall_period = 1h;
    limits.total = 1h;
    platform::inet::set_limits(limits);
    OrderFetch::SetUp();
  }
  void TearDown() override {
    // The window is destroyed before the limits are reset to defaults, so later tests start with
    // default limits.
    window_.reset();
    platform::inet::set_limits({});
  }

  // Reopens the window on a raw server whose n-th query (from 0) gets `reply(n)`.
  void serve_queries(std::function<test_servers::Reply(int)> reply) {
    // The callback ignores the request text and passes the post-incremented count. The first query
    // therefore gets `reply(0)`, the second `reply(1)`, and so on.
    server_ = std::make_unique<test_servers::RawServer>(
        [this, reply = std::move(reply)](const std::string&) { return reply(queries_++); });
    // The window opened by `SetUp` on the storefront is destroyed before a new one is opened on
    // the raw server's port.
    window_.reset();
    open_window("http://127.0.0.1:" + std::to_string(server_->port()));
  }
  bool queries_seen(std::size_t count) {
    // This waits until exactly `count` requests are recorded and returns whether that happened in
    // time.
    return window_->wait_until([&] { return server_->requests().size() == count; });
  }

  static test_servers::Reply silent() { return {"", false, true}; }
  // Elements are numbered from 1, so `orders(2)` yields O1/T1/A1 and O2/T2/A2, which is
  // `two_orders` exactly.
  static test_servers::Reply orders(int count) {
    std::string xml;
    for (int i = 1; i <= count; ++i) {
      const std::string n = std::to_string(i);
      xml += "<orderno>O" + n + "</orderno><goodtitle>T" + n + "</goodtitle><account>A" + n + "</account>";
    }
    return {test_servers::http_reply("200 OK", "", xml)};
  }

  std::atomic<int> queries_{0};
  std::unique_ptr<test_servers::RawServer> server_;
};

// The flag is cleared in the test just before the routine is registered, so only a run during this
// close can set it.
bool exit_routine_ran = false;
void note_exit() { exit_routine_ran = true; }

TEST_F(HungStorefront, ClosingDuringTheFetchEndsItAndTheExitRoutinesRun) {
  serve_queries([](int) { return silent(); });
  // The query is never answered, so only the close can end this fetch. The flag shows the exit
  // routines ran as part of that close.
  window_->click("按钮2");
  ASSERT_TRUE(queries_seen(1));
  exit_routine_ran = false;
  runtime::add_exit_routine(note_exit);
  window_->close();
  EXPECT_FALSE(window_->is_open());
  EXPECT_TRUE(exit_routine_ran);
}

TEST_F(HungStorefront, SecondClickEndsTheHungFetchWithoutWaitingAndTheNewOneLists) {
  // Query 0 hangs and query 1 gets two orders, so any rows listed can only come from the second
  // fetch.
  serve_queries([](int n) { return n == 0 ? silent() : orders(2); });
  window_->click("按钮2");
  ASSERT_TRUE(queries_seen(1));
  window_->click("按钮2");
  // The list is empty as soon as the second click returns, before any reply arrives.
  EXPECT_EQ(runtime::row_count(order_list), 0);
  ASSERT_TRUE(window_->wait_until([] { return listed_rows() == two_orders; }));
  runtime::wait_for_threads();
  EXPECT_EQ(listed_rows(), two_orders);
  // Exactly two requests show that the second click sent one new query and nothing more.
  EXPECT_EQ(server_->requests().size(), 2u);
}

TEST_F(HungStorefront, NothingOfTheFirstFetchIsListedAfterTheSecondClick) {
  // The first reply is a long list and the second query never answers. Any rows seen after the
  // second click can therefore only be leftovers from the first fetch.
  serve_queries([](int n) { return n == 0 ? orders(2000) : silent(); });
  window_->click("按钮2");
  ASSERT_TRUE(window_->wait_until([] { return runtime::row_count(order_list) > 0; }));
  window_->click("按钮2");
  // The second query goes out once the first fetch's thread is gone.
  ASSERT_TRUE(queries_seen(2));
  // The result of this wait is ignored. It gives a late first-fetch row 200 ms to appear before
  // the list is required to be empty.
  window_->wait_until([] { return runtime::row_count(order_list) > 0; }, 200ms);
  EXPECT_EQ(runtime::row_count(order_list), 0);
}

}  // namespace
