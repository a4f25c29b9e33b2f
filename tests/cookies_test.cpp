// Cookie merging.

#include "web/cookies.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using web::Text;

// merge_cookies takes both inputs by reference: old_cookies becomes the result, and new_cookies is
// left with its spaces removed. That is why each case checks both afterwards.
struct MergeCase {
  const char* name;
  Text old_cookies, new_cookies;
  Text expected, new_afterwards;
};

// Spaces, including the two-byte A1 A1, are removed from both inputs before splitting on ';'. The
// reply's cookies come first, then the old ones whose name the reply lacks. A cookie ending in
// "=deleted" is dropped, and so is its old namesake. Repeated pieces are kept once.
TEST(Cookies, Merge) {
  const MergeCase cases[] = {
      {"both empty", "", "", "", ""},
      {"reply's cookies first, then the old ones it lacks", "a=1; b=2", "b=3; c=4", "b=3; c=4; a=1", "b=3;c=4"},
      {"deleted cookie takes the old one along", "sid=abc; lang=cn", "sid=deleted", "lang=cn", "sid=deleted"},
      {"exact repeats once", "", "a=1; a=1", "a=1", "a=1;a=1"},
      {"same name, different values both stay", "", "a=1; a=2", "a=1; a=2", "a=1;a=2"},
      {"names compare case-sensitively", "A=1", "a=2", "a=2; A=1", "a=2"},
      {"spaces vanish everywhere", "x=hello world", "", "x=helloworld", ""},
      {"ideographic spaces vanish too", "x=a\xA1\xA1" "b", "", "x=ab", ""},
      {"tabs are no spaces", "x=a\tb", "", "x=a\tb", ""},
      {"cookie without = named by its whole text", "flag", "flag=1", "flag=1", "flag=1"},
      {"upper-case DELETED is a value", "", "a=DELETED", "a=DELETED", "a=DELETED"},
      {"deleted without = is a cookie", "", "deleted", "deleted", "deleted"},
      {"=deleted alone is dropped", "", "=deleted", "", "=deleted"},
      {"first of several old cookies with one name", "a=1; a=2", "", "a=1", ""},
      {"empty cookie between separators", "a=1;;b=2", "", "a=1; ; b=2", ""},
      {"at most one empty cookie", "a=1;;b=2;;c=3", ";x=1", "; x=1; a=1; b=2; c=3", ";x=1"},
      {"trailing separator adds nothing", "a=1;", "", "a=1", ""},
      {"old only", "a=1; b=2", "", "a=1; b=2", ""},
      {"new only", "", "a=1; b=2", "a=1; b=2", "a=1;b=2"},
      {"names are trimmed", "a =1", "a=2", "a=2", "a=2"},
      {"trail byte = is no separator", "\x81==1", "\x81=2", "\x81=2; \x81==1", "\x81=2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Copies, because the merge rewrites both arguments.
    Text old_cookies = c.old_cookies;
    Text new_cookies = c.new_cookies;
    EXPECT_EQ(web::merge_cookies(old_cookies, new_cookies), c.expected);
    EXPECT_EQ(old_cookies, c.expected);
    EXPECT_EQ(new_cookies, c.new_afterwards);
  }
}

// The name is the text before the first '='. With no '=' it is the whole text. Spaces and A1 A1
// are trimmed from it.
TEST(Cookies, Name) {
  EXPECT_EQ(web::cookie_name("a=1"), "a");
  EXPECT_EQ(web::cookie_name("  a b =1=2"), "a b");
  EXPECT_EQ(web::cookie_name("flag"), "flag");
  EXPECT_EQ(web::cookie_name(" flag\xA1\xA1"), "flag");
  EXPECT_EQ(web::cookie_name("=x"), "");
  EXPECT_EQ(web::cookie_name(""), "");
}

// Matching is by cookie_name and is case-sensitive. An empty cookie has the empty name, so it
// matches "".
TEST(Cookies, HasCookie) {
  EXPECT_FALSE(web::has_cookie({}, "a"));
  EXPECT_FALSE(web::has_cookie({}, ""));
  EXPECT_TRUE(web::has_cookie({"x=1", "a=2"}, "a"));
  EXPECT_FALSE(web::has_cookie({"x=1", "A=2"}, "a"));
  EXPECT_TRUE(web::has_cookie({"x=1", "a"}, "a"));
  EXPECT_TRUE(web::has_cookie({"x=1", ""}, ""));
}

// A repeated piece is dropped after its first appearance, and the remaining pieces keep their
// order. With an empty separator the text comes back whole.
TEST(Cookies, JoinUnique) {
  EXPECT_EQ(web::join_unique("x,y,x,", ","), "x,y");
  EXPECT_EQ(web::join_unique("", ","), "");
  EXPECT_EQ(web::join_unique("a; b; a; c; b", "; "), "a; b; c");
  EXPECT_EQ(web::join_unique(",,a,,", ","), ",a");
  EXPECT_EQ(web::join_unique("abc", ""), "abc");
}

// Returns the 1-based position of the first match, or -1 when there is none.
TEST(Cookies, FindTextInArray) {
  EXPECT_EQ(web::find_text_in_array({}, "a"), -1);
  EXPECT_EQ(web::find_text_in_array({}, ""), -1);
  EXPECT_EQ(web::find_text_in_array({"a", "b", "a"}, "a"), 1);
  EXPECT_EQ(web::find_text_in_array({"a", "b", "a"}, "b"), 2);
  EXPECT_EQ(web::find_text_in_array({"a", "b"}, "B"), -1);
  EXPECT_EQ(web::find_text_in_array({"a", ""}, ""), 2);
}

// The merge written with plain linear scans, as the reference for the merge.
Text reference_merge(Text& old_cookies, Text& new_cookies) {
  old_cookies = platform::remove_spaces(old_cookies);
  new_cookies = platform::remove_spaces(new_cookies);
  const auto old_array = platform::split_text(old_cookies, ";");
  auto new_array = platform::split_text(new_cookies, ";");
  // An old cookie is kept only when the reply has no cookie with its name, so a reply's
  // "sid=deleted" also shuts out the old "sid".
  for (const Text& cookie : old_array)
    if (!web::has_cookie(new_array, web::cookie_name(cookie))) new_array.push_back(cookie);
  old_cookies.clear();
  for (const Text& cookie : new_array)
    if (platform::right_bytes(cookie, 8) != "=deleted") old_cookies += cookie + "; ";
  old_cookies = platform::left_bytes(old_cookies, static_cast<int>(old_cookies.size()) - 2);
  std::vector<Text> met;
  Text result;
  // A second pass keeps only the first copy of each exact piece.
  for (const Text& piece : platform::split_text(old_cookies, "; "))
    if (web::find_text_in_array(met, piece) == -1) {
      met.push_back(piece);
      result += piece + "; ";
    }
  old_cookies = platform::left_bytes(result, static_cast<int>(result.size()) - 2);
  return old_cookies;
}

TEST(Cookies, AgreesWithLinearScans) {
  std::mt19937 random(99);
  // The alphabet holds the separators, '=', a space, a GBK lead byte 0x81, half of the A1 A1 space
  // and a zero byte, so random texts hit the edge cases. Every fifth round also ends the reply
  // with "=deleted".
  const char alphabet[] = {'a', 'b', '=', ';', ' ', '\x81', '\xA1', 'd', '\0'};
  auto random_text = [&] {
    Text text(random() % 16, ' ');
    for (char& c : text) c = alphabet[random() % sizeof alphabet];
    return text;
  };
  for (int round = 0; round < 20000; ++round) {
    Text old_cookies = random_text(), new_cookies = random_text();
    if (round % 5 == 0) new_cookies += "=deleted";
    Text reference_old = old_cookies, reference_new = new_cookies;
    SCOPED_TRACE(testing::PrintToString(old_cookies) + " / " + testing::PrintToString(new_cookies));
    ASSERT_EQ(web::merge_cookies(old_cookies, new_cookies), reference_merge(reference_old, reference_new));
    ASSERT_EQ(old_cookies, reference_old);
    ASSERT_EQ(new_cookies, reference_new);
  }
}

TEST(Cookies, TenMegabytes) {
  Text old_cookies, new_cookies;
  // Stops at 10 MiB of text, with names repeating every 200000 cookies, so the merge must fold all
  // the copies down to 200000 pieces.
  for (int i = 0; old_cookies.size() < 10 * 1024 * 1024; ++i) old_cookies += "k" + std::to_string(i % 200000) + "=v; ";
  new_cookies = old_cookies;
  const Text merged = web::merge_cookies(old_cookies, new_cookies);
  EXPECT_EQ(platform::split_text(merged, "; ").size(), 200000u);
  // 10 MiB of bare separators gives only empty pieces, and these merge to an empty result.
  Text separators(10 * 1024 * 1024, ';');
  Text none;
  EXPECT_EQ(web::merge_cookies(separators, none), "");
}

}  // namespace
