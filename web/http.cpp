/*
 * Sends one HTTP or HTTPS request through platform::inet and returns the reply body. Three handles
 * (internet, connection, request) are opened in turn, and any that fails to open ends the call
 * with empty bytes. The completed header block is then sent, with a body unless the method is GET,
 * the reply is read in chunks and the handles are closed. Cookies set by the reply are then cut
 * from the raw headers and merged into the caller's cookie string.
 */
#include "web/http.h"

#include "platform/inet.h"
#include "web/cookies.h"
#include "web/url.h"

namespace web {
namespace {

namespace inet = platform::inet;
using platform::contains_text;
using platform::replace_all;
using platform::split_text;
using platform::trim_spaces;

constexpr int read_chunk = 1024;

const char* verb_of(int method) {
  switch (method) {
    case method_post:
      return "POST";
    case method_head:
      return "HEAD";
    default:
      return "GET";
  }
}

bool is_https(const Text& url) { return platform::lower_ascii(platform::left_bytes(url, 5)) == "https"; }

Text agent_name(const Text& headers) {
  if (!contains_text(headers, "User-Agent:", true)) return "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
  Text agent = trim_spaces(text_between(headers, "User-Agent:", "\r\n"));
  // Empty when the User-Agent line has no "\r\n" after it. header_value then takes everything
  // after the block's first colon, which is that line's value only when it is the block's first
  // line.
  if (agent.empty()) agent = header_value(headers);
  return agent;
}

Text proxy_list(const Text& proxy, bool https) {
  if (proxy.empty() || https) return proxy;
  return "http=" + proxy;
}

std::uint32_t request_flags(bool cookies_supplied, bool no_redirect, bool https) {
  std::uint32_t flags = inet::flag_reload | inet::flag_need_file;
  // A caller-held cookie string means the inet layer must neither send nor store cookies of its
  // own.
  if (cookies_supplied) flags |= inet::flag_no_cookies;
  if (no_redirect) flags |= inet::flag_no_auto_redirect;
  flags |= https ? inet::flag_secure : inet::flag_ignore_redirect_to_https;
  return flags;
}

// The caller's lines completed with the default lines that they lack.
Text header_block(Text headers, const Text& url, const Text& cookies) {
  if (headers.empty()) {
    headers = "Accept: */*";
  } else if (!contains_text(headers, "Accept:")) {
    headers += "\r\nAccept: */*";
  }
  if (!contains_text(headers, "Referer:")) headers += "\r\nReferer: " + url;
  if (!contains_text(headers, "Accept-Language:")) headers += "\r\nAccept-Language: zh-cn";
  if (!contains_text(headers, "Content-Type:")) headers += "\r\nContent-Type: application/x-www-form-urlencoded";
  // The Cookie line is added whenever cookies are given, even if the caller's lines already carry
  // one.
  if (!cookies.empty()) headers += "\r\nCookie: " + cookies;
  return headers;
}

Bytes read_reply(inet::Request& request) {
  Bytes reply;
  reply.reserve(inet::unread_body_size(request));
  char buffer[read_chunk] = {};
  std::size_t count = 0;
  do {
    count = inet::read_file(request, buffer, read_chunk);
    reply.append(buffer, count);
  } while (count != 0);
  return reply;
}

// Name and value of every cookie that the reply sets, joined by "; ".
Text reply_cookies(const Text& headers_out) {
  Text cookies;
  for (const Text& piece : split_text(headers_out, "\r\n")) {
    if (!contains_text(piece, "Set-Cookie")) continue;
    if (contains_text(piece, ";")) {
      // Only the name=value before the first attribute is kept: "Set-Cookie: sid=42; Path=/" gives
      // "sid=42".
      cookies += trim_spaces(text_between(piece, "Set-Cookie:", ";"));
    } else {
      cookies += trim_spaces(replace_all(piece, "Set-Cookie:", "", true));
    }
    cookies += "; ";
  }
  if (!cookies.empty()) cookies.resize(cookies.size() - 2);
  return cookies;
}

}  // namespace

Bytes http_request(const Text& url, int method, const Text& body, Text* cookies, Text* cookies_out,
                   Text* headers, Text* headers_out, bool no_redirect, Bytes* body_bytes, const Text& proxy) {
  // 1. Method and verb.
  if (method < method_get || method > method_head) method = method_get;
  const char* verb = verb_of(method);
  // 2. HTTPS test.
  const bool https = is_https(url);
  // 3. Agent name.
  const Text caller_headers = headers ? *headers : Text();
  const Text agent = agent_name(caller_headers);
  // 4. Internet handle.
  inet::Internet internet = inet::open_internet(agent, proxy_list(proxy, https));
  if (!internet) return {};
  // 5. Host, port and path.
  const Text host = url_host(url);
  const int port = url_port(url);
  const Text path = url_path(url);
  // 6. Connection.
  inet::Connection connection = inet::connect(internet, host, port);
  if (!connection) return {};
  // 7. Request flags.
  const std::uint32_t flags = request_flags(cookies != nullptr, no_redirect, https);
  // 8. Request.
  inet::Request request = inet::open_request(connection, verb, path, flags);
  if (!request) return {};
  // 9. Header block.
  const Text block = header_block(caller_headers, url, cookies ? *cookies : Text());
  if (headers) *headers = block;
  // 10. Sending; its result is not examined.
  if (method == method_get) {
    inet::send_request(request, block);
  } else {
    // Non-empty body_bytes take precedence over body; otherwise body is sent and copied back into
    // body_bytes.
    Bytes sent = body_bytes ? *body_bytes : Bytes();
    if (sent.empty()) {
      sent = body;
      if (body_bytes) *body_bytes = sent;
    }
    inet::send_request(request, block, sent);
  }
  // 11. Reading.
  const Bytes reply = read_reply(request);
  // 12. Raw headers, whole whatever their size.
  const Text raw = replace_all(inet::raw_headers(request), "Set-Cookie", "Set-Cookie", true);
  if (headers_out) *headers_out = raw;
  // 13. Closing.
  request.close();
  connection.close();
  internet.close();
  // 14. Reply cookies.
  Text new_cookies = reply_cookies(raw);
  // 15. Merging.
  if (cookies) merge_cookies(*cookies, new_cookies);
  if (cookies_out) *cookies_out = new_cookies;
  // 16. Result.
  return reply;
}

Text header_value(const Text& line) {
  const int colon = platform::find_text(line, ":");
  if (colon == -1) return {};
  // find_text counts from 1, so substr(colon) starts just past the ":".
  return trim_spaces(line.substr(static_cast<std::size_t>(colon)));
}

}  // namespace web
