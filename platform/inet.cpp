#include "platform/inet.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace platform::inet {
namespace {

struct EasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
// Each thread keeps the easy handle of its last request for the next one, which saves setting
// up a handle (and its buffers) per request. A handle keeps its cookie engine on through a
// reset, so requests with and without cookies keep apart.
thread_local std::unique_ptr<CURL, EasyCleanup> spare_easy[2];

CURL* take_easy(bool cookies) {
  auto& spare = spare_easy[cookies];
  return spare ? spare.release() : curl_easy_init();
}

struct EasyDeleter {
  bool cookies = false;
  void operator()(CURL* easy) const {
    auto& spare = spare_easy[cookies];
    if (spare) {
      curl_easy_cleanup(easy);
    } else {
      // curl_easy_reset forgets a pending cookie-file list without freeing it (libcurl 7.88).
      if (cookies) curl_easy_setopt(easy, CURLOPT_COOKIEFILE, static_cast<char*>(nullptr));
      curl_easy_reset(easy);
      spare.reset(easy);
    }
  }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct ShareDeleter {
  void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;
using ShareHandle = std::unique_ptr<CURLSH, ShareDeleter>;

// The process-wide store of cookies, host names, TLS sessions and connections, one lock per kind
// of data since requests run on several threads.
class Store {
 public:
  // Null when libcurl cannot start. Never destroyed: a request may still be running on a
  // detached thread while the process exits.
  static Store* instance() {
    static Store* const store = create();
    return store;
  }
  CURLSH* share() const { return share_.get(); }

 private:
  static Store* create() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    auto* store = new Store;
    if (!store->start()) {
      delete store;
      return nullptr;
    }
    return store;
  }

  bool start() {
    share_.reset(curl_share_init());
    if (!share_) return false;
    CURLSH* share = share_.get();
    for (curl_lock_data kind : {CURL_LOCK_DATA_COOKIE, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION,
                                CURL_LOCK_DATA_CONNECT}) {
      if (curl_share_setopt(share, CURLSHOPT_SHARE, kind) != CURLSHE_OK) return false;
    }
    return curl_share_setopt(share, CURLSHOPT_USERDATA, this) == CURLSHE_OK &&
           curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lock) == CURLSHE_OK &&
           curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlock) == CURLSHE_OK;
  }

  static void lock(CURL*, curl_lock_data kind, curl_lock_access, void* store) {
    static_cast<Store*>(store)->locks_[kind].lock();
  }
  static void unlock(CURL*, curl_lock_data kind, void* store) {
    static_cast<Store*>(store)->locks_[kind].unlock();
  }

  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
  ShareHandle share_;
};

std::atomic<long> connect_timeout_ms{Timeouts{}.connect.count()};
std::atomic<long> stall_timeout_ms{Timeouts{}.stall.count()};

Result to_result(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return Result::ok;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return Result::invalid_address;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
      return Result::name_not_resolved;
    case CURLE_COULDNT_CONNECT:
      return Result::cannot_connect;
    case CURLE_OPERATION_TIMEDOUT:
      return Result::timed_out;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return Result::security_failure;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
      return Result::connection_aborted;
    case CURLE_TOO_MANY_REDIRECTS:
      return Result::too_many_redirects;
    case CURLE_OUT_OF_MEMORY:
      return Result::out_of_memory;
    default:
      return Result::failed;
  }
}

// Sets options one after another; after the first failure the rest are skipped and `code`
// keeps that failure.
class Options {
 public:
  explicit Options(CURL* easy) : easy_(easy) {}
  template <typename Value>
  Options& set(CURLoption option, Value value) {
    if (code == CURLE_OK) code = curl_easy_setopt(easy_, option, value);
    return *this;
  }
  CURLcode code = CURLE_OK;

 private:
  CURL* easy_;
};

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// The proxy that serves `scheme` in a list of the platform's syntax; empty for none. An entry
// for the scheme itself goes before one for every scheme.
Text proxy_for(std::string_view list, std::string_view scheme) {
  std::string_view for_every_scheme;
  while (!list.empty()) {
    const std::size_t end = std::min(list.find_first_of(" ;"), list.size());
    const std::string_view entry = list.substr(0, end);
    list.remove_prefix(std::min(end + 1, list.size()));
    if (entry.empty()) continue;
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      if (for_every_scheme.empty()) for_every_scheme = entry;
    } else if (equals_ignoring_case(entry.substr(0, equals), scheme)) {
      return Text(entry.substr(equals + 1));
    }
  }
  return Text(for_every_scheme);
}

bool is_host_name(std::string_view host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    return host.find_first_not_of("0123456789abcdefABCDEF:.", 1) == host.size() - 1;
  }
  return !host.empty() &&
         host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_") ==
             std::string_view::npos;
}

// The caller's lines, and empty entries that keep libcurl from adding headers of its own. A line
// without a value goes out as "Name:" through libcurl's "Name;" form.
HeaderList header_list_for(std::string_view headers) {
  HeaderList list;
  const auto append = [&list](const Text& line) {
    curl_slist* head = curl_slist_append(list.get(), line.c_str());
    if (!head) return false;
    (void)list.release();
    list.reset(head);
    return true;
  };
  while (!headers.empty()) {
    const std::size_t end = std::min(headers.find("\r\n"), headers.size());
    Text line(headers.substr(0, end));
    headers.remove_prefix(std::min(end + 2, headers.size()));
    if (line.empty()) continue;
    if (line.back() == ':') line.back() = ';';
    if (!append(line)) return {};
  }
  for (const char* suppressed : {"Accept:", "Expect:", "Content-Type:", "Proxy-Connection:"}) {
    if (!append(suppressed)) return {};
  }
  return list;
}

Text certificate_bundle() {
  for (const char* variable : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return value;
  }
  return {};
}

// A header value ends at a line break.
Text single_line(std::string_view value) { return Text(value.substr(0, value.find_first_of("\r\n"))); }

// The reply body in the pieces that libcurl delivers; each piece is freed as soon as it has been
// read, so that a caller copying a large body out does not hold it twice over.
class ReplyBody {
 public:
  void append(std::string_view data) {
    pieces_.emplace_back(data);
    unread_ += data.size();
  }

  std::size_t read(char* buffer, std::size_t size) {
    std::size_t count = 0;
    while (count < size && !pieces_.empty()) {
      const Text& front = pieces_.front();
      const std::size_t part = std::min(size - count, front.size() - front_read_);
      std::memcpy(buffer + count, front.data() + front_read_, part);
      count += part;
      front_read_ += part;
      if (front_read_ == front.size()) {
        pieces_.pop_front();
        front_read_ = 0;
      }
    }
    unread_ -= count;
    return count;
  }

  std::size_t unread() const { return unread_; }

 private:
  std::deque<Text> pieces_;
  std::size_t front_read_ = 0;  // bytes of the first piece already read
  std::size_t unread_ = 0;
};

}  // namespace

struct Request::State {
  EasyHandle easy;
  HeaderList header_list;
  Text verb;
  ReplyBody body;
  Text header_block;
  bool stop_after_headers = false;
  bool headers_complete = false;
  std::chrono::milliseconds stall{};
  std::chrono::steady_clock::time_point last_move;
  curl_off_t moved = 0;
  bool stalled = false;

  static int on_progress(void* state, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
    State& self = *static_cast<State*>(state);
    const auto now = std::chrono::steady_clock::now();
    if (received + sent != self.moved) {
      self.moved = received + sent;
      self.last_move = now;
    } else if (now - self.last_move >= self.stall) {
      self.stalled = true;
      return 1;
    }
    return 0;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* state) {
    static_cast<State*>(state)->body.append(std::string_view(data, size * count));
    return size * count;
  }

  // Sees every reply of a redirect chain, a proxy's answer to CONNECT and "100 Continue": each
  // status line starts the block afresh.
  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* state) {
    State& self = *static_cast<State*>(state);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) self.header_block.clear();
    if (!line.empty()) {
      self.header_block.append(line).append("\r\n");
    } else if (self.stop_after_headers && !is_interim(self.header_block)) {
      self.headers_complete = true;
      return 0;
    }
    return size * count;
  }

  // "HTTP/1.1 1xx ..."
  static bool is_interim(std::string_view block) {
    const std::size_t space = block.find(' ');
    return space != std::string_view::npos && space + 1 < block.size() && block[space + 1] == '1';
  }
};

void set_timeouts(Timeouts timeouts) {
  connect_timeout_ms = static_cast<long>(timeouts.connect.count());
  stall_timeout_ms = static_cast<long>(timeouts.stall.count());
}

Timeouts current_timeouts() {
  return {std::chrono::milliseconds(connect_timeout_ms.load()), std::chrono::milliseconds(stall_timeout_ms.load())};
}

Internet open_internet(std::string_view agent, std::string_view proxy_list) {
  Internet internet;
  if (!Store::instance()) return internet;
  internet.agent_ = single_line(agent);
  internet.proxy_list_ = proxy_list;
  internet.open_ = true;
  return internet;
}

void Internet::close() { *this = Internet(); }

Connection connect(const Internet& internet, std::string_view host, int port) {
  Connection connection;
  if (!internet || !is_host_name(host) || port < 0 || port > 65535) return connection;
  connection.agent_ = internet.agent_;
  connection.proxy_list_ = internet.proxy_list_;
  connection.host_ = host;
  connection.port_ = port;
  connection.open_ = true;
  return connection;
}

void Connection::close() { *this = Connection(); }

Request::Request() = default;
Request::Request(Request&&) noexcept = default;
Request& Request::operator=(Request&&) noexcept = default;
Request::~Request() = default;
Request::operator bool() const { return state_ != nullptr; }
void Request::close() { state_.reset(); }

Request open_request(const Connection& connection, std::string_view verb, std::string_view path,
                     std::uint32_t flags) {
  Request request;
  if (!connection || verb.empty()) return request;
  auto state = std::make_unique<Request::State>();
  const bool cookies = !(flags & flag_no_cookies);
  state->easy = EasyHandle(take_easy(cookies), EasyDeleter{cookies});
  if (!state->easy) return request;
  state->verb = verb;

  const bool secure = flags & flag_secure;
  const char* scheme = secure ? "https" : "http";
  const int port = connection.port_ != 0 ? connection.port_ : secure ? 443 : 80;
  const Text url = Text(scheme) + "://" + connection.host_ + ":" + std::to_string(port) + Text(path);
  const Text proxy = proxy_for(connection.proxy_list_, scheme);
  const Text bundle = certificate_bundle();
  const Timeouts timeouts = current_timeouts();
  state->stall = timeouts.stall;

  Options options(state->easy.get());
  options.set(CURLOPT_SHARE, Store::instance()->share())
      .set(CURLOPT_URL, url.c_str())
      .set(CURLOPT_PATH_AS_IS, 1L)
      .set(CURLOPT_PROTOCOLS_STR, "http,https")
      .set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https")
      .set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1))
      .set(CURLOPT_NOSIGNAL, 1L)
      .set(CURLOPT_USERAGENT, connection.agent_.c_str())
      .set(CURLOPT_PROXY, proxy.c_str())  // "" also keeps the proxy variables of the environment out
      .set(CURLOPT_PROXYPORT, 80L)
      .set(CURLOPT_FOLLOWLOCATION, (flags & flag_no_auto_redirect) ? 0L : 1L)
      .set(CURLOPT_MAXREDIRS, 30L)
      .set(CURLOPT_SSL_VERIFYPEER, 1L)
      .set(CURLOPT_SSL_VERIFYHOST, 2L)
      .set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count()))
      .set(CURLOPT_NOPROGRESS, 0L)
      .set(CURLOPT_XFERINFOFUNCTION, &Request::State::on_progress)
      .set(CURLOPT_XFERINFODATA, state.get())
      .set(CURLOPT_WRITEFUNCTION, &Request::State::on_body)
      .set(CURLOPT_WRITEDATA, state.get())
      .set(CURLOPT_HEADERFUNCTION, &Request::State::on_header)
      .set(CURLOPT_HEADERDATA, state.get());
  if (!bundle.empty()) options.set(CURLOPT_CAINFO, bundle.c_str());
  // Requests that may use cookies turn the store's cookie engine on; the others neither send
  // its cookies nor store their reply's.
  if (cookies) options.set(CURLOPT_COOKIEFILE, "");
  if (options.code != CURLE_OK) return request;

  request.state_ = std::move(state);
  return request;
}

Result send_request(Request& request, std::string_view headers, std::string_view body) {
  if (!request) return Result::failed;
  Request::State& state = *request.state_;
  state.header_list = header_list_for(headers);
  if (!state.header_list) return Result::out_of_memory;

  Options options(state.easy.get());
  options.set(CURLOPT_HTTPHEADER, state.header_list.get());
  if (state.verb == "GET") {
    options.set(CURLOPT_HTTPGET, 1L);
  } else if (state.verb == "HEAD" && body.empty()) {
    options.set(CURLOPT_NOBODY, 1L);
  } else {
    options.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()))
        .set(CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
    if (state.verb != "POST") options.set(CURLOPT_CUSTOMREQUEST, state.verb.c_str());
    // libcurl sends a body only as the body of a POST, and would then wait for the body of the
    // reply to a HEAD, which has none: the transfer ends with the reply's headers instead, and
    // a redirect is not followed.
    if (state.verb == "HEAD") {
      options.set(CURLOPT_FOLLOWLOCATION, 0L);
      state.stop_after_headers = true;
    }
  }
  if (options.code != CURLE_OK) return to_result(options.code);
  state.last_move = std::chrono::steady_clock::now();
  const CURLcode code = curl_easy_perform(state.easy.get());
  if (code == CURLE_WRITE_ERROR && state.headers_complete) return Result::ok;
  if (code == CURLE_ABORTED_BY_CALLBACK && state.stalled) return Result::timed_out;
  return to_result(code);
}

std::size_t read_file(Request& request, char* buffer, std::size_t size) {
  return request ? request.state_->body.read(buffer, size) : 0;
}

std::size_t unread_body_size(const Request& request) { return request ? request.state_->body.unread() : 0; }

Text raw_headers(const Request& request) { return request ? request.state_->header_block : Text(); }

}  // namespace platform::inet
