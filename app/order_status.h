#pragma once
// The orders page's buttons that work on the ticks of the order list 超级列表框2: three signed
// status updates for the ticked orders, "全选" and "反选".

#include "web/text.h"

namespace app {

// The status digit that a status update carries.
enum class OrderStatus : char { processing = '2', succeeded = '3', failed = '4' };

// Click handlers of 按钮6, 按钮5 and 按钮4.
void mark_orders_processing();
void mark_orders_succeeded();
void mark_orders_failed();

// Sends one signed status update and returns the reply body (the empty Text when nothing came
// back). `accepted`, when given, receives whether the storefront took the update: a 2xx status
// whose body does not hold the signature-error code "1006" as a number of its own.
web::Text update_order_status(OrderStatus status, const web::Text& base_address,
                              const web::Text& supplier_number, const web::Text& order_number,
                              const web::Text& message, const web::Text& key,
                              bool* accepted = nullptr);

// Click handlers of 按钮7 ("全选") and 按钮8 ("反选").
void select_all_orders();
void invert_order_selection();

}  // namespace app
