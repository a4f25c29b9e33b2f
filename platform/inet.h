#pragma once
// Our own HTTP(S) client, in place of the platform's handle-based one, over libcurl: open an
// internet handle (agent name, proxy choice), connect it to a host and port, open a request,
// send it, read the reply body in chunks, query the reply's raw header block, close each handle.
// A null handle means that its open failed. Every request shares one process-wide store:
// cookies (unless the request asks for none), host names, TLS sessions and open connections, so
// a login cookie travels with later requests and a series of requests to one host reuses its
// connection. Redirects are followed unless a request asks otherwise; certificates are verified
// against the system's CA bundle, or the file named by CURL_CA_BUNDLE or SSL_CERT_FILE.

#include <chrono>
#include <cstddef>
#include <cstdint>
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
  out_of_memory,
  failed,
};

// A request gives up when connecting takes longer than `connect`, or when no byte moves in
// either direction for `stall` (checked about once a second).
struct Timeouts {
  std::chrono::milliseconds connect{60'000};
  std::chrono::milliseconds stall{60'000};
};
void set_timeouts(Timeouts timeouts);
Timeouts current_timeouts();

// The agent name and the proxy list. The list is the platform's: entries separated by spaces or
// ";", each "[scheme=][scheme://]host[:port]"; "http=P" serves plain-HTTP addresses, "https=P"
// HTTPS ones, an entry without "scheme=" both. The empty list connects directly.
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

// Verb "GET", "POST", "HEAD" or another; HTTP/1.1; the path as it goes on the request line.
Request open_request(const Connection& connection, std::string_view verb, std::string_view path,
                     std::uint32_t flags);

// Sends the header lines (joined by CR LF) and, for every verb but GET, the body, and receives
// the whole reply. Besides Host, Content-Length and the store's Cookie line, the only header
// added is User-Agent with the agent name, and only when `headers` has no User-Agent line. A
// HEAD request with a body follows no redirect.
Result send_request(Request& request, std::string_view headers, std::string_view body = {});

// The next bytes of the reply body, at most `size`; 0 at its end, and for a request that was
// never sent or that failed before a byte of the body arrived. The request frees what is read.
std::size_t read_file(Request& request, char* buffer, std::size_t size);

// The bytes of the reply body that read_file has yet to give.
std::size_t unread_body_size(const Request& request);

// The final reply's status line and header lines, each ended by CR LF; empty before a reply.
Text raw_headers(const Request& request);

}  // namespace platform::inet
