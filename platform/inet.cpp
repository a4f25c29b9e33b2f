#include "platform/inet.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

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

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr long max_redirects = 30;

std::mutex limits_mutex;
Limits limits_in_force;

// The innermost CancelWhen of this thread, and how many RequestsStopped live.
thread_local const CancelWhen* innermost_cancel = nullptr;
std::atomic<int> stopped_scopes{0};

bool cancelled_now() {
  return stopped_scopes.load() > 0 || (innermost_cancel != nullptr && innermost_cancel->cancelled());
}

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
    case CURLE_FILESIZE_EXCEEDED:
      return Result::too_large;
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

// Lines that name the origin or hold its credentials, which a redirect to another origin leaves out.
bool bound_to_origin(std::string_view name) {
  return equals_ignoring_case(name, "Referer") || equals_ignoring_case(name, "Cookie") ||
         equals_ignoring_case(name, "Authorization");
}

// The caller's lines that have a colon, and empty entries that keep libcurl from adding headers
// of its own. A line with an empty value goes out as "Name:" through libcurl's "Name;" form,
// since libcurl takes "Name:" alone as "send no such header".
HeaderList header_list_for(std::string_view headers, bool for_other_origin) {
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
    const std::string_view line = headers.substr(0, end);
    headers.remove_prefix(std::min(end + 2, headers.size()));
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon);
    if (for_other_origin && bound_to_origin(name)) continue;
    const bool empty_value = line.find_first_not_of(" \t", colon + 1) == std::string_view::npos;
    if (!append(empty_value ? Text(name) + ";" : Text(line))) return {};
  }
  for (const char* suppressed : {"Accept:", "Expect:", "Content-Type:", "Proxy-Connection:"}) {
    if (!append(suppressed)) return {};
  }
  return list;
}

// `text` with every byte that would break a request line as "%" and two upper-case hexadecimal
// digits: a space, a control byte, DEL, and with `high_bytes` every byte from 0x80 on.
Text escaped(std::string_view text, bool high_bytes) {
  static constexpr char hex[] = "0123456789ABCDEF";
  Text out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || (high_bytes && byte >= 0x80)) {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

Text url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, flags) != CURLUE_OK) return {};
  Text text(value);
  curl_free(value);
  for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return text;
}

struct Origin {
  Text scheme;
  Text host;
  Text port;
  bool operator==(const Origin&) const = default;
};

std::optional<Origin> origin_of(const char* address) {
  UrlHandle url(curl_url());
  if (!url || !address || curl_url_set(url.get(), CURLUPART_URL, address, 0) != CURLUE_OK) return std::nullopt;
  return Origin{url_part(url.get(), CURLUPART_SCHEME), url_part(url.get(), CURLUPART_HOST),
                url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)};
}

bool parses(const Text& address) { return origin_of(address.c_str()).has_value(); }

// Where a request body may go on a redirect: its own origin, and from HTTP to HTTPS on the same
// host, which only adds TLS on the way to the same server.
bool may_carry_body(const Origin& first, const Origin& to) {
  return to == first || (first.scheme == "http" && to.scheme == "https" && to.host == first.host);
}

// The reply's Location resolved against `current`, the address that it answers; none when it has
// none or it does not resolve. Its bytes that would break a request line go escaped, as those of
// the first path do: libcurl would refuse an address that holds one.
std::optional<Text> redirect_address(CURL* easy, const char* current) {
  curl_header* location = nullptr;
  if (current == nullptr || curl_easy_header(easy, "Location", 0, CURLH_HEADER, -1, &location) != CURLHE_OK)
    return std::nullopt;
  UrlHandle url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, current, CURLU_PATH_AS_IS) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, escaped(location->value, false).c_str(),
                   CURLU_PATH_AS_IS | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  char* address = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &address, 0) != CURLUE_OK) return std::nullopt;
  Text text(address);
  curl_free(address);
  return text;
}

// An HTTP proxy forwards the whole address on the request line; a SOCKS proxy only carries the
// connection.
bool is_http_proxy(std::string_view proxy) {
  const std::size_t scheme_end = proxy.find("://");
  if (scheme_end == std::string_view::npos) return true;
  const std::string_view scheme = proxy.substr(0, scheme_end);
  return equals_ignoring_case(scheme, "http") || equals_ignoring_case(scheme, "https");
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

// Tells when fewer than `minimum` bytes have moved within the last `period`, from samples of the
// count of bytes moved so far.
class StallWatch {
 public:
  StallWatch(milliseconds period, std::int64_t minimum) : period_(period), minimum_(minimum) {}

  void start(Clock::time_point now) { samples_.assign(1, {now, 0}); }

  bool stalled(Clock::time_point now, std::int64_t moved) {
    if (now - samples_.back().at >= period_ / 64) samples_.push_back({now, moved});
    // The first sample stays the latest one at least a period old.
    while (samples_.size() > 1 && now - samples_[1].at >= period_) samples_.pop_front();
    return now - samples_.front().at >= period_ && moved - samples_.front().moved < minimum_;
  }

 private:
  struct Sample {
    Clock::time_point at;
    std::int64_t moved;
  };
  milliseconds period_;
  std::int64_t minimum_;
  std::deque<Sample> samples_;
};

}  // namespace

struct Request::State {
  // Why a callback ended the transfer.
  enum class Ending { none, stalled, cancelled, too_large, headers_complete };

  State() : limits(current_limits()), stall(limits.stall_period, limits.stall_bytes) {}

  EasyHandle easy;
  Limits limits;
  Text verb;
  Text url;  // of the first request
  Text proxy_list;
  HeaderList same_origin_lines;
  HeaderList other_origin_lines;
  bool follow = true;
  bool sends_body = false;
  bool stop_after_headers = false;

  ReplyBody body;
  std::int64_t body_size = 0;  // of the current reply
  Text header_block;
  bool block_complete = false;  // the current reply's block has ended: lines now are trailers
  Ending ending = Ending::none;

  StallWatch stall;
  std::int64_t received = 0;     // header and body bytes of every reply so far
  std::int64_t sent_before = 0;  // body bytes sent by the earlier requests of a redirect chain
  std::int64_t sent = 0;         // by the current one

  // What a progress callback returns to end the transfer. A write callback ends it by returning
  // a count other than the one it was given: 0.
  static constexpr int end_transfer = 1;

  static int on_progress(void* state, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
    State& self = *static_cast<State*>(state);
    self.sent = sent;
    if (cancelled_now()) {
      self.ending = Ending::cancelled;
      return end_transfer;
    }
    if (self.stall.stalled(Clock::now(), self.received + self.sent_before + sent)) {
      self.ending = Ending::stalled;
      return end_transfer;
    }
    return 0;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* state) {
    State& self = *static_cast<State*>(state);
    const std::size_t bytes = size * count;
    self.received += static_cast<std::int64_t>(bytes);
    self.body_size += static_cast<std::int64_t>(bytes);
    if (self.body_size > self.limits.reply_bytes) {
      self.ending = Ending::too_large;
      return 0;
    }
    self.body.append(std::string_view(data, bytes));
    return bytes;
  }

  // Sees every reply of a transfer: "100 Continue" before the reply, whose status line starts
  // the block afresh, and trailer lines after its body, which are left out.
  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* state) {
    State& self = *static_cast<State*>(state);
    const std::size_t bytes = size * count;
    self.received += static_cast<std::int64_t>(bytes);
    if (self.block_complete) return bytes;
    std::string_view line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) self.header_block.clear();
    if (!line.empty()) {
      if (static_cast<std::int64_t>(self.header_block.size() + line.size()) > self.limits.reply_bytes) {
        self.ending = Ending::too_large;
        return 0;
      }
      self.header_block.append(line).append("\r\n");
    } else if (!is_interim(self.header_block)) {
      self.block_complete = true;
      if (self.stop_after_headers) {
        self.ending = Ending::headers_complete;
        return 0;
      }
    }
    return bytes;
  }

  // "HTTP/1.1 1xx ..."
  static bool is_interim(std::string_view block) {
    const std::size_t space = block.find(' ');
    return space != std::string_view::npos && space + 1 < block.size() && block[space + 1] == '1';
  }

  // Every request of a redirect chain within the time allowed for the whole.
  Result transfer() {
    const Clock::time_point start = Clock::now();
    stall.start(start);
    const std::optional<Origin> first = origin_of(url.c_str());
    for (long redirects = 0;; ++redirects) {
      const auto left = limits.total - std::chrono::duration_cast<milliseconds>(Clock::now() - start);
      if (left <= milliseconds(0)) return Result::timed_out;
      if (curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(left.count())) != CURLE_OK)
        return Result::failed;
      begin_reply();
      const CURLcode code = curl_easy_perform(easy.get());
      sent_before += std::exchange(sent, 0);
      const Result result = outcome(code);
      if (result != Result::ok) return result;
      const Step step = next_step(first);
      if (step == Step::done) return Result::ok;
      if (step == Step::refuse) return Result::redirect_refused;
      if (redirects == max_redirects) return Result::too_many_redirects;
    }
  }

  void begin_reply() {
    drop_reply();
    body_size = 0;
    ending = Ending::none;
  }

  Result outcome(CURLcode code) const {
    switch (ending) {
      case Ending::headers_complete:
        return Result::ok;
      case Ending::stalled:
        return Result::timed_out;
      case Ending::cancelled:
        return Result::cancelled;
      case Ending::too_large:
        return Result::too_large;
      case Ending::none:
        break;
    }
    return to_result(code);
  }

  enum class Step { done, follow, refuse };

  // After a reply: whether a redirect is followed, and if so the easy handle set for it.
  Step next_step(const std::optional<Origin>& first) {
    if (!follow) return Step::done;
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status != 300 && status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
      return Step::done;
    const char* current = nullptr;
    curl_easy_getinfo(easy.get(), CURLINFO_EFFECTIVE_URL, &current);
    const std::optional<Text> next = redirect_address(easy.get(), current);
    if (!next) return Step::done;
    const std::optional<Origin> from = origin_of(current);
    const std::optional<Origin> to = origin_of(next->c_str());
    if (!from || !to || (to->scheme != "http" && to->scheme != "https") ||
        (from->scheme == "https" && to->scheme == "http"))
      return Step::refuse;
    const bool to_get = sends_body && (status == 301 || status == 302 || status == 303);
    if (sends_body && !to_get && !(first && may_carry_body(*first, *to))) return Step::done;

    const bool same_origin = first && *to == *first;
    // Without a target of its own, libcurl puts the whole address on the line for an HTTP proxy.
    const Text proxy = proxy_for(proxy_list, to->scheme);
    Options options(easy.get());
    options.set(CURLOPT_URL, next->c_str())
        .set(CURLOPT_REQUEST_TARGET, static_cast<char*>(nullptr))
        .set(CURLOPT_PROXY, proxy.c_str())
        .set(CURLOPT_HTTPHEADER, (same_origin ? same_origin_lines : other_origin_lines).get());
    if (to_get) {
      options.set(CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr)).set(CURLOPT_HTTPGET, 1L);
      sends_body = false;
    }
    return options.code == CURLE_OK ? Step::follow : Step::refuse;
  }

  // A request that the layer itself ended delivers nothing.
  void drop_reply() {
    body = ReplyBody();
    header_block.clear();
    block_complete = false;
  }
};

void set_limits(const Limits& limits) {
  std::lock_guard lock(limits_mutex);
  limits_in_force = limits;
}

Limits current_limits() {
  std::lock_guard lock(limits_mutex);
  return limits_in_force;
}

CancelWhen::CancelWhen(std::function<bool()> cancelled)
    : cancelled_(std::move(cancelled)), outer_(innermost_cancel) {
  innermost_cancel = this;
}

CancelWhen::~CancelWhen() { innermost_cancel = outer_; }

bool CancelWhen::cancelled() const {
  return (cancelled_ && cancelled_()) || (outer_ != nullptr && outer_->cancelled());
}

RequestsStopped::RequestsStopped() { ++stopped_scopes; }
RequestsStopped::~RequestsStopped() { --stopped_scopes; }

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
  state->follow = !(flags & flag_no_auto_redirect);

  const bool secure = flags & flag_secure;
  const char* scheme = secure ? "https" : "http";
  const int port = connection.port_ != 0 ? connection.port_ : secure ? 443 : 80;
  const Text origin = Text(scheme) + "://" + connection.host_ + ":" + std::to_string(port);
  // The address libcurl parses serves to connect and to resolve a relative redirect; the path
  // goes on the request line as it stands.
  state->url = origin + escaped(path, true);
  if (!parses(state->url)) state->url = origin + "/";
  state->proxy_list = connection.proxy_list_;
  const Text proxy = proxy_for(connection.proxy_list_, scheme);
  Text target = escaped(path, false);
  if (!secure && !proxy.empty() && is_http_proxy(proxy)) {
    target.insert(0, Text("http://") + connection.host_ + (port == 80 ? "" : ":" + std::to_string(port)));
  }
  const Text bundle = certificate_bundle();

  Options options(state->easy.get());
  options.set(CURLOPT_SHARE, Store::instance()->share())
      .set(CURLOPT_URL, state->url.c_str())
      .set(CURLOPT_REQUEST_TARGET, target.c_str())
      .set(CURLOPT_PATH_AS_IS, 1L)
      .set(CURLOPT_PROTOCOLS_STR, "http,https")
      .set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1))
      .set(CURLOPT_NOSIGNAL, 1L)
      .set(CURLOPT_USERAGENT, connection.agent_.c_str())
      .set(CURLOPT_PROXY, proxy.c_str())  // "" also keeps the proxy variables of the environment out
      .set(CURLOPT_PROXYPORT, 80L)
      .set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L)
      .set(CURLOPT_FOLLOWLOCATION, 0L)  // redirects are followed by send_request
      .set(CURLOPT_SSL_VERIFYPEER, 1L)
      .set(CURLOPT_SSL_VERIFYHOST, 2L)
      .set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(state->limits.connect.count()))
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
  if (cancelled_now()) return Result::cancelled;
  Request::State& state = *request.state_;
  state.same_origin_lines = header_list_for(headers, false);
  state.other_origin_lines = header_list_for(headers, true);
  if (!state.same_origin_lines || !state.other_origin_lines) return Result::out_of_memory;

  Options options(state.easy.get());
  options.set(CURLOPT_HTTPHEADER, state.same_origin_lines.get());
  if (state.verb == "GET") {
    options.set(CURLOPT_HTTPGET, 1L);
  } else if (state.verb == "HEAD" && body.empty()) {
    options.set(CURLOPT_NOBODY, 1L);
  } else {
    state.sends_body = true;
    options.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()))
        .set(CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
    if (state.verb != "POST") options.set(CURLOPT_CUSTOMREQUEST, state.verb.c_str());
    // libcurl sends a body only as the body of a POST, and would then wait for the body of the
    // reply to a HEAD, which has none: the transfer ends with the reply's headers instead, and
    // a redirect is not followed.
    if (state.verb == "HEAD") {
      state.follow = false;
      state.stop_after_headers = true;
    }
  }
  // libcurl holds an announced length against the bound even for a HEAD reply, which has no body.
  if (state.verb != "HEAD")
    options.set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(state.limits.reply_bytes));
  if (options.code != CURLE_OK) return to_result(options.code);
  const Result result = state.transfer();
  switch (result) {
    case Result::timed_out:
    case Result::too_large:
    case Result::cancelled:
    case Result::redirect_refused:
    case Result::too_many_redirects:
      state.drop_reply();
      break;
    default:
      break;
  }
  return result;
}

std::size_t read_file(Request& request, char* buffer, std::size_t size) {
  return request ? request.state_->body.read(buffer, size) : 0;
}

std::size_t unread_body_size(const Request& request) { return request ? request.state_->body.unread() : 0; }

Text raw_headers(const Request& request) {
  return request && request.state_->block_complete ? request.state_->header_block : Text();
}

}  // namespace platform::inet
