// The orders page's status buttons, "全选" and "反选" through the real window, on orders fetched
// from the loopback storefront.

#include <QTableWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/runtime/controls.h"
#include "platform/runtime/main_window.h"
#include "platform/runtime/profile.h"
#include "platform/runtime/runtime.h"
#include "storefront/storefront.h"
#include "tests/support/storefront_address.h"
#include "tests/support/window.h"

namespace {

using platform::codepage::gbk;

constexpr const char* order_list = "超级列表框2";
constexpr const char* status_update_path = "/customer/DealHandleOrder.order";
constexpr const char* encoded_message = "%E5%85%85%E5%80%BC%E6%88%90%E5%8A%9F";  // "充值成功" in UTF-8

struct StatusButton {
  const char* name;
  const char* digit;
};
// Each status button with the status digit its updates must carry: 按钮6 sends 2, 按钮5 sends 3 and
// 按钮4 sends 4.
const StatusButton status_buttons[] = {{"按钮6", "2"}, {"按钮5", "3"}, {"按钮4", "4"}};

// The five fetched orders; rows 1, 3 and 4 get ticked.
const std::vector<int> ticked_rows = {1, 3, 4};

// The body the storefront must receive for a ticked row, and the GBK order number it signs.
struct SentOrder {
  std::string number;  // GBK
  // The same number percent-encoded as the body carries it; in "A&B=1" the '&' and '=' become %26
  // and %3D so they cannot split the form fields.
  std::string encoded;
};
// One entry per ticked row in row order: rows 1, 3 and 4 hold "A&B=1", an empty number and 订单5 in
// SetUp's config, so an order with an empty number is still expected to be sent.
const SentOrder sent_orders[] = {{"A&B=1", "A%26B%3D1"}, {"", ""}, {gbk("订单5"), "%B6%A9%B5%A55"}};

// Builds the form body field by field. The sign is the MD5 hex of customer id, raw GBK order
// number (not its encoded form), status digit and key, where "10001" and "key" are what SetUp
// types into 编辑框10 and 编辑框9. For the empty order and 按钮5 the signed text is "100013key".
std::string expected_body(const SentOrder& order, const std::string& digit) {
  return "customerid=10001&orderno=" + order.encoded + "&status=" + digit + "&message=" + encoded_message +
         "&sign=" + storefront::md5_hex("10001" + order.number + digit + "key");
}

std::vector<int> check_states() {
  std::vector<int> states;
  // One entry per row: 0 or 1 for a check box, and -1 for a row without one, as prepare_ticks
  // shows.
  for (int row = 0; row < runtime::row_count(order_list); ++row) states.push_back(runtime::check_state(order_list, row));
  return states;
}

std::vector<std::string> state_column() {
  std::vector<std::string> cells;
  // Column 3 is the state column that the status buttons write to.
  for (int row = 0; row < runtime::row_count(order_list); ++row) cells.push_back(runtime::cell_text(order_list, row, 3));
  return cells;
}

void clear_state_column() {
  // Blanked before each click so the comparison sees only what that click wrote.
  for (int row = 0; row < runtime::row_count(order_list); ++row) runtime::set_cell_text(order_list, row, 3, "");
}

// `text` in the ticked rows, nothing in the others.
std::vector<std::string> state_column_with(const std::string& text) {
  // Five cells, matching the five rows SetUp asserts.
  std::vector<std::string> cells(5);
  for (int row : ticked_rows) cells[row] = text;
  return cells;
}

// Each test starts with a storefront serving five orders and a window that has already fetched
// them.
class OrderStatus : public testing::Test {
 protected:
  void SetUp() override {
    storefront::Config config;
    config.orders = {{"1001", "T1", "A1"}, {"A&B=1", "T2", "A2"}, {"1003", "T3", "A3"}, {"", "T4", "A4"},
                     {"订单5", "T5", "A5"}};
    storefront_.set_config(config);
    ASSERT_TRUE(storefront_.start());
    test_support::use_storefront_at(storefront_.address());
    window_ = std::make_unique<test_support::MainWindow>();
    ASSERT_TRUE(window_->is_open());
    runtime::set_edit_text("编辑框10", "10001");
    runtime::set_edit_text("编辑框9", "key");
    window_->click("按钮EX2");
    window_->click("按钮2");
    // The row count is only checked once the threads started by the clicks have finished.
    runtime::wait_for_threads();
    ASSERT_EQ(runtime::row_count(order_list), 5);
  }

  void tick_rows() {
    for (int row : ticked_rows) window_->tick_row(order_list, row);
    // The states are checked right after ticking so that no test starts from the wrong ticks.
    ASSERT_EQ(check_states(), (std::vector<int>{0, 1, 0, 1, 1}));
  }

  storefront::Storefront storefront_;
  std::unique_ptr<test_support::MainWindow> window_;
};

TEST_F(OrderStatus, EachStatusButtonSendsOneSignedUpdatePerTickedRowInOrder) {
  tick_rows();
  for (const StatusButton& button : status_buttons) {
    SCOPED_TRACE(button.name);
    // Records are cleared per button so that the updates counted below come from this click alone.
    storefront_.clear_records();
    clear_state_column();
    window_->click(button.name);
    const auto updates = storefront_.status_updates();
    // One update per ticked row, no more, in the order of sent_orders.
    ASSERT_EQ(updates.size(), std::size(sent_orders));
    for (std::size_t i = 0; i < updates.size(); ++i) {
      EXPECT_EQ(updates[i].body, expected_body(sent_orders[i], button.digit));
      EXPECT_TRUE(updates[i].signature_ok);
    }
    for (const auto& request : storefront_.requests_to(status_update_path))
      EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded; charset=UTF-8");
    EXPECT_EQ(state_column(), state_column_with(gbk("处理完成")));
    // Sending leaves the ticks as they were, so the next button acts on the same three rows.
    EXPECT_EQ(check_states(), (std::vector<int>{0, 1, 0, 1, 1}));
  }
}

TEST_F(OrderStatus, StateColumnSaysWhetherTheStorefrontTookTheUpdate) {
  struct Case {
    const char* name;
    void (*change)(storefront::Config&);
    bool stop_storefront;
    const char* state;
  };
  // A reply with code 0 counts as taken even when it names another order; a bare code, an HTTP 500
  // or a key mismatch gives 提交失败 instead.
  const Case cases[] = {
      {"answered", [](storefront::Config&) {}, false, "处理完成"},
      {"answered with a signature error", [](storefront::Config& c) { c.supplier_key = "other"; }, false, "提交失败"},
      {"answered with HTTP 500", [](storefront::Config& c) { c.fail_status_updates = true; }, false, "提交失败"},
      {"answered naming an order of 6 October",
       [](storefront::Config& c) { c.status_reply = "<code>0</code><orderno>202610060001</orderno>"; }, false,
       "处理完成"},
      {"answered with the bare code", [](storefront::Config& c) { c.status_reply = "1006"; }, false, "提交失败"},
      {"no storefront", [](storefront::Config&) {}, true, "提交失败"},
  };
  tick_rows();
  // Each case starts from the unchanged config, so a change such as the other supplier key does
  // not carry into later cases.
  const storefront::Config original = storefront_.config();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    storefront::Config config = original;
    c.change(config);
    storefront_.set_config(config);
    // Nothing restarts the storefront, so the stopping case has to stay last.
    if (c.stop_storefront) storefront_.stop();
    clear_state_column();
    window_->click("按钮5");
    EXPECT_EQ(state_column(), state_column_with(gbk(c.state)));
  }
}

TEST_F(OrderStatus, NothingIsSentOrChangedWithoutTickedRows) {
  for (const StatusButton& button : status_buttons) {
    SCOPED_TRACE(button.name);
    window_->click(button.name);
  }
  // After SetUp no row is ticked, so no status button sends an update or writes a state.
  EXPECT_TRUE(storefront_.status_updates().empty());
  EXPECT_EQ(state_column(), std::vector<std::string>(5));
  EXPECT_EQ(check_states(), std::vector<int>(5, 0));

  // With the table emptied, the status buttons and 按钮7 and 按钮8 must run over zero rows without
  // sending anything or adding rows.
  runtime::delete_all_rows(order_list);
  for (const char* button : {"按钮6", "按钮5", "按钮4", "按钮7", "按钮8"}) window_->click(button);
  EXPECT_TRUE(storefront_.status_updates().empty());
  EXPECT_EQ(runtime::row_count(order_list), 0);
}

// Rows ticked, not ticked, without a check box, not ticked, ticked.
void prepare_ticks() {
  const int states[] = {1, 0, 0, 0, 1};
  for (int row = 0; row < 5; ++row) runtime::set_check_state(order_list, row, states[row]);
  auto* list = qobject_cast<QTableWidget*>(runtime::main_window::control(order_list));
  ASSERT_NE(list, nullptr);
  // Row 2 gets a fresh item that holds only its text. An item made this way has no check state, so
  // check_state reports -1 for it. The table takes ownership of the new item and deletes the old
  // one.
  list->setItem(2, 0, new QTableWidgetItem(list->item(2, 0)->text()));
  ASSERT_EQ(check_states(), (std::vector<int>{1, 0, -1, 0, 1}));
}

TEST_F(OrderStatus, TickAllAndInvertOverTickedUntickedAndBoxlessRows) {
  struct Case {
    const char* name;
    std::vector<const char*> clicks;
    std::vector<int> states;
  };
  // The start is {1, 0, -1, 0, 1}. 反选 turns 1 into 0, 0 into 1 and the box-less -1 into 0. A
  // second 反选 then ticks that row, giving {1, 0, 1, 0, 1}.
  const Case cases[] = {
      {"全选 ticks every row", {"按钮7"}, {1, 1, 1, 1, 1}},
      {"反选 unticks a box-less row", {"按钮8"}, {0, 1, 0, 1, 0}},
      {"反选 twice", {"按钮8", "按钮8"}, {1, 0, 1, 0, 1}},
      {"全选 then 反选", {"按钮7", "按钮8"}, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // prepare_ticks runs for every case, so each click sequence starts from the same mixed rows.
    prepare_ticks();
    for (const char* button : c.clicks) window_->click(button);
    EXPECT_EQ(check_states(), c.states);
  }
  // Ticking and unticking alone never reach the storefront.
  EXPECT_TRUE(storefront_.status_updates().empty());
}

}  // namespace
