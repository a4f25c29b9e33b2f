/*
 * Merges two cookie strings such as "a=1; b=2". merge_cookies strips spaces and splits both
 * strings on ";". It keeps the new cookies and each old one whose name is still unseen, and drops
 * any cookie ending in "=deleted". It then passes the "; "-joined text to join_unique to remove
 * exact repeats. Both arguments are rewritten in place.
 */
#include "web/cookies.h"

#include <string_view>
#include <unordered_set>

namespace web {
namespace {

bool is_deleted(const Text& cookie) { return platform::right_bytes(cookie, 8) == "=deleted"; }

}  // namespace

Text merge_cookies(Text& old_cookies, Text& new_cookies) {
  // 1.
  old_cookies = platform::remove_spaces(old_cookies);
  new_cookies = platform::remove_spaces(new_cookies);
  // 2.
  const std::vector<Text> old_array = platform::split_text(old_cookies, ";");
  std::vector<Text> new_array = platform::split_text(new_cookies, ";");
  // 3. The names in the growing array are kept in a set: the same answers as has_cookie's
  // scan, without a scan per old cookie.
  std::unordered_set<Text> names;
  names.reserve(new_array.size() + old_array.size());
  for (const Text& cookie : new_array) names.insert(cookie_name(cookie));
  const std::size_t old_count = old_array.size();
  for (std::size_t i = 0; i < old_count; ++i) {
    const Text name = cookie_name(old_array[i]);
    // New cookies come first, so on a shared name the new value wins. Among old ones the first of
    // a name wins, while repeated names within the new string all stay.
    if (names.insert(name).second) new_array.push_back(old_array[i]);
  }
  // 4.
  old_cookies.clear();
  const std::size_t count = new_array.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (is_deleted(new_array[i])) continue;
    old_cookies += new_array[i];
    old_cookies += "; ";
  }
  // 5.
  old_cookies.resize(old_cookies.size() < 2 ? 0 : old_cookies.size() - 2);
  // 6.
  old_cookies = join_unique(old_cookies, "; ");
  // 7.
  return old_cookies;
}

Text cookie_name(const Text& cookie) {
  const int p = platform::find_text(cookie, "=");
  // find_text counts from 1, so for "sid=42" p is 4 and the first 3 bytes give "sid"; a piece
  // without "=" is its own name.
  return platform::trim_spaces(p == -1 ? std::string_view(cookie) : std::string_view(cookie).substr(0, p - 1));
}

bool has_cookie(const std::vector<Text>& cookies, const Text& name) {
  for (const Text& cookie : cookies)
    if (cookie_name(cookie) == name) return true;
  return false;
}

Text join_unique(const Text& text, const Text& separator) {
  // 1.
  const std::vector<Text> pieces = platform::split_text(text, separator);
  // 2. The pieces met so far are kept in a set: the same answers as find_text_in_array's scan.
  std::unordered_set<std::string_view> met;
  met.reserve(pieces.size());
  Text result;
  for (const Text& piece : pieces) {
    if (!met.insert(piece).second) continue;
    result += piece;
    result += separator;
  }
  // 3.
  result.resize(result.size() < separator.size() ? 0 : result.size() - separator.size());
  return result;
}

int find_text_in_array(const std::vector<Text>& items, const Text& text) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i] == text) return static_cast<int>(i) + 1;
  return -1;
}

}  // namespace web
