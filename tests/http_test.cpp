// The HTTP request routine against real servers on 127.0.0.1.

#include "web/http.h"

#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/inet.h"
#include "tests/support/http_servers.h"

namespace {

using test_servers::http_reply;
using test_servers::RawServer;
using test_servers::Reply;
using web::Bytes;
using web::http_request;
using web::Text;

// The User-Agent sent when the caller's lines give none.
const Text default_agent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
const Text form_type = "Content-Type: application/x-www-form-urlencoded";
const Text storefront_type = "Content-Type: application/x-www-form-urlencoded; charset=UTF-8";

// A 200 reply whose Content-Length matches `body`.
Reply answer(const std::string& body) { return {http_reply("200 OK", "", body)}; }

// A cpp-httplib server on a port of its own, listening until the end of the test.
class Listening {
 public:
  // Binding before the thread starts makes port_ valid, and the address usable, as soon as the
  // constructor returns.
  explicit Listening(httplib::Server& server) : server_(server) {
    server_.set_tcp_nodelay(true);
    server_.set_keep_alive_timeout(1);  // the client's pool holds its connection open until the end
    port_ = server_.bind_to_any_port("127.0.0.1");
    // listen_after_bind serves until stop() in the destructor.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~Listening() {
    server_.stop();
    thread_.join();
  }
  Text url(const Text& path, const char* scheme = "http") const {
    return Text(scheme) + "://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  // Held by reference: the server must outlive this object, so tests declare it first.
  httplib::Server& server_;
  int port_ = 0;
  std::thread thread_;
};

// One request: method, caller's lines and body go in; the block written back to `headers`, the
// request the server read and the body bytes after the call are expected.
struct WireCase {
  const char* name;
  // 0 is GET, 1 POST, 2 HEAD; the cases show -1 and 3 sent as GET.
  int method;
  Text headers;
  Text body;
  // When given, a POST sends these bytes instead of `body`.
  std::optional<Bytes> body_bytes;
  Text block;  // written back into `headers`; "URL" stands for the address
  Text wire;   // the request as the server read it; "URL" and "HOST" stand for themselves
  // The cases show an empty value filled with the body a POST or HEAD sent, and a GET leaving it
  // as it was.
  std::optional<Bytes> body_bytes_after = std::nullopt;
};

Text filled(Text text, const Text& url, const Text& host) {
  for (const auto& [mark, value] : {std::pair<Text, Text>{"URL", url}, {"HOST", host}}) {
    for (std::size_t at = text.find(mark); at != Text::npos; at = text.find(mark, at + value.size())) {
      text.replace(at, mark.size(), value);
    }
  }
  return text;
}

TEST(HttpRequest, SendsTheCompletedHeaderBlockAndTheBody) {
  // The lines added when the caller gives none: Accept, the address itself as Referer,
  // Accept-Language and the form type.
  const Text defaults = "Accept: */*\r\nReferer: URL\r\nAccept-Language: zh-cn\r\n" + form_type;
  // Request line, Host and the default User-Agent precede the caller's block.
  const Text get_line = "GET /wire?q=1 HTTP/1.1\r\nHost: HOST\r\nUser-Agent: " + default_agent + "\r\n";
  const Text post_line = "POST /wire?q=1 HTTP/1.1\r\nHost: HOST\r\nUser-Agent: " + default_agent + "\r\n";
  const Text head_line = "HEAD /wire?q=1 HTTP/1.1\r\nHost: HOST\r\nUser-Agent: " + default_agent + "\r\n";
  // A caller's Content-Type line stands in for the form type; "Accept:" inside any line, in that
  // case only, drops the default Accept; a caller's Referer drops the default one; a block ending
  // in CR LF comes back with the extra break, while the wire has no empty line.
  const WireCase cases[] = {
      {"GET without lines", 0, "", "", std::nullopt, defaults, get_line + defaults + "\r\n\r\n"},
      {"GET sends no body", 0, "", "a=1", Bytes("zz"), defaults, get_line + defaults + "\r\n\r\n", Bytes("zz")},
      {"method -1 is GET", -1, "", "a=1", Bytes(), defaults, get_line + defaults + "\r\n\r\n", Bytes()},
      {"method 3 is GET", 3, "", "a=1", Bytes("zz"), defaults, get_line + defaults + "\r\n\r\n",
       Bytes("zz")},
      {"POST with the storefront's line", 1, storefront_type, "a=1&b=2", Bytes(),
       storefront_type + "\r\nAccept: */*\r\nReferer: URL\r\nAccept-Language: zh-cn",
       post_line + storefront_type + "\r\nAccept: */*\r\nReferer: URL\r\nAccept-Language: zh-cn\r\n" +
           "Content-Length: 7\r\n\r\na=1&b=2",
       Bytes("a=1&b=2")},
      {"POST of body bytes, not the body", 1, "", "ignored", Bytes("x\0y", 3), defaults,
       post_line + defaults + "\r\nContent-Length: 3\r\n\r\n" + Text("x\0y", 3), Bytes("x\0y", 3)},
      {"POST with nothing to send", 1, "", "", std::nullopt, defaults,
       post_line + defaults + "\r\nContent-Length: 0\r\n\r\n"},
      {"HEAD sends its body", 2, "", "h=1", Bytes(), defaults,
       head_line + defaults + "\r\nContent-Length: 3\r\n\r\nh=1", Bytes("h=1")},
      {"HEAD without a body", 2, "", "", Bytes(), defaults, head_line + defaults + "\r\n\r\n", Bytes()},
      {"lower-case accept does not count", 0, "accept: text/html", "", std::nullopt,
       "accept: text/html\r\nAccept: */*\r\nReferer: URL\r\nAccept-Language: zh-cn\r\n" + form_type,
       get_line + "accept: text/html\r\nAccept: */*\r\nReferer: URL\r\nAccept-Language: zh-cn\r\n" + form_type +
           "\r\n\r\n"},
      {"X-Accept counts as Accept", 0, "X-Accept: 1", "", std::nullopt,
       "X-Accept: 1\r\nReferer: URL\r\nAccept-Language: zh-cn\r\n" + form_type,
       get_line + "X-Accept: 1\r\nReferer: URL\r\nAccept-Language: zh-cn\r\n" + form_type + "\r\n\r\n"},
      {"caller's lines ending in CR LF", 0, "Referer: r\r\n", "", std::nullopt,
       "Referer: r\r\n\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n" + form_type,
       get_line + "Referer: r\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n" + form_type + "\r\n\r\n"},
  };
  // The HEAD reply announces 2 bytes but sends none; a HEAD must not wait for them.
  RawServer server([](const std::string& request) {
    if (request.starts_with("HEAD")) return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n"};
    return answer("ok");
  });
  const Text url = server.url("/wire?q=1");
  const Text host = "127.0.0.1:" + std::to_string(server.port());
  for (const WireCase& c : cases) {
    SCOPED_TRACE(c.name);
    Text headers = c.headers;
    std::optional<Bytes> body_bytes = c.body_bytes;
    // Counted before the call so each case is checked against its own request.
    const std::size_t before = server.requests().size();
    // Arguments in order: address, method, body, cookies, cookies out, header lines in and out,
    // headers out, a flag that leaves redirects unfollowed when true, body bytes, proxy list.
    EXPECT_EQ(http_request(url, c.method, c.body, nullptr, nullptr, &headers, nullptr, false,
                           body_bytes ? &*body_bytes : nullptr),
              c.method == 2 ? "" : "ok");
    // `headers` comes back as the completed block.
    EXPECT_EQ(headers, filled(c.block, url, host));
    ASSERT_EQ(server.requests().size(), before + 1);
    EXPECT_EQ(server.requests().back(), filled(c.wire, url, host));
    EXPECT_EQ(body_bytes, c.body_bytes_after);
  }
}

// The caller's cookies become the block's last line, after its own Cookie line and the defaults.
TEST(HttpRequest, SendsTheCallersCookiesAfterTheDefaults) {
  RawServer server([](const std::string&) { return answer("ok"); });
  const Text url = server.url("/held");
  Text cookies = "a=1; b=2";
  Text headers = "Cookie: z=9";
  http_request(url, 0, "", &cookies, nullptr, &headers);
  const Text block = "Cookie: z=9\r\nAccept: */*\r\nReferer: " + url + "\r\nAccept-Language: zh-cn\r\n" + form_type +
                     "\r\nCookie: a=1; b=2";
  EXPECT_EQ(headers, block);
  ASSERT_EQ(server.requests().size(), 1u);
  // The written-back block is exactly what went on the wire, right before the empty line.
  EXPECT_NE(server.requests()[0].find("\r\n" + block + "\r\n\r\n"), Text::npos);

  // An empty cookie string adds no Cookie line.
  Text empty_cookies;
  headers.clear();
  http_request(url, 0, "", &empty_cookies, nullptr, &headers);
  EXPECT_EQ(headers.find("Cookie"), Text::npos);
}

TEST(HttpRequest, ChoosesTheAgentName) {
  struct Case {
    const char* name;
    Text headers;
    Text agent_lines;  // every User-Agent line on the wire
  };
  // The agent comes from the caller's first line containing "User-Agent:", in any case; when that
  // line is not itself a User-Agent line, both go out.
  const Case cases[] = {
      {"default", "Accept: x", "User-Agent: " + default_agent + "\r\n"},
      {"the caller's line stands for the agent", "User-Agent: Foo/1.0\r\nAccept: x", "User-Agent: Foo/1.0\r\n"},
      {"the caller's only line", "User-Agent: Foo/1.0", "User-Agent: Foo/1.0\r\n"},
      {"lower-case line", "user-agent: Foo/1.0\r\nAccept: x", "user-agent: Foo/1.0\r\n"},
      {"agent from a line that only ends in User-Agent:", "X-User-Agent: Bar\r\nAccept: x",
       "User-Agent: Bar\r\nX-User-Agent: Bar\r\n"},
      // Nothing follows the line: the text after the first colon of the block, up to its line break.
      {"agent after the first colon", "Accept: x\r\nX-User-Agent: Bar", "User-Agent: x\r\nX-User-Agent: Bar\r\n"},
  };
  RawServer server([](const std::string&) { return answer("ok"); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Text headers = c.headers;
    http_request(server.url("/agent"), 0, "", nullptr, nullptr, &headers);
    Text agent_lines;
    // The third argument must make the match ignore case, as collecting the lower-case line
    // requires.
    for (const Text& line : platform::split_text(server.requests().back(), "\r\n")) {
      if (platform::contains_text(line, "User-Agent:", true)) agent_lines += line + "\r\n";
    }
    EXPECT_EQ(agent_lines, c.agent_lines);
  }
}

TEST(HttpRequest, ReturnsTheBodyAndTheRawHeaders) {
  Text body;
  // i % 251 gives every byte value below 251, zero among them, over 5000 bytes.
  for (int i = 0; i < 5000; ++i) body += static_cast<char>(i % 251);  // several chunks, zero bytes among them
  httplib::Server server;
  server.Get("/blob", [&](const httplib::Request&, httplib::Response& response) {
    response.set_header("X-Kind", "blob");
    response.set_content(body, "application/octet-stream");
  });
  server.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
    response.status = 404;
    response.set_content("no such page", "text/plain");
  });
  Listening listening(server);

  Text headers_out;
  EXPECT_EQ(http_request(listening.url("/blob"), 0, "", nullptr, nullptr, nullptr, &headers_out), body);
  // headers_out holds the status line and header lines, each ending in CR LF, without the empty
  // line after them.
  EXPECT_TRUE(headers_out.starts_with("HTTP/1.1 200 OK\r\n"));
  EXPECT_NE(headers_out.find("\r\nX-Kind: blob\r\n"), Text::npos);
  EXPECT_TRUE(headers_out.ends_with("\r\n"));
  EXPECT_FALSE(headers_out.ends_with("\r\n\r\n"));

  // A 404's body is still returned.
  EXPECT_EQ(http_request(listening.url("/missing")), "no such page");
}

TEST(HttpRequest, CollectsTheReplysCookies) {
  struct Case {
    const char* name;
    Text header_lines;
    Text cookies_out;
    Text headers_out_lines;
  };
  // Cookies come out as name=value pairs joined by "; ", attributes dropped, both spellings taken;
  // headers_out spells the header "Set-Cookie".
  const Case cases[] = {
      {"two spellings", "Set-Cookie: sid=abc; path=/jar\r\nset-cookie: lang=cn\r\n", "sid=abc; lang=cn",
       "Set-Cookie: sid=abc; path=/jar\r\nSet-Cookie: lang=cn\r\n"},
      {"none", "X-Other: 1\r\n", "", "X-Other: 1\r\n"},
      {"a line without Set-Cookie:", "Set-Cookie: a=1; path=/jar\r\nSet-Cookie2: x=y; v=1\r\nSet-Cookie: b=2\r\n",
       "a=1; ; b=2", "Set-Cookie2: x=y; v=1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server([&](const std::string&) { return Reply{http_reply("200 OK", c.header_lines, "")}; });
    // "stale" shows whether the call wrote cookies_out at all.
    Text cookies_out = "stale", headers_out;
    http_request(server.url("/jar/page"), 0, "", nullptr, &cookies_out, nullptr, &headers_out);
    EXPECT_EQ(cookies_out, c.cookies_out);
    EXPECT_NE(headers_out.find(c.headers_out_lines), Text::npos) << headers_out;
  }
}

TEST(HttpRequest, MergesTheReplysCookiesIntoTheCallersAndLeavesTheStoreAlone) {
  RawServer server([](const std::string& request) {
    if (request.starts_with("GET /held/remember")) return Reply{http_reply("200 OK", "Set-Cookie: kept=1\r\n", "")};
    if (request.starts_with("POST /held/page")) {
      return Reply{http_reply("200 OK", "Set-Cookie: b=3; path=/\r\nSet-Cookie: c=4\r\n", "")};
    }
    return answer("");
  });
  // Puts kept=1 for /held into the routine's own cookie store.
  http_request(server.url("/held/remember"));  // the store now holds kept=1 for /held

  Text cookies = "a=1; b=2", cookies_out;
  http_request(server.url("/held/page"), 1, "x=1", &cookies, &cookies_out);
  // The reply's cookies come first, b=3 replacing the caller's b=2, then the caller's cookies the
  // reply did not set.
  EXPECT_EQ(cookies, "b=3; c=4; a=1");
  EXPECT_EQ(cookies_out, "b=3;c=4");
  // When the caller passes cookies, the store's kept=1 is not sent.
  EXPECT_EQ(server.requests()[1].find("kept=1"), Text::npos);

  http_request(server.url("/held/later"));
  const Text later = server.requests()[2];
  // Without caller cookies the store sends kept=1, and it alone: neither b=3 nor c=4 entered the
  // store.
  EXPECT_NE(later.find("Cookie: kept=1\r\n"), Text::npos) << later;
}

// The store is shared: a cookie set by a reply goes with later requests on any thread.
TEST(HttpRequest, TheStoreCarriesTheLoginCookieToLaterRequestsOnAnyThread) {
  httplib::Server server;
  server.Post("/frontLogin.htm", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("Set-Cookie", "JSESSIONID=s1; Path=/");
    response.set_content("welcome", "text/html");
  });
  server.Get("/front/supply/addinfo.htm", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content(request.get_header_value("Cookie"), "text/plain");
  });
  Listening listening(server);

  // Before the login the store holds nothing for this host.
  EXPECT_EQ(http_request(listening.url("/front/supply/addinfo.htm")), "");
  EXPECT_EQ(http_request(listening.url("/frontLogin.htm"), 1, "user=u&pass=p"), "welcome");
  EXPECT_EQ(http_request(listening.url("/front/supply/addinfo.htm")), "JSESSIONID=s1");
  Bytes from_thread;
  std::thread([&] { from_thread = http_request(listening.url("/front/supply/addinfo.htm")); }).join();
  EXPECT_EQ(from_thread, "JSESSIONID=s1");
  Text no_store_cookies;
  // A cookie string, even an empty one, goes out in place of the store's cookies.
  EXPECT_EQ(http_request(listening.url("/front/supply/addinfo.htm"), 0, "", &no_store_cookies), "");
}

TEST(HttpRequest, ReusesTheConnectionToOneHost) {
  RawServer server([](const std::string&) { return answer("ok"); });
  for (int i = 0; i < 20; ++i) ASSERT_EQ(http_request(server.url("/again"), 1, "n=" + std::to_string(i)), "ok");
  // Twenty requests over one kept-alive connection.
  EXPECT_EQ(server.connections(), 1);
}

TEST(HttpRequest, ServesSeveralThreadsAtOnce) {
  httplib::Server server;
  server.Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content(request.body, "text/plain");
  });
  Listening listening(server);
  std::vector<std::thread> threads;
  // Counts replies that did not echo their own body; atomic as four threads add to it.
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        // Each body names its thread and index, so a reply meant for another request cannot match.
        const Text body = "thread=" + std::to_string(t) + "&i=" + std::to_string(i);
        if (http_request(listening.url("/echo"), 1, body) != body) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

TEST(HttpRequest, FollowsRedirectsUnlessTold) {
  httplib::Server server;
  server.Get("/from", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("/to");
    response.set_header("X-Hop", "1");
    response.set_content("moved", "text/plain");
  });
  server.Get("/to", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("arrived", "text/plain");
  });
  Listening listening(server);

  Text headers_out;
  // Followed: body and headers_out are the final reply's only.
  EXPECT_EQ(http_request(listening.url("/from"), 0, "", nullptr, nullptr, nullptr, &headers_out), "arrived");
  EXPECT_TRUE(headers_out.starts_with("HTTP/1.1 200 OK\r\n")) << headers_out;
  EXPECT_EQ(headers_out.find("X-Hop"), Text::npos);

  // With the flag set, the redirect reply itself comes back.
  EXPECT_EQ(http_request(listening.url("/from"), 0, "", nullptr, nullptr, nullptr, &headers_out, true), "moved");
  EXPECT_TRUE(headers_out.starts_with("HTTP/1.1 302 Found\r\n")) << headers_out;
  EXPECT_NE(headers_out.find("\r\nLocation: /to\r\n"), Text::npos);
  EXPECT_NE(headers_out.find("\r\nX-Hop: 1\r\n"), Text::npos);
}

TEST(HttpRequest, KeepsAHeaderBlockOfAnySize) {
  // A 6,000-byte header line before the Set-Cookie line.
  const Text filler(6000, 'f');
  RawServer server([&](const std::string&) {
    return Reply{http_reply("200 OK", "X-Filler: " + filler + "\r\nSet-Cookie: big=1; path=/big\r\n", "body")};
  });
  Text cookies_out, headers_out;
  EXPECT_EQ(http_request(server.url("/big/page"), 0, "", nullptr, &cookies_out, nullptr, &headers_out), "body");
  EXPECT_GT(headers_out.size(), 5000u);
  EXPECT_NE(headers_out.find("\r\nX-Filler: " + filler + "\r\n"), Text::npos);
  // The cookie after the long line is still collected.
  EXPECT_EQ(cookies_out, "big=1");
}

TEST(HttpRequest, HoldsTheAnnouncedLengthAgainstABodyOnlyWhenOneIsRead) {
  // Announces 300,000,000 bytes; the server closes after the header block.
  const Text block = "HTTP/1.1 200 OK\r\nContent-Length: 300000000\r\n";
  struct Case {
    const char* name;
    int method;
    Text body;
    Text headers_out;
  };
  // A HEAD reads no body, so the announced length is not held against it and headers_out keeps the
  // block; a GET is refused for it and gets nothing.
  const Case cases[] = {
      {"HEAD", 2, "", block},
      {"HEAD with a body, which stops after the headers", 2, "h=1", block},
      {"GET, refused for the length announced", 0, "", ""},
  };
  RawServer server([&](const std::string&) { return Reply{block + "\r\n", true}; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Text headers_out = "stale";
    EXPECT_EQ(http_request(server.url("/huge"), c.method, c.body, nullptr, nullptr, nullptr, &headers_out), "");
    EXPECT_EQ(headers_out, c.headers_out);
  }
}

TEST(HttpRequest, ReturnsWhatArrivedBeforeTheServerClosed) {
  // Announces 1000 bytes, sends 7 and closes.
  RawServer server([](const std::string&) {
    return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\npartial", true};
  });
  Text headers_out;
  // What arrived is returned and headers_out kept.
  EXPECT_EQ(http_request(server.url("/cut"), 0, "", nullptr, nullptr, nullptr, &headers_out), "partial");
  EXPECT_EQ(headers_out, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n");
}

TEST(HttpRequest, GivesUpOnAServerThatNeverAnswers) {
  // Set here rather than in a fixture and reset at the end; a failing EXPECT does not return, so
  // the reset still runs.
  platform::inet::Limits limits;
  limits.connect = std::chrono::milliseconds(2000);
  limits.stall_period = std::chrono::milliseconds(500);
  platform::inet::set_limits(limits);
  RawServer server([](const std::string&) { return Reply{"", false, true}; });
  Text headers_out = "stale", cookies_out = "stale";
  EXPECT_EQ(http_request(server.url("/silent"), 1, "x=1", nullptr, &cookies_out, nullptr, &headers_out), "");
  EXPECT_EQ(headers_out, "");
  EXPECT_EQ(cookies_out, "");
  // Sent once, not retried.
  EXPECT_EQ(server.requests().size(), 1u);
  platform::inet::set_limits({});
}

TEST(HttpRequest, FailsQuietly) {
  struct Case {
    const char* name;
    Text url;
  };
  // Accepts and closes without sending a byte.
  RawServer closed_at_once([](const std::string&) { return Reply{"", true}; });
  int unused_port = 0;
  {
    // Gone at the end of this block, so its port is left with no server.
    RawServer gone([](const std::string&) { return answer(""); });
    unused_port = gone.port();
  }
  const Case cases[] = {
      {"an address without a host", "/front/x.htm"},
      {"nobody listening", "http://127.0.0.1:" + std::to_string(unused_port) + "/x"},
      {"closed without a reply", closed_at_once.url("/x")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Text headers_out = "stale";
    EXPECT_EQ(http_request(c.url, 0, "", nullptr, nullptr, nullptr, &headers_out), "");
    // Without a host the call ends before touching headers_out; the other failures clear it.
    EXPECT_EQ(headers_out, c.url.starts_with("/") ? "stale" : "");
  }
  Text headers = "Accept: x";
  Bytes body_bytes;
  http_request("/front/x.htm", 1, "a=1", nullptr, nullptr, &headers, nullptr, false, &body_bytes);
  EXPECT_EQ(headers, "Accept: x");  // nothing written back when the connection cannot be opened
  // body_bytes is not filled either.
  EXPECT_EQ(body_bytes, "");
}

TEST(HttpRequest, GoesThroughTheProxyTheListNames) {
  // Any CONNECT is refused; a plain request gets a reply.
  RawServer proxy([](const std::string& request) {
    if (request.starts_with("CONNECT ")) return Reply{"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"};
    return answer("from the proxy");
  });
  const Text proxy_address = "127.0.0.1:" + std::to_string(proxy.port());

  // The proxy answers in place of port 9.
  EXPECT_EQ(http_request("http://127.0.0.1:9/target?x=1", 0, "", nullptr, nullptr, nullptr, nullptr, false, nullptr,
                         proxy_address),
            "from the proxy");
  ASSERT_EQ(proxy.requests().size(), 1u);
  // To a proxy the request line carries the whole address, and Host names the target.
  EXPECT_TRUE(proxy.requests()[0].starts_with("GET http://127.0.0.1:9/target?x=1 HTTP/1.1\r\nHost: 127.0.0.1:9\r\n"))
      << proxy.requests()[0];

  // An HTTPS address takes the list as it stands: the proxy is asked for a tunnel.
  EXPECT_EQ(http_request("https://127.0.0.1:9/target", 0, "", nullptr, nullptr, nullptr, nullptr, false, nullptr,
                         proxy_address),
            "");
  ASSERT_EQ(proxy.requests().size(), 2u);
  EXPECT_TRUE(proxy.requests()[1].starts_with("CONNECT 127.0.0.1:9 HTTP/1.1\r\n")) << proxy.requests()[1];
}

TEST(HttpRequest, PutsThePathOnTheRequestLineAsGiven) {
  struct Case {
    const char* name;
    Text path;    // after the host
    Text target;  // on the request line
  };
  // Bytes from 0x80 up, existing % escapes and a fragment pass as written; space, tab, DEL and
  // control bytes, CR and LF included, become %XX, so a CR LF cannot start a header line.
  const Case cases[] = {
      {"GBK bytes", "/a/\xB3\xE4?q=\xD6\xB5", "/a/\xB3\xE4?q=\xD6\xB5"},
      {"fragment", "/a.htm?x=1#part", "/a.htm?x=1#part"},
      {"escapes stay as written", "/a%2fb?q=%e4%B8", "/a%2fb?q=%e4%B8"},
      {"space", "/a b?q=c d", "/a%20b?q=c%20d"},
      {"tab, DEL and a control byte", "/a\tb\x7F\x01", "/a%09b%7F%01"},
      {"CR LF cannot add a line", "/a\r\nX-Evil: 1", "/a%0D%0AX-Evil:%201"},
  };
  RawServer server([](const std::string&) { return answer("ok"); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Text url = "http://127.0.0.1:" + std::to_string(server.port()) + c.path;
    EXPECT_EQ(http_request(url), "ok");
    EXPECT_TRUE(server.requests().back().starts_with("GET " + c.target + " HTTP/1.1\r\n")) << server.requests().back();
  }
  // Through a proxy the line carries the whole address, its path as given.
  EXPECT_EQ(http_request("http://127.0.0.1:9/a/\xB3\xE4 x#f", 0, "", nullptr, nullptr, nullptr, nullptr, false, nullptr,
                         "127.0.0.1:" + std::to_string(server.port())),
            "ok");
  EXPECT_TRUE(server.requests().back().starts_with("GET http://127.0.0.1:9/a/\xB3\xE4%20x#f HTTP/1.1\r\n"))
      << server.requests().back();
}

TEST(HttpRequest, SendsEveryCallerLineThatHasAColon) {
  RawServer server([](const std::string&) { return answer("ok"); });
  // Lines go out with trailing spaces dropped; lines without a colon are left out.
  const Text lines = "X-Blank: \r\nX-Bare:\r\nNo colon\r\nX-Semi;\r\nX-Kept: 1";
  Text headers = lines;
  EXPECT_EQ(http_request(server.url("/lines"), 0, "", nullptr, nullptr, &headers), "ok");
  const Text request = server.requests().back();
  EXPECT_NE(request.find("\r\nX-Blank:\r\nX-Bare:\r\nX-Kept: 1\r\n"), Text::npos) << request;
  EXPECT_EQ(request.find("No colon"), Text::npos);
  EXPECT_EQ(request.find("X-Semi"), Text::npos);
  EXPECT_TRUE(headers.starts_with(lines + "\r\nAccept: */*")) << headers;  // written back as given
}

TEST(HttpRequest, HeadersOutIsTheFinalReplysHeaderBlockOnly) {
  struct Case {
    const char* name;
    Reply reply;      // from the server, or from the proxy asked for a tunnel
    bool https;       // through the proxy
    Text headers_out;
    Text cookies_out;
  };
  // Trailer lines after a chunked body are no part of headers_out and their cookie is not
  // collected; a proxy's reply to CONNECT, refused or not, shows in neither output.
  const Case cases[] = {
      {"trailers after a chunked body",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-T\r\n\r\n"
        "4\r\nbody\r\n0\r\nX-T: 1\r\nSet-Cookie: t=1\r\n\r\n"},
       false, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-T\r\n", ""},
      {"a tunnel refused", {"HTTP/1.1 403 Forbidden\r\nSet-Cookie: proxy=1\r\nContent-Length: 0\r\n\r\n"}, true, "",
       ""},
      {"a tunnel that closes at once", {"HTTP/1.1 200 Connection established\r\nSet-Cookie: proxy=1\r\n\r\n", true},
       true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server([&c](const std::string&) { return c.reply; });
    Text headers_out = "stale", cookies_out = "stale";
    // In the tunnel cases the HTTPS address goes through `server` as proxy, so port 9 is never
    // reached.
    const Text url = c.https ? "https://127.0.0.1:9/t" : server.url("/t");
    const Text proxy = c.https ? "127.0.0.1:" + std::to_string(server.port()) : "";
    http_request(url, 0, "", nullptr, &cookies_out, nullptr, &headers_out, false, nullptr, proxy);
    EXPECT_EQ(headers_out, c.headers_out);
    EXPECT_EQ(cookies_out, c.cookies_out);
  }
}

TEST(HttpRequest, ARedirectNeverCarriesTheBodyToAnotherOrigin) {
  RawServer other([](const std::string&) { return answer("elsewhere"); });
  struct Case {
    const char* name;
    int method;
    Text status;
    bool to_other;  // the Location names the other server
    Text result;
    Text other_request;  // the start of what the other server read; empty: nothing
  };
  // Cross-origin 307 and 308 after a POST are not followed and the redirect's body comes back;
  // same origin, the POST and body follow; a 302 after a POST or a 307 after a GET goes elsewhere
  // as a GET.
  const Case cases[] = {
      {"307 after a POST stays", 1, "307 Temporary Redirect", true, "moved", ""},
      {"308 after a POST stays", 1, "308 Permanent Redirect", true, "moved", ""},
      {"307 after a POST to the same origin is followed", 1, "307 Temporary Redirect", false, "arrived", ""},
      {"302 after a POST is followed without the body", 1, "302 Found", true, "elsewhere", "GET /to HTTP/1.1\r\n"},
      {"307 after a GET is followed", 0, "307 Temporary Redirect", true, "elsewhere", "GET /to HTTP/1.1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t other_before = other.requests().size();
    RawServer origin([&](const std::string& request) {
      if (request.find(" /to ") != std::string::npos) return answer("arrived");
      const Text location = c.to_other ? other.url("/to") : "/to";
      return Reply{http_reply(c.status, "Location: " + location + "\r\n", "moved")};
    });
    // The caller's Cookie line, which must not reach another origin.
    Text headers = "Cookie: held=1", headers_out;
    EXPECT_EQ(http_request(origin.url("/frontLogin.htm"), c.method, "userName=u&password=p", nullptr, nullptr, &headers,
                           &headers_out),
              c.result);
    const std::vector<std::string> seen = other.requests();
    if (c.other_request.empty()) {
      EXPECT_EQ(seen.size(), other_before);
    } else {
      ASSERT_EQ(seen.size(), other_before + 1);
      const Text& request = seen.back();
      EXPECT_TRUE(request.starts_with(c.other_request)) << request;
      EXPECT_EQ(request.find("password"), Text::npos) << request;
      EXPECT_EQ(request.find("Referer:"), Text::npos) << request;
      // What reaches the other origin carries no body, Referer or caller cookie.
      EXPECT_EQ(request.find("held=1"), Text::npos) << request;
    }
    if (c.result == "moved") {
      EXPECT_TRUE(headers_out.starts_with("HTTP/1.1 " + c.status + "\r\n")) << headers_out;
    }
    if (c.result == "arrived") {
      // The same-origin 307 repeats the POST with its body.
      ASSERT_EQ(origin.requests().size(), 2u);
      EXPECT_TRUE(origin.requests()[1].starts_with("POST /to HTTP/1.1\r\n"));
      EXPECT_TRUE(origin.requests()[1].ends_with("\r\n\r\nuserName=u&password=p"));
    }
  }
}

// The internet layer alone: an entry for the address's scheme goes before one for every scheme,
// and an entry for another scheme does not apply.
TEST(InternetLayer, PicksTheProxyEntryForTheScheme) {
  namespace inet = platform::inet;
  RawServer proxy([](const std::string&) { return answer("proxy"); });
  RawServer other([](const std::string&) { return answer("other"); });
  RawServer direct([](const std::string&) { return answer("direct"); });
  const Text p = "127.0.0.1:" + std::to_string(proxy.port());
  const Text o = "127.0.0.1:" + std::to_string(other.port());
  // "https=P" does not apply to an http address; "http=P" wins over a bare entry; "HTTP=" matches
  // too.
  const std::pair<Text, Text> cases[] = {
      {"", "direct"},
      {"https=" + p, "direct"},
      {"http=" + p, "proxy"},
      {o + " http=" + p, "proxy"},
      {"https=" + p + ";;http://" + o, "other"},
      {"HTTP=" + p, "proxy"},
  };
  for (const auto& [list, via] : cases) {
    SCOPED_TRACE(list);
    inet::Internet internet = inet::open_internet("agent", list);
    // Connects to `direct`'s port; a chosen proxy receives the request instead.
    inet::Connection connection = inet::connect(internet, "127.0.0.1", direct.port());
    inet::Request request = inet::open_request(connection, "GET", "/", inet::flag_reload);
    ASSERT_TRUE(request);
    EXPECT_EQ(inet::send_request(request, "Accept: */*"), inet::Result::ok);
    char buffer[16];
    EXPECT_EQ(Text(buffer, inet::read_file(request, buffer, sizeof buffer)), via);
    // A second read gives 0: the body has ended.
    EXPECT_EQ(inet::read_file(request, buffer, sizeof buffer), 0u);
  }
}

// The internet layer alone: a body of many deliveries comes out whole through reads of any size,
// and the layer counts what is left to read.
TEST(InternetLayer, GivesTheBodyThroughReadsOfAnySize) {
  namespace inet = platform::inet;
  Text body;
  for (int i = 0; i < 300'000; ++i) body += static_cast<char>(i % 251);
  RawServer server([&](const std::string&) { return answer(body); });
  inet::Internet internet = inet::open_internet("agent");
  inet::Connection connection = inet::connect(internet, "127.0.0.1", server.port());
  inet::Request request = inet::open_request(connection, "GET", "/", inet::flag_reload);
  ASSERT_TRUE(request);
  // Nothing is counted before the request is sent.
  EXPECT_EQ(inet::unread_body_size(request), 0u) << "before the reply";
  ASSERT_EQ(inet::send_request(request, "Accept: */*"), inet::Result::ok);
  Text read;
  std::vector<char> buffer(40'000);
  // Read sizes cycle from a single byte to the whole buffer.
  const std::size_t sizes[] = {1, 7, 1024, 16'384, 40'000, 3};
  for (std::size_t i = 0;; ++i) {
    // Before each read the unread count equals the body size less what was read.
    EXPECT_EQ(inet::unread_body_size(request), body.size() - read.size());
    const std::size_t count = inet::read_file(request, buffer.data(), sizes[i % std::size(sizes)]);
    if (count == 0) break;
    read.append(buffer.data(), count);
  }
  EXPECT_TRUE(read == body);
  EXPECT_EQ(inet::unread_body_size(request), 0u);
  EXPECT_EQ(inet::read_file(request, buffer.data(), buffer.size()), 0u);
}

// One authority for the whole suite, its CA file in the temp folder named with the process id.
class Https : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Pointers, because the objects come into being only in SetUpTestSuite and are deleted in
    // TearDownTestSuite.
    ca_file_ = new Text(std::filesystem::temp_directory_path() / ("quorvel-test-ca-" + std::to_string(getpid()) + ".pem"));
    authority_ = new test_servers::TestAuthority(*ca_file_);
  }
  static void TearDownTestSuite() {
    std::filesystem::remove(*ca_file_);
    delete authority_;
    delete ca_file_;
  }
  static Text* ca_file_;
  static test_servers::TestAuthority* authority_;
};
Text* Https::ca_file_ = nullptr;
test_servers::TestAuthority* Https::authority_ = nullptr;

TEST_F(Https, VerifiesTheServerAgainstTheTrustedAuthority) {
  httplib::SSLServer server(authority_->server_certificate.get(), authority_->server_key.get());
  server.Post("/secure", [](const httplib::Request& request, httplib::Response& response) {
    response.set_header("Set-Cookie", "tls=1; Path=/");
    response.set_content("secret " + request.body, "text/plain");
  });
  Listening listening(server);

  unsetenv("SSL_CERT_FILE");
  unsetenv("CURL_CA_BUNDLE");
  // With neither variable set the test CA is not trusted and the request fails.
  EXPECT_EQ(http_request(listening.url("/secure", "https"), 1, "a=1"), "");

  setenv("CURL_CA_BUNDLE", ca_file_->c_str(), 1);
  Text cookies_out;
  EXPECT_EQ(http_request(listening.url("/secure", "https"), 1, "a=1", nullptr, &cookies_out), "secret a=1");
  EXPECT_EQ(cookies_out, "tls=1");
  // The scheme matches in any case.
  EXPECT_EQ(http_request(listening.url("/secure", "HTTPS"), 1, "b=2"), "secret b=2");

  unsetenv("CURL_CA_BUNDLE");
  setenv("SSL_CERT_FILE", ca_file_->c_str(), 1);
  // SSL_CERT_FILE alone works as well.
  EXPECT_EQ(http_request(listening.url("/secure", "https"), 1, "c=3"), "secret c=3");
  unsetenv("SSL_CERT_FILE");
}

TEST_F(Https, ThroughATunnelHeadersOutIsTheServersReply) {
  // Answers CONNECT with this reply and a cookie, then tunnels.
  test_servers::TunnelProxy proxy("HTTP/1.1 200 Connection established\r\nSet-Cookie: proxy=1\r\n\r\n");
  httplib::SSLServer server(authority_->server_certificate.get(), authority_->server_key.get());
  server.Get("/page", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("Set-Cookie", "server=1");
    response.set_content("through", "text/plain");
  });
  Listening listening(server);
  setenv("CURL_CA_BUNDLE", ca_file_->c_str(), 1);
  Text headers_out, cookies_out;
  EXPECT_EQ(http_request(listening.url("/page", "https"), 0, "", nullptr, &cookies_out, nullptr, &headers_out, false,
                         nullptr, "127.0.0.1:" + std::to_string(proxy.port())),
            "through");
  unsetenv("CURL_CA_BUNDLE");
  EXPECT_EQ(proxy.tunnels(), 1);
  // headers_out and cookies_out are the TLS server's, not the proxy's.
  EXPECT_TRUE(headers_out.starts_with("HTTP/1.1 200 OK\r\n")) << headers_out;
  EXPECT_EQ(cookies_out, "server=1");
}

TEST_F(Https, NeverFollowsARedirectToPlainHttp) {
  RawServer plain([](const std::string&) { return answer("in the clear"); });
  httplib::SSLServer server(authority_->server_certificate.get(), authority_->server_key.get());
  server.Post("/frontLogin.htm", [&](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(plain.url("/frontLogin.htm"), 307);
  });
  server.Get("/page", [&](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(plain.url("/page"), 302);
  });
  Listening listening(server);
  setenv("CURL_CA_BUNDLE", ca_file_->c_str(), 1);
  // HTTPS to plain HTTP is refused for a 307 POST and a 302 GET alike.
  EXPECT_EQ(http_request(listening.url("/frontLogin.htm", "https"), 1, "userName=u&password=p"), "");
  EXPECT_EQ(http_request(listening.url("/page", "https")), "");
  unsetenv("CURL_CA_BUNDLE");
  EXPECT_TRUE(plain.requests().empty());
}

// What a server read, as "<server> <verb> <target>|<body>|<Cookie line's value>".
Text seen(const Text& server, const Text& verb, const Text& target, const Text& body, const Text& cookie) {
  return server + " " + verb + " " + target + "|" + body + "|" + cookie;
}

// Text between the first and second space: "GET /to HTTP/1.1" gives "/to".
Text target_of(const std::string& request) {
  const std::size_t start = request.find(' ') + 1;
  return request.substr(start, request.find(' ', start) - start);
}

Text seen_raw(const Text& server, const std::string& request) {
  const std::size_t block_end = request.find("\r\n\r\n");
  const std::size_t cookie = request.find("\r\nCookie: ");
  // 10 is the length of "\r\nCookie: "; the value runs to its line's end, and only a Cookie line
  // inside the header block counts.
  return seen(server, request.substr(0, request.find(' ')), target_of(request), request.substr(block_end + 4),
              cookie < block_end ? request.substr(cookie + 10, request.find("\r\n", cookie + 2) - cookie - 10) : "");
}

TEST_F(Https, FollowsEachRedirectByItsRules) {
  struct Case {
    const char* name;
    bool from_https;  // the redirect comes from the TLS server, else from the plain one
    int method;
    Text status;
    // "PLAIN", "OTHER" and "TLS" stand for the servers' addresses, "LOCALHOST_TLS" for the TLS
    // server's under another host name
    Text location;
    Text result;    // what the final server read, or the redirect reply's body "moved", or nothing
  };
  const Case cases[] = {
      {"303 turns a POST into a GET", false, 1, "303 See Other", "/to", seen("plain", "GET", "/to", "", "held=1")},
      {"307 keeps the POST and its body", false, 1, "307 Temporary Redirect", "/to",
       seen("plain", "POST", "/to", "a=1", "held=1")},
      {"300 keeps the POST and its body", false, 1, "300 Multiple Choices", "/to",
       seen("plain", "POST", "/to", "a=1", "held=1")},
      {"302 to another port: a GET without the origin's lines", false, 0, "302 Found", "OTHER/to",
       seen("other", "GET", "/to", "", "")},
      {"307 does not carry the body to another port", false, 1, "307 Temporary Redirect", "OTHER/to", "moved"},
      {"300 does not carry the body to another port", false, 1, "300 Multiple Choices", "OTHER/to", "moved"},
      {"a relative Location with a space", false, 0, "302 Found", "/a b?q=c d",
       seen("plain", "GET", "/a%20b?q=c%20d", "", "held=1")},
      {"an absolute Location with a space", false, 0, "302 Found", "PLAIN/a b?q=c d",
       seen("plain", "GET", "/a%20b?q=c%20d", "", "held=1")},
      {"an absolute Location with a tab and DEL", false, 0, "302 Found", "PLAIN/a\tb\x7F",
       seen("plain", "GET", "/a%09b%7F", "", "held=1")},
      {"307 from HTTP to HTTPS on the same host keeps the POST", false, 1, "307 Temporary Redirect", "TLS/to",
       seen("tls", "POST", "/to", "a=1", "")},
      {"308 from HTTP to HTTPS on the same host keeps the POST", false, 1, "308 Permanent Redirect", "TLS/to",
       seen("tls", "POST", "/to", "a=1", "")},
      {"307 from HTTP to HTTPS on another host does not carry the body", false, 1, "307 Temporary Redirect",
       "LOCALHOST_TLS/to", "moved"},
      {"HTTPS to HTTP is refused", true, 0, "302 Found", "PLAIN/to", ""},
      {"HTTPS to HTTP is refused for a body too", true, 1, "307 Temporary Redirect", "PLAIN/to", ""},
  };
  // Filled once every server listens, the addresses being known only then; the lambdas read it by
  // reference.
  std::vector<std::pair<Text, Text>> marks;  // filled once every server listens
  // "/from/<i>" names case i, so each handler serves every case.
  const auto redirect = [&](const Text& target) -> const Case* {
    if (!target.starts_with("/from/")) return nullptr;
    return &cases[std::stoul(target.substr(6))];
  };
  // A mark at the start of a Location becomes that server's address; other text stays.
  const auto location = [&](Text text) {
    for (const auto& [mark, address] : marks) {
      if (text.starts_with(mark)) return address + text.substr(mark.size());
    }
    return text;
  };
  RawServer plain([&](const std::string& request) {
    if (const Case* c = redirect(target_of(request))) {
      return Reply{http_reply(c->status, "Location: " + location(c->location) + "\r\n", "moved")};
    }
    return answer(seen_raw("plain", request));
  });
  RawServer other([](const std::string& request) { return answer(seen_raw("other", request)); });
  httplib::SSLServer tls(authority_->server_certificate.get(), authority_->server_key.get());
  const auto tls_answer = [&](const httplib::Request& request, httplib::Response& response) {
    if (const Case* c = redirect(request.target)) {
      // stoi reads the leading number: "303 See Other" gives 303.
      response.status = std::stoi(c->status);
      response.set_header("Location", location(c->location));
      response.set_content("moved", "text/plain");
      return;
    }
    response.set_content(seen("tls", request.method, request.target, request.body, request.get_header_value("Cookie")),
                         "text/plain");
  };
  tls.Get(".*", tls_answer);
  tls.Post(".*", tls_answer);
  Listening listening(tls);
  const Text tls_address = listening.url("", "https");
  marks = {{"PLAIN", plain.url("")},
           {"OTHER", other.url("")},
           {"LOCALHOST_TLS", "https://localhost" + tls_address.substr(tls_address.rfind(':'))},
           {"TLS", tls_address}};
  setenv("CURL_CA_BUNDLE", ca_file_->c_str(), 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const Text from = "/from/" + std::to_string(i);
    // Passed each time so the test sees where held=1 is carried.
    Text cookies = "held=1";
    EXPECT_EQ(http_request(c.from_https ? listening.url(from, "https") : plain.url(from), c.method, "a=1", &cookies),
              c.result);
  }
  unsetenv("CURL_CA_BUNDLE");
  // Of all cases, only the 302 GET reaches `other`.
  EXPECT_EQ(other.requests().size(), 1u);
}

// A plain-HTTP address gets the list "http=P": P serves plain-HTTP hops only, and an HTTPS hop
// goes directly.
TEST_F(Https, ChoosesTheProxyAgainForEachRedirect) {
  httplib::SSLServer server(authority_->server_certificate.get(), authority_->server_key.get());
  server.Get("/page", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("secure", "text/plain");
  });
  Listening listening(server);
  RawServer proxy([&](const std::string& request) {
    // The proxy answers the two plain hops; anything else, a CONNECT included, gets 403.
    if (request.starts_with("GET http://127.0.0.1:9/start ")) {
      return Reply{http_reply("302 Found", "Location: http://127.0.0.1:9/next\r\n", "")};
    }
    if (request.starts_with("GET http://127.0.0.1:9/next ")) {
      // The third hop is HTTPS, which the list "http=P" does not cover, so it goes directly.
      return Reply{http_reply("302 Found", "Location: " + listening.url("/page", "https") + "\r\n", "")};
    }
    return Reply{"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"};
  });
  setenv("CURL_CA_BUNDLE", ca_file_->c_str(), 1);
  EXPECT_EQ(http_request("http://127.0.0.1:9/start", 0, "", nullptr, nullptr, nullptr, nullptr, false, nullptr,
                         "127.0.0.1:" + std::to_string(proxy.port())),
            "secure");
  unsetenv("CURL_CA_BUNDLE");
  const std::vector<std::string> requests = proxy.requests();
  // Two requests: the plain hops only.
  ASSERT_EQ(requests.size(), 2u) << (requests.empty() ? "" : requests.back());
  EXPECT_TRUE(requests[1].starts_with("GET http://127.0.0.1:9/next HTTP/1.1\r\n")) << requests[1];
}

TEST(HeaderValue, IsTheTrimmedTextAfterTheFirstColon) {
  // The value keeps later colons and line breaks and loses trailing spaces; no colon gives
  // nothing.
  const std::pair<Text, Text> cases[] = {
      {"User-Agent: Foo/1.0", "Foo/1.0"},
      {"Accept: x\r\nUser-Agent: Foo/1.0", "x\r\nUser-Agent: Foo/1.0"},
      {"no colon", ""},
      {"Name:   ", ""},
      {"A: b:c ", "b:c"},
  };
  for (const auto& [line, value] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(web::header_value(line), value);
  }
}

}  // namespace
