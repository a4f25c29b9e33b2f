#pragma once
// Our own HTTP(S) client, in place of the platform's handle-based one, over libcurl: open an
// internet handle (agent name, proxy choice), connect it to a host and port, open a request,
// send it, read the reply body in chunks, query the reply's raw header block, close each handle.
// A null handle means that its open failed. Every request shares one process-wide store:
// cookies (unless the request asks for none), host names, TLS sessions and open connections, so
// a login cookie travels with later requests and a series of requests to one host reuses its
// connection. Redirects are followed unless a request asks otherwise, within one origin (or from
// HTTP to HTTPS on the same host) for a request that carries a body, never from HTTPS to plain
// HTTP, each through the proxy that the list names for its scheme; certificates are verified
// against the system's CA bundle, or the file named by CURL_CA_BUNDLE or SSL_CERT_FILE. Every
// request is bounded (Limits) and can be ended from another thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform::inet {

using Text = std::string;

class Connection;
class Request;

// Request flags, with the platform's values.
inline constexpr std::uint32_t flag_reload = 0x80000000;
inline constexpr std::uint32_t flag_need_file = 0x00000010;
inline constexpr std::uint32_t flag_no_cookies = 0x00080000;  // neither sends nor stores cookies
inline constexpr std::uint32_t flag_no_auto_redirect = 0x00200000;
inline constexpr std::uint32_t flag_secure = 0x00800000;  // HTTPS
inline constexpr std::uint32_t flag_ignore_redirect_to_https = 0x00004000;

enum class Result {
  ok,
  invalid_address,
  name_not_resolved,
  cannot_connect,
  timed_out,
  security_failure,
  connection_aborted,
  too_many_redirects,
  redirect_refused,  // from HTTPS to plain HTTP, or to a scheme other than these two
  too_large,
  cancelled,
  out_of_memory,
  failed,
};

// Bounds on every request. One that goes past any of them ends as a failure and delivers
// nothing: no body, no header block.
struct Limits {
  std::chrono::milliseconds connect{60'000};
  // Fewer than `stall_bytes` moved in either direction, headers included, within any
  // `stall_period` (checked about once a second).
  std::chrono::milliseconds stall_period{60'000};
  std::int64_t stall_bytes = 1024;
  std::chrono::milliseconds total{600'000};  // redirects included
  // A reply body larger than this, announced or counted, and a reply header block too: what a
  // request holds in memory. A reply without a body (to HEAD) may announce any length.
  std::int64_t reply_bytes = std::int64_t{256} << 20;
};
// For the requests sent from now on.
void set_limits(const Limits& limits);
Limits current_limits();

// While one lives, the requests that its thread sends end as a failure (cancelled) as soon as
// `cancelled` returns true: it is asked on that thread before a request goes out and about once a
// second while it runs. Scopes nest; any one of them can end the request.
class CancelWhen {
 public:
  explicit CancelWhen(std::function<bool()> cancelled);
  ~CancelWhen();
  CancelWhen(const CancelWhen&) = delete;
  CancelWhen& operator=(const CancelWhen&) = delete;
  bool cancelled() const;

 private:
  std::function<bool()> cancelled_;
  const CancelWhen* outer_;
};

// While one lives, every request in flight, on any thread, ends as a failure (cancelled) within
// about a second, and every request sent meanwhile fails at once: for a program that ends and
// waits for its threads.
class RequestsStopped {
 public:
  RequestsStopped();
  ~RequestsStopped();
  RequestsStopped(const RequestsStopped&) = delete;
  RequestsStopped& operator=(const RequestsStopped&) = delete;
};

// The agent name and the proxy list. The list is the platform's: entries separated by spaces or
// ";", each "[scheme=][scheme://]host[:port]"; "http=P" serves plain-HTTP addresses, "https=P"
// HTTPS ones, an entry without "scheme=" both. The empty list connects directly. Each redirect
// takes the proxy for the scheme of its own address, none meaning directly.
class Internet {
 public:
  Internet() = default;
  explicit operator bool() const { return open_; }
  void close();

 private:
  friend Internet open_internet(std::string_view agent, std::string_view proxy_list);
  friend Connection connect(const Internet& internet, std::string_view host, int port);
  Text agent_;
  Text proxy_list_;
  bool open_ = false;
};

Internet open_internet(std::string_view agent, std::string_view proxy_list = {});

class Connection {
 public:
  Connection() = default;
  explicit operator bool() const { return open_; }
  void close();

 private:
  friend Connection connect(const Internet& internet, std::string_view host, int port);
  friend Request open_request(const Connection& connection, std::string_view verb,
                              std::string_view path, std::uint32_t flags);
  Text agent_;
  Text proxy_list_;
  Text host_;
  int port_ = 0;
  bool open_ = false;
};

// Fails for an empty host or a port outside 0..65535; port 0 is the scheme's default.
Connection connect(const Internet& internet, std::string_view host, int port);

// Move-only; owns the transfer, its header list and what the reply has delivered.
class Request {
 public:
  Request();
  Request(Request&&) noexcept;
  Request& operator=(Request&&) noexcept;
  ~Request();
  explicit operator bool() const;
  void close();

 private:
  struct State;
  friend Request open_request(const Connection& connection, std::string_view verb,
                              std::string_view path, std::uint32_t flags);
  friend Result send_request(Request& request, std::string_view headers, std::string_view body);
  friend std::size_t read_file(Request& request, char* buffer, std::size_t size);
  friend std::size_t unread_body_size(const Request& request);
  friend Text raw_headers(const Request& request);
  std::unique_ptr<State> state_;
};

// Verb "GET", "POST", "HEAD" or another; HTTP/1.1. The path goes on the request line byte for
// byte, but for a space, a control byte or DEL, which would break the line: each of those goes
// as "%" and two upper-case hexadecimal digits.
Request open_request(const Connection& connection, std::string_view verb, std::string_view path,
                     std::uint32_t flags);

// Sends the header lines (joined by CR LF) and, for every verb but GET, the body, and receives
// the whole reply. A line without a colon is not a header line and is left out; a line with an
// empty value goes as "Name:". Besides Host, Content-Length and the store's Cookie line, the
// only header added is User-Agent with the agent name, and only when `headers` has no
// User-Agent line.
// Redirects: 301, 302 and 303 turn a request with a body into a GET without one; 300, 307 and 308
// keep the verb and the body. A redirect that would carry the body to another origin (scheme,
// host or port) is not followed: its reply is the reply; from HTTP to HTTPS on the same host, on
// any port, is no other origin for the body. Lines sent to another origin, that one included,
// leave out Referer, Cookie and Authorization. A Location's bytes that would break the request
// line go escaped as those of the path do. A HEAD request with a body follows no redirect.
Result send_request(Request& request, std::string_view headers, std::string_view body = {});

// The next bytes of the reply body, at most `size`; 0 at its end, and for a request that was
// never sent or that failed before a byte of the body arrived. The request frees what is read.
std::size_t read_file(Request& request, char* buffer, std::size_t size);

// The bytes of the reply body that read_file has yet to give.
std::size_t unread_body_size(const Request& request);

// The final reply's status line and header lines, each ended by CR LF; empty before a reply
// and when its header block never ended. Never a proxy's answer to CONNECT, nor the trailer
// lines after a chunked body.
Text raw_headers(const Request& request);

}  // namespace platform::inet
