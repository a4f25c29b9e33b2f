/*
 * Sends status updates for the ticked orders and manages the ticks. Each of the three status
 * handlers calls mark_ticked_orders with its status. For every ticked row, that function sends
 * update_order_status and writes 处理完成 or 提交失败 into column 3. update_order_status signs the
 * supplier number, order number, status digit and key with MD5, posts the form, and judges
 * acceptance from both the status line and the body. The select-all and invert handlers only
 * change check states.
 */
#include "app/order_status.h"

#include "app/controls.h"
#include "app/settings.h"
#include "platform/codepage.h"
#include "platform/runtime/controls.h"
#include "platform/runtime/digest.h"
#include "platform/text.h"
#include "web/encoding.h"
#include "web/http.h"

namespace app {
namespace {

using web::Text;

// Column 0 holds the order number as the order fetch lists it; column 3 receives the outcome text.
constexpr int order_number_column = 0;
constexpr int state_column = 3;

// The status code of the reply's status line ("HTTP/1.1 200 OK"); 0 without a reply.
int reply_status(const Text& raw_headers) {
  const int space = platform::find_text(raw_headers, " ");
  // find_text counts from 1, so substr(space) starts just after the space: "HTTP/1.1 200 OK" gives
  // "200 OK" for to_integer. Headers without a space give 0.
  return space < 0 ? 0 : platform::to_integer(raw_headers.substr(space));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "1006" standing as a number of its own, not as digits of a longer one, such as an order number
// that the reply names.
bool holds_signature_error(const Text& reply) {
  static constexpr std::string_view code = "1006";
  // A found position is at least 1, so at - 1 is the code's 0-based start. In "a1006", at is 2,
  // before is 1 and after is 5, the reply's end, so the code stands alone. In "21006" the
  // preceding '2' rejects the match and the search resumes from 3.
  for (int at = platform::find_text(reply, code); at > 0; at = platform::find_text(reply, code, at + 1)) {
    const std::size_t before = static_cast<std::size_t>(at) - 1;
    const std::size_t after = before + code.size();
    if ((before == 0 || !is_digit(reply[before - 1])) && (after == reply.size() || !is_digit(reply[after])))
      return true;
  }
  return false;
}

// A 2xx reply without the signature-error code, which the storefront sends with status 200 when
// the key does not match.
bool accepted_reply(const Text& raw_headers, const Text& reply) {
  const int code = reply_status(raw_headers);
  // A 200 reply holding 1006 alone is refused, and a 404 is refused whatever its body says.
  return code >= 200 && code < 300 && !holds_signature_error(reply);
}

void mark_ticked_orders(OrderStatus status) {
  // The same message goes with every status, whichever button was pressed.
  static const Text message = platform::codepage::gbk("充值成功");
  static const Text done = platform::codepage::gbk("处理完成");
  static const Text not_accepted = platform::codepage::gbk("提交失败");
  const int rows = runtime::row_count(order_list);
  for (int row = 0; row < rows; ++row) {
    if (runtime::check_state(order_list, row) != 1) continue;
    const Text order_number = runtime::cell_text(order_list, row, order_number_column);
    // Supplier number and key are re-read for every row.
    const Text supplier_number = runtime::edit_text(supplier_number_box);
    const Text key = runtime::edit_text(supplier_key_box);
    // accepted starts false, so the row shows 提交失败 unless update_order_status sets it.
    bool accepted = false;
    update_order_status(status, storefront_address(), supplier_number, order_number, message, key,
                        &accepted);
    runtime::set_cell_text(order_list, row, state_column, accepted ? done : not_accepted);
  }
}

}  // namespace

void mark_orders_processing() { mark_ticked_orders(OrderStatus::processing); }
void mark_orders_succeeded() { mark_ticked_orders(OrderStatus::succeeded); }
void mark_orders_failed() { mark_ticked_orders(OrderStatus::failed); }

Text update_order_status(OrderStatus status, const Text& base_address, const Text& supplier_number,
                         const Text& order_number, const Text& message, const Text& key,
                         bool* accepted) {
  // The enum's underlying char is the digit itself: succeeded gives "3".
  const Text digit(1, static_cast<char>(status));
  // The signature covers the raw values before encoding, joined with no separator.
  const Text sign = runtime::md5_hex(supplier_number + order_number + digit + key);
  // The values as typed and read are signed; encoded, they cannot add fields to the form.
  const Text body = "customerid=" + web::url_encode(supplier_number, true, false) +
                    "&orderno=" + web::url_encode(order_number, true, false) + "&status=" + digit +
                    "&message=" + web::url_encode(message, true, true) + "&sign=" + sign;
  Text headers = "Content-Type: application/x-www-form-urlencoded; charset=UTF-8";
  Text raw_headers;
  const Text reply = platform::bytes_to_text(
      web::http_request(base_address + "/customer/DealHandleOrder.order", web::method_post, body,
                        nullptr, nullptr, &headers, &raw_headers));
  // accepted may be null, in which case the caller gets only the body.
  if (accepted) *accepted = accepted_reply(raw_headers, reply);
  return reply;
}

void select_all_orders() {
  const int rows = runtime::row_count(order_list);
  for (int row = 0; row < rows; ++row) runtime::set_check_state(order_list, row, 1);
}

void invert_order_selection() {
  const int rows = runtime::row_count(order_list);
  for (int row = 0; row < rows; ++row)
    runtime::set_check_state(order_list, row, runtime::check_state(order_list, row) == 0 ? 1 : 0);
}

}  // namespace app
