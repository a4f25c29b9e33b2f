#pragma once
// A loopback storefront for tests and for trying the program by hand: a real HTTP server on
// 127.0.0.1 serving the five pages the program uses. It records every request it receives
// (method, target, headers, body bytes) and decodes what the goods-save and status-update
// requests carry. Safe to configure and read from any thread while it runs.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace storefront {

// Decoded form fields in the order of the body; names and values are bytes.
using Form = std::vector<std::pair<std::string, std::string>>;

struct Directory {
  std::string id;    // UTF-8, as on the page
  std::string name;  // UTF-8, as on the page
};

struct Order {
  std::string number;   // UTF-8
  std::string title;    // UTF-8
  std::string account;  // UTF-8
};

struct Config {
  // Compared with the decoded login fields, byte for byte (GBK bytes for Chinese texts).
  std::string account = "supplier";
  std::string password = "secret";
  std::vector<Directory> directories;
  // Served as the catalogue page instead of the page made from `directories`.
  std::optional<std::string> catalogue_page;
  // The goods-save reply holds "succ" when true.
  bool listing_succeeds = true;
  // Served as the goods-save reply instead of the one `listing_succeeds` chooses.
  std::optional<std::string> listing_reply;
  // Supplier interface: the decoded `customerid` must equal the number, and `sign` the MD5 of
  // the request's values and the key (bytes as they are).
  std::string supplier_number = "10001";
  std::string supplier_key = "key";
  std::vector<Order> orders;
  // Served as the order-query reply (after the signature check) instead of the list of `orders`.
  std::optional<std::string> order_reply;
  // Status updates are answered with HTTP 500.
  bool fail_status_updates = false;
  // Served as the reply to a status update whose signature holds, instead of code 0000.
  std::optional<std::string> status_reply;
  // The order query waits this long before it answers (cut short by stop()).
  std::chrono::milliseconds order_query_delay{0};
};

struct Request {
  std::string method;
  std::string target;  // path and query as sent
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // bytes as received
  int remote_port = -1;  // tells connections apart

  // The first header of that name (compared without regard to ASCII case); empty when absent.
  std::string header(std::string_view name) const;
};

struct ListedItem {
  std::string body;
  Form fields;

  // Every value of the field, in body order.
  std::vector<std::string> values(std::string_view name) const;
  // The first value of the field; empty when absent.
  std::string value(std::string_view name) const;
};

struct StatusUpdate {
  std::string body;
  std::string customer_id;
  std::string order_number;
  std::string status;
  std::string message;  // decoded bytes (UTF-8 as the program sends it)
  std::string sign;
  bool signature_ok = false;
};

class Storefront final {
 public:
  explicit Storefront(Config config = {});
  ~Storefront();
  Storefront(const Storefront&) = delete;
  Storefront& operator=(const Storefront&) = delete;

  // Listens on 127.0.0.1:`port` (0: a free port). False when it cannot bind.
  bool start(int port = 0);
  void stop();
  int port() const;
  // "http://127.0.0.1:<port>"
  std::string address() const;

  Config config() const;
  void set_config(Config config);

  std::vector<Request> requests() const;
  std::vector<Request> requests_to(std::string_view path) const;
  // Items the goods-save page accepted (a session was open), in arrival order.
  std::vector<ListedItem> listed_items() const;
  std::vector<StatusUpdate> status_updates() const;
  // The session cookie values handed out by successful logins, in order.
  std::vector<std::string> sessions() const;
  void clear_records();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The form body's fields, each percent-decoded ("+" reads as a space).
Form parse_form(std::string_view body);
std::string percent_decode(std::string_view text);
// 32 lower-case hexadecimal digits.
std::string md5_hex(std::string_view bytes);
// The catalogue page for these directories, in the markup the storefront uses.
std::string catalogue_page(const std::vector<Directory>& directories);
// The order list reply for these orders.
std::string order_list(const std::vector<Order>& orders);

}  // namespace storefront
