// URL routines.

#include "web/url.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/codepage.h"

namespace {

using web::Text;
using web::text_between;
using web::url_host;
using web::url_path;
using web::url_port;

// Each URL is checked through url_host in all four combinations of the registrable and with-port
// flags, plus url_port and url_path.
struct AddressCase {
  const char* name;
  Text url;
  Text host, host_with_port, registrable, registrable_with_port;
  int port;
  Text path;
};

TEST(Url, OrdinaryForm) {
  const AddressCase cases[] = {
      {"path alone", "/front/x.htm", "", "", "", "", 80, "/front/x.htm"},
      {"empty address", "", "", "", "", "", 80, "/"},
      {"upper case with port, path and query", "HTTP://A.B.C:8080/X?Y=Z", "a.b.c", "a.b.c:8080", "b.c", "b.c:8080",
       8080, "/X?Y=Z"},
      {"https without port or path", "HTTPS://A.B", "a.b", "a.b", "a.b", "a.b", 443, "/"},
      {"https with port, no path", "HTTPS://A.B:8443", "a.b", "a.b:8443", "a.b", "a.b:8443", 8443, "/"},
      {"no scheme", "a.b/c", "a.b", "a.b", "a.b", "a.b", 80, "/c"},
      {"query directly after the host", "http://a.b?x=1", "a.b?x=1", "a.b?x=1", "a.b?x=1", "a.b?x=1", 80, "/"},
      {"http:// further on", "a.b/r?u=http://c.d/e", "c.d", "c.d", "c.d", "c.d", 80, "/e"},
      {"colon without digits", "http://a.b:/x", "a.b", "a.b:", "a.b", "a.b:", 0, "/x"},
      {"plain address", "http://shop.example:8080/frontLogin.htm", "shop.example", "shop.example:8080",
       "shop.example", "shop.example:8080", 8080, "/frontLogin.htm"},
      {"https with path", "https://www.Example.com/a/b?c=d#e", "www.example.com", "www.example.com",
       "example.com", "example.com", 443, "/a/b?c=d#e"},
      {"single label", "http://localhost:81/", "localhost", "localhost:81", "localhost", "localhost:81", 81, "/"},
      {"port digits then text", "http://a:12x/", "a", "a:12x", "a", "a:12x", 12, "/"},
      {"GBK host with an ASCII letter as trail byte", "http://\x81\x41.CN/x", "\x81\x41.cn", "\x81\x41.cn",
       "\x81\x41.cn", "\x81\x41.cn", 80, "/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(url_host(c.url), c.host);
    EXPECT_EQ(url_host(c.url, false, true), c.host_with_port);
    EXPECT_EQ(url_host(c.url, true), c.registrable);
    EXPECT_EQ(url_host(c.url, true, true), c.registrable_with_port);
    // A colon with no digits gives port 0, not the scheme's default.
    EXPECT_EQ(url_port(c.url), c.port);
    EXPECT_EQ(url_path(c.url), c.path);
  }
}

// levels counts the labels kept beyond the last two; the registrable form keeps one label fewer.
struct LevelCase {
  const char* name;
  Text url;
  int levels;
  Text plain, with_port, registrable, registrable_with_port;
};

TEST(Url, LevelForm) {
  const LevelCase cases[] = {
      {"k 0", "http://a.b.c.d/x", 0, "c.d", "c.d", "d", "d"},
      {"k 1", "http://a.b.c.d/x", 1, "b.c.d", "b.c.d", "c.d", "c.d"},
      {"k 2", "http://a.b.c.d/x", 2, "a.b.c.d", "a.b.c.d", "b.c.d", "b.c.d"},
      {"k 3", "http://a.b.c.d/x", 3, "a.b.c.d", "a.b.c.d", "a.b.c.d", "a.b.c.d"},
      {"k 30", "http://a.b.c.d/x", 30, "a.b.c.d", "a.b.c.d", "a.b.c.d", "a.b.c.d"},
      {"k -2 acts as 0", "http://a.b.c.d/x", -2, "c.d", "c.d", "d", "d"},
      {"port stays on the last label", "https://a.b.c:8080/x", 0, "b.c", "b.c:8080", "c", "c:8080"},
      {"path alone", "/front/x.htm", 0, "", "", "", ""},
      {"empty address", "", 1, "", "", "", ""},
      {"no scheme, upper case", "A.B.C/D", 0, "b.c", "b.c", "c", "c"},
      {"every scheme removed", "http://x.https://a.b.c", 0, "b.c", "b.c", "c", "c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(url_host(c.url, false, false, c.levels), c.plain);
    EXPECT_EQ(url_host(c.url, false, true, c.levels), c.with_port);
    EXPECT_EQ(url_host(c.url, true, false, c.levels), c.registrable);
    EXPECT_EQ(url_host(c.url, true, true, c.levels), c.registrable_with_port);
  }
}

TEST(Url, TextBetween) {
  // gbk turns the UTF-8 literal into the run time's GBK bytes. In the quote-marker case, that
  // marker in a delimiter matches a double quote in the text.
  const Text quote = platform::codepage::gbk("#引号");
  struct Case {
    const char* name;
    Text text, start, end;
    int start_position;
    bool ignore_case;
    Text expected;
  } cases[] = {
      {"plain", "x=1;y", "x=", ";", 0, false, "1"},
      {"end delimiter only before the start", "k;v=1", "v=", ";", 0, false, ""},
      {"start delimiter at the very end", "abx=", "x=", ";", 0, false, ""},
      {"end delimiter directly after", "x=;", "x=", ";", 0, false, ""},
      {"start delimiter missing", "abc", "x=", ";", 0, false, ""},
      {"end delimiter missing", "x=1", "x=", ";", 0, false, ""},
      {"start position", "a=1;a=2;", "a=", ";", 3, false, "2"},
      {"ignore case", "A=1;a=2;", "a=", ";", 0, true, "1"},
      {"case matters", "A=1;a=2;", "a=", ";", 0, false, "2"},
      {"quote marker", "value=\"42\"", "value=" + quote, quote, 0, false, "42"},
      {"user agent line", "Accept: */*\r\nUser-Agent: Mozilla/4.0\r\nX: y\r\n", "User-Agent:", "\r\n", 0, false,
       " Mozilla/4.0"},
      {"set-cookie value", "HTTP/1.1 200 OK\r\nSet-Cookie: sid=abc; path=/\r\n", "Set-Cookie:", ";", 0, false,
       " sid=abc"},
      {"trail byte is no delimiter", "\x81=1;x=2;", "=", ";", 0, false, "2"},
      {"empty text", "", "a", "b", 0, false, ""},
      {"empty end delimiter", "x=1", "x=", "", 0, false, ""},
      {"start position past the end", "x=1;", "x=", ";", 10, false, ""},
  };
  // The search for the end delimiter begins after the start delimiter, so an earlier end is
  // ignored. A missing delimiter, an empty end or a start_position past the text gives "".
  // start_position 3 skips the first a= in "a=1;a=2;".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_between(c.text, c.start, c.end, c.start_position, c.ignore_case), c.expected);
  }
}

TEST(Url, AnyBytes) {
  // A fixed seed keeps the rounds reproducible.
  std::mt19937 random(7);
  // sizeof counts the literal's terminating zero as well as the explicit \x00, so zero bytes
  // occur.
  const char alphabet[] = "ab.:/?hHtTpPsS\x81\xA1\xFF\x00";
  for (int round = 0; round < 20000; ++round) {
    Text url(random() % 24, ' ');
    for (char& c : url) c = alphabet[random() % (sizeof alphabet)];
    if (round % 3 == 0) url.insert(0, round % 2 ? "http://" : "HTTPS://");
    const Text host = url_host(url, round % 2 == 0, round % 4 < 2);
    EXPECT_LE(host.size(), url.size() + 1);
    url_host(url, round % 2 == 0, round % 4 < 2, static_cast<int>(random() % 7) - 2);
    url_port(url);
    // url_path falls back to "/", so it is never empty.
    EXPECT_FALSE(url_path(url).empty());
    const Text start = url.substr(0, round % 3);
    const Text end = url.size() > 5 ? url.substr(round % 5, round % 2) : Text(";");
    EXPECT_LE(text_between(url, start, end, round % 9 - 2, round % 2).size(), url.size());
  }
}

TEST(Url, TenMegabytes) {
  Text url = "http://";
  url.append(10 * 1024 * 1024, 'a');
  url += ".b:99/x";
  // The host is the 10 MiB run of a plus ".b", so 10 Mi + 2 bytes, and the port 99 is read after
  // the colon.
  EXPECT_EQ(url_host(url).size(), 10u * 1024 * 1024 + 2);
  EXPECT_EQ(url_port(url), 99);
  EXPECT_EQ(url_path(url), "/x");
  EXPECT_EQ(url_host(url, false, false, 0).size(), 10u * 1024 * 1024 + 2);
  // Registrable with levels 0 keeps only the last label, b, with its port.
  EXPECT_EQ(url_host(url, true, true, 0), "b:99");
  const Text dots(10 * 1024 * 1024, '.');
  EXPECT_EQ(url_host(dots, true), ".");
  EXPECT_EQ(url_host(dots, false, false, 3), ".....");
  // A string of only dots has no slash, so the path is "/".
  EXPECT_EQ(url_path(dots), "/");
}

}  // namespace
