#pragma once
// "获取订单": the signed order query on a thread of its own, filling the order list 超级列表框2.

namespace app {

// 按钮2's click handler.
void fetch_orders_clicked();
// The fetch thread's entry: COM for this thread around fetch_orders.
void fetch_orders_thread();
void fetch_orders();

}  // namespace app
