/*
 * Takes addresses apart with the platform text search, whose positions count from 1. text_between
 * cuts out the text between two delimiters, and url_host cuts out the lowercased host, optionally
 * only its last labels or with its port. url_port and url_path read what lies around that host.
 */
#include "web/url.h"

#include <climits>

#include "platform/codepage.h"

namespace web {
namespace {

using platform::contains_text;
using platform::find_text;
using platform::find_text_before;
using platform::left_bytes;
using platform::lower_ascii;
using platform::right_bytes;

const Text& quote_marker() {
  static const Text marker = platform::codepage::gbk("#引号");
  return marker;
}

// The position just past the last byte: a search before it covers the whole text.
int end_position(const Text& text) {
  return text.size() >= static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(text.size()) + 1;
}

int length_of(const Text& text) {
  return text.size() >= static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(text.size());
}

// Port step of url_host (both forms).
Text port_step(const Text& v, bool keep_port) {
  if (keep_port) return v;
  const int colon = find_text(v, ":");
  // In "example.com:8080" the colon is at 12, leaving the first 11 bytes.
  return colon == -1 ? v : left_bytes(v, colon - 1);
}

// For v = "a.b.example.com" and k = 1, p ends on the dot at 12 and d on the dot at 4, giving
// "example.com". Without registrable_only the dot at 2 is passed too, giving "b.example.com". A
// host with too few dots keeps v whole.
Text url_host_by_levels(const Text& url, bool registrable_only, int k) {
  // 1.
  Text v = lower_ascii(url);
  // 2.
  v = platform::replace_all(v, "http://", "");
  v = platform::replace_all(v, "https://", "");
  // 3.
  const int slash = find_text(v, "/");
  if (slash != -1) v = left_bytes(v, slash - 1);
  // 4.
  const int n = length_of(v);
  int p = n;
  // 5. find_text_before gives -1 for p = -1, so p stays there.
  for (int i = 0; i < k; ++i) p = find_text_before(v, ".", p);
  // 6.
  const int d = find_text_before(v, ".", p);
  // 7.
  if (registrable_only) {
    if (d != -1) v = right_bytes(v, n - d);
  } else if (d != -1) {
    const int d2 = find_text_before(v, ".", d);
    if (d2 != -1) v = right_bytes(v, n - d2);
  }
  return v;
}

}  // namespace

Text text_between(const Text& text, const Text& start_delimiter, const Text& end_delimiter, int start_position,
                  bool ignore_case) {
  // 1.
  const Text start_mark = platform::replace_all(start_delimiter, quote_marker(), "\"");
  const Text end_mark = platform::replace_all(end_delimiter, quote_marker(), "\"");
  // 2.
  int c = find_text(text, start_mark, start_position, ignore_case);
  if (c == -1) return {};
  c = c > INT_MAX - length_of(start_mark) ? INT_MAX : c + length_of(start_mark);
  // 3.
  const int end = find_text(text, end_mark, c, ignore_case);
  // 4. An empty end delimiter is found at 1, before c: nothing lies between.
  if (end == -1 || end < c) return {};
  // For "a[xy]b" with "[" and "]", the start is found at 2, c becomes 3 and the end is found at 5.
  // The 2 bytes from index 2 then give "xy".
  return text.substr(static_cast<std::size_t>(c) - 1, static_cast<std::size_t>(end - c));
}

Text url_host(const Text& url, bool registrable_only, bool keep_port, std::optional<int> levels) {
  if (levels) return port_step(url_host_by_levels(url, registrable_only, *levels), keep_port);
  // 1.
  Text v = lower_ascii(url);
  // 2.
  if (right_bytes(v, 1) != "/") v += "/";
  // 3.
  Text scheme = "https://";
  if (left_bytes(v, 8) != scheme) {
    scheme = "http://";
    if (!contains_text(v, scheme)) v.insert(0, scheme);
  }
  // 4.
  v = text_between(v, scheme, "/");
  // 5. A port is still attached to the last piece here.
  if (registrable_only) {
    const std::vector<Text> pieces = platform::split_text(v, ".");
    if (pieces.size() >= 2) v = pieces[pieces.size() - 2] + "." + pieces.back();
  }
  // 6.
  return port_step(v, keep_port);
}

int url_port(const Text& url) {
  // 1.
  const Text h = url_host(url, false, true);
  // 2.
  const int colon = find_text_before(h, ":", end_position(h));
  // The text after the last colon is the port: "example.com:8080" gives 8080.
  if (colon != -1) return platform::to_integer(std::string_view(h).substr(static_cast<std::size_t>(colon)));
  // 3.
  return lower_ascii(left_bytes(url, 5)) == "https" ? 443 : 80;
}

Text url_path(const Text& url) {
  // 1.
  const Text h = url_host(url);
  // 2.
  const int a = find_text(url, h, 1, true);
  // 3.
  const int b = find_text(url, "/", a);
  // 4.
  if (b == -1) return "/";
  return url.substr(static_cast<std::size_t>(b) - 1);
}

}  // namespace web
