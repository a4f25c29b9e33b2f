/*
 * Implements an HTTP double of the storefront on 127.0.0.1. It serves login, the catalogue page,
 * saving a listing, the order query and order status updates. Every routed request, and any
 * request to an unknown path, is stored in a shared State under one mutex, and each handler works
 * from a copy of the Config. A login issues a session cookie, which the catalogue and save routes
 * require. The order routes instead check an MD5 sign built from the supplier number and key.
 * start binds and runs the listener on its own thread; stop wakes delayed queries, stops the
 * server and joins that thread.
 */
#include "storefront/storefront.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace storefront {
namespace {

constexpr const char* login_path = "/frontLogin.htm";
constexpr const char* catalogue_path = "/front/supply/addinfo.htm";
constexpr const char* save_goods_path = "/front/supply/savegoodinfo.htm";
constexpr const char* order_query_path = "/customer/QueryHandleOrder.order";
constexpr const char* status_update_path = "/customer/DealHandleOrder.order";
constexpr const char* session_cookie = "JSESSIONID";
constexpr const char* html_type = "text/html;charset=UTF-8";
constexpr const char* xml_type = "text/xml;charset=UTF-8";

const std::string login_page =
    "<html><head><meta charset=\"UTF-8\"><title>供货商登录</title></head>\r\n"
    "<body><form action=\"/frontLogin.htm\" method=\"post\">请先登录</form></body></html>\r\n";

// The four-iterator std::equal returns false when the lengths differ, so "Cookie" matches "cookie"
// but not "Cookies".
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Returns the first value for name. An absent field and an empty one both give "".
std::string field(const Form& form, std::string_view name) {
  for (const auto& [key, value] : form)
    if (key == name) return value;
  return {};
}

// The value of a cookie in a Cookie header ("a=1; b=2"); empty when absent.
std::string cookie_value(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const auto end = header.find(';');
    auto entry = header.substr(0, end);
    while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
    if (entry.size() > name.size() && entry.substr(0, name.size()) == name && entry[name.size()] == '=')
      return std::string(entry.substr(name.size() + 1));
    if (end == std::string_view::npos) break;
    header.remove_prefix(end + 1);
  }
  return {};
}

}  // namespace

// Matches the header name ignoring case and returns the first match.
std::string Request::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (equal_ignoring_case(key, name)) return value;
  return {};
}

// Returns every value of a repeated field, in the order it was sent, such as each dirBox that was
// checked.
std::vector<std::string> ListedItem::values(std::string_view name) const {
  std::vector<std::string> found;
  for (const auto& [key, value] : fields)
    if (key == name) found.push_back(value);
  return found;
}

std::string ListedItem::value(std::string_view name) const { return field(fields, name); }

// '+' becomes a space, and "%XX" becomes one byte. For example, "a%2Bb+c" gives "a+b c". A '%'
// without two hex digits after it is copied as it stands.
std::string percent_decode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      decoded += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
               hex_digit(text[i + 2]) >= 0) {
      decoded += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

// Keeps pairs in order, duplicates included. A pair with no '=' gets an empty value, and a
// trailing '&' adds an empty pair. Only an empty body yields no pairs.
Form parse_form(std::string_view body) {
  Form form;
  if (body.empty()) return form;
  while (true) {
    const auto end = body.find('&');
    const auto pair = body.substr(0, end);
    const auto equals = pair.find('=');
    if (equals == std::string_view::npos)
      form.emplace_back(percent_decode(pair), std::string());
    else
      form.emplace_back(percent_decode(pair.substr(0, equals)), percent_decode(pair.substr(equals + 1)));
    if (end == std::string_view::npos) break;
    body.remove_prefix(end + 1);
  }
  return form;
}

// Returns the digest as lowercase hex, two digits per byte.
std::string md5_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += digits[digest[i] >> 4];
    hex += digits[digest[i] & 0x0F];
  }
  return hex;
}

std::string catalogue_page(const std::vector<Directory>& directories) {
  // Each check box's closing quote is followed by CR LF, 12 TABs, CR LF, 12 TABs and " />----".
  const std::string tabs(12, '\t');
  std::string page =
      "<html><head><meta charset=\"UTF-8\"><title>添加商品</title></head>\r\n"
      "<body>\r\n<form action=\"/front/supply/savegoodinfo.htm\" method=\"post\">\r\n"
      "\t<div class=\"dirs\">\r\n";
  for (const auto& directory : directories) {
    page += "\t\t<input type=\"checkbox\" name=\"dirBox\" value=\"" + directory.id + "\"\r\n" + tabs +
            "\r\n" + tabs + " />----" + directory.name + "<br/>\r\n";
  }
  page += "\t</div>\r\n\t<input type=\"submit\" value=\"保存\" />\r\n</form>\r\n</body></html>\r\n";
  return page;
}

std::string order_list(const std::vector<Order>& orders) {
  std::string reply = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<orders>\r\n";
  for (const auto& order : orders) {
    reply += "<order><orderno>" + order.number + "</orderno><goodtitle>" + order.title +
             "</goodtitle><account>" + order.account + "</account></order>\r\n";
  }
  reply += "</orders>\r\n";
  return reply;
}

// All records, sessions and the config are guarded by mutex. stopping is guarded by it too, so
// that wait_unless_stopping can wait on it.
struct Storefront::State {
  mutable std::mutex mutex;
  Config config;
  std::vector<Request> requests;
  std::vector<ListedItem> listed;
  std::vector<StatusUpdate> updates;
  std::vector<std::string> sessions;
  int next_session = 1;

  std::condition_variable stopping_changed;
  bool stopping = false;

  httplib::Server server;
  std::thread listener;
  int port = 0;

  // Handlers take a copy, so a set_config call made partway through a request cannot change what
  // that request sees.
  Config current_config() const {
    std::lock_guard lock(mutex);
    return config;
  }

  // Drops the REMOTE_ and LOCAL_ entries that httplib adds to the headers, keeping only what the
  // client sent. The copy is stored under the lock, and the request is returned for the handler to
  // use.
  Request record(const httplib::Request& request, std::string body) {
    Request recorded{request.method, request.target, {}, std::move(body), request.remote_port};
    for (const auto& [key, value] : request.headers) {
      if (key.starts_with("REMOTE_") || key.starts_with("LOCAL_")) continue;
      recorded.headers.emplace_back(key, value);
    }
    std::lock_guard lock(mutex);
    requests.push_back(recorded);
    return recorded;
  }

  bool has_session(const Request& request) const {
    const auto value = cookie_value(request.header("Cookie"), session_cookie);
    std::lock_guard lock(mutex);
    return !value.empty() && std::find(sessions.begin(), sessions.end(), value) != sessions.end();
  }

  // A wrong account or password still gets a 200 reply, with an error page and no cookie.
  void handle_login(const Request& request, httplib::Response& response) {
    const auto form = parse_form(request.body);
    const auto config = current_config();
    if (field(form, "userName") != config.account || field(form, "password") != config.password) {
      response.set_content("<html><body>用户名或密码错误</body></html>", html_type);
      return;
    }
    std::string session;
    {
      std::lock_guard lock(mutex);
      // A session id joins the port and a counter, such as "S8080x1" for the first login on port
      // 8080. Ids therefore differ between servers and between logins.
      session = "S" + std::to_string(port) + "x" + std::to_string(next_session++);
      sessions.push_back(session);
    }
    response.set_header("Set-Cookie", std::string(session_cookie) + "=" + session + "; Path=/; HttpOnly");
    response.set_content("<html><body>登录成功</body></html>", html_type);
  }

  void handle_catalogue(const Request& request, httplib::Response& response) {
    if (!has_session(request)) {
      response.set_content(login_page, html_type);
      return;
    }
    const auto config = current_config();
    response.set_content(config.catalogue_page ? *config.catalogue_page : catalogue_page(config.directories),
                         html_type);
  }

  // A listing is recorded before the reply is chosen, even when the reply reports failure.
  // listing_reply, when set, overrides both canned replies.
  void handle_save_goods(const Request& request, httplib::Response& response) {
    if (!has_session(request)) {
      response.set_content(login_page, html_type);
      return;
    }
    {
      std::lock_guard lock(mutex);
      listed.push_back({request.body, parse_form(request.body)});
    }
    const auto config = current_config();
    if (config.listing_reply)
      response.set_content(*config.listing_reply, html_type);
    else if (config.listing_succeeds)
      response.set_content("<script>alert('succ');location.href='/front/supply/goodlist.htm';</script>",
                           html_type);
    else
      response.set_content("<script>alert('保存失败');history.back();</script>", html_type);
  }

  void handle_order_query(const Request& request, httplib::Response& response) {
    const auto form = parse_form(request.body);
    const auto config = current_config();
    // The delay comes before the sign check, so even rejected queries are slowed down. stop cuts
    // the delay short.
    wait_unless_stopping(config.order_query_delay);
    const auto number = field(form, "customerid");
    // The sign is the MD5 hex of the customerid followed by the supplier key.
    if (number != config.supplier_number || field(form, "sign") != md5_hex(number + config.supplier_key)) {
      response.set_content(
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<result><code>1006</code><msg>签名错误</msg></result>\r\n",
          xml_type);
      return;
    }
    response.set_content(config.order_reply ? *config.order_reply : order_list(config.orders), xml_type);
  }

  // Every update is recorded, whether or not its signature is valid. The sign covers the
  // customerid, orderno and status followed by the key. fail_status_updates takes precedence,
  // replying 500 even when the signature is valid.
  void handle_status_update(const Request& request, httplib::Response& response) {
    const auto form = parse_form(request.body);
    const auto config = current_config();
    StatusUpdate update{request.body,         field(form, "customerid"), field(form, "orderno"),
                        field(form, "status"), field(form, "message"),    field(form, "sign")};
    update.signature_ok =
        update.customer_id == config.supplier_number &&
        update.sign == md5_hex(update.customer_id + update.order_number + update.status + config.supplier_key);
    {
      std::lock_guard lock(mutex);
      updates.push_back(update);
    }
    if (config.fail_status_updates) {
      response.status = 500;
      response.set_content("<result><code>9999</code><msg>server error</msg></result>", xml_type);
    } else if (!update.signature_ok) {
      response.set_content("<result><code>1006</code><msg>签名错误</msg></result>", xml_type);
    } else {
      response.set_content(config.status_reply.value_or("<result><code>0000</code><msg>ok</msg></result>"), xml_type);
    }
  }

  // Returns when the delay ends or as soon as stop sets stopping, whichever comes first.
  void wait_unless_stopping(std::chrono::milliseconds delay) {
    if (delay.count() <= 0) return;
    std::unique_lock lock(mutex);
    stopping_changed.wait_for(lock, delay, [this] { return stopping; });
  }

  // Bodies are read through a content reader: httplib refuses url-encoded bodies over 8 KiB
  // when it parses them itself.
  template <typename Handle>
  httplib::Server::HandlerWithContentReader post_handler(Handle handle) {
    // Calls the handler through the member pointer, passing the recorded request, whose body holds
    // everything the reader delivered.
    return [this, handle](const httplib::Request& request, httplib::Response& response,
                          const httplib::ContentReader& reader) {
      std::string body;
      reader([&body](const char* data, std::size_t length) {
        body.append(data, length);
        return true;
      });
      (this->*handle)(record(request, std::move(body)), response);
    };
  }

  void route() {
    server.Post(login_path, post_handler(&State::handle_login));
    server.Get(catalogue_path, [this](const httplib::Request& request, httplib::Response& response) {
      handle_catalogue(record(request, request.body), response);
    });
    server.Post(save_goods_path, post_handler(&State::handle_save_goods));
    server.Post(order_query_path, post_handler(&State::handle_order_query));
    server.Post(status_update_path, post_handler(&State::handle_status_update));
    // Only 404s are recorded here, so requests to unknown paths still appear in requests().
    server.set_error_handler([this](const httplib::Request& request, httplib::Response& response) {
      if (response.status == 404) record(request, request.body);
    });
  }
};

Storefront::Storefront(Config config) : state_(std::make_unique<State>()) {
  state_->config = std::move(config);
  state_->route();
  state_->server.set_tcp_nodelay(true);
  state_->server.set_keep_alive_max_count(1000000);
  // stop() waits for every kept-alive connection to idle out.
  state_->server.set_keep_alive_timeout(1);
  // Each listening server gets a pool of 32 worker threads for its connections.
  state_->server.new_task_queue = [] { return new httplib::ThreadPool(32); };
}

Storefront::~Storefront() { stop(); }

bool Storefront::start(int port) {
  // Calling start while the server is already running does nothing and returns true.
  if (state_->listener.joinable()) return true;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = false;
  }
  auto& server = state_->server;
  // Port 0 asks the system for any free port, and the chosen port is then stored.
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return false;
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    return false;
  }
  state_->port = port;
  // The thread holds a reference to the server. State lives behind a unique_ptr, so its address
  // does not move, and stop joins the thread before State can go away.
  state_->listener = std::thread([&server] { server.listen_after_bind(); });
  // stop() only takes effect once the listener runs.
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void Storefront::stop() {
  // Does nothing if the server was never started or was already stopped, so the destructor can
  // always call it.
  if (!state_->listener.joinable()) return;
  {
    std::lock_guard lock(state_->mutex);
    // stopping is set and notified before the server stops, so an order query held in its delay
    // returns at once instead of delaying the join.
    state_->stopping = true;
  }
  state_->stopping_changed.notify_all();
  state_->server.stop();
  state_->listener.join();
}

int Storefront::port() const { return state_->port; }

std::string Storefront::address() const { return "http://127.0.0.1:" + std::to_string(state_->port); }

Config Storefront::config() const { return state_->current_config(); }

void Storefront::set_config(Config config) {
  std::lock_guard lock(state_->mutex);
  state_->config = std::move(config);
}

std::vector<Request> Storefront::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

// Compares the target up to any '?', so queries with different parameters still match the same
// path.
std::vector<Request> Storefront::requests_to(std::string_view path) const {
  std::vector<Request> found;
  for (auto& request : requests()) {
    const std::string_view target = request.target;
    if (target.substr(0, target.find('?')) == path) found.push_back(std::move(request));
  }
  return found;
}

std::vector<ListedItem> Storefront::listed_items() const {
  std::lock_guard lock(state_->mutex);
  return state_->listed;
}

std::vector<StatusUpdate> Storefront::status_updates() const {
  std::lock_guard lock(state_->mutex);
  return state_->updates;
}

std::vector<std::string> Storefront::sessions() const {
  std::lock_guard lock(state_->mutex);
  return state_->sessions;
}

// Sessions are kept, so clients that are already logged in stay logged in after the records are
// cleared.
void Storefront::clear_records() {
  std::lock_guard lock(state_->mutex);
  state_->requests.clear();
  state_->listed.clear();
  state_->updates.clear();
}

}  // namespace storefront
