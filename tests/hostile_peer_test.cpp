// Peers that stall, dribble or never stop: every request ends as a failure within the internet
// layer's bounds (shortened here through its settings), and a request in flight can be ended
// from another thread.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/inet.h"
#include "tests/support/http_servers.h"
#include "web/http.h"

namespace {

namespace inet = platform::inet;
using namespace std::chrono_literals;
using test_servers::NeverAccepting;
using test_servers::RawServer;
using test_servers::Reply;
using web::Bytes;
using web::http_request;
using web::Text;

// 1 MiB: the reply cap every test here runs under.
constexpr std::int64_t small_cap = 1 << 20;

// Short bounds for the test's peers; the defaults again afterwards.
class Bounded : public testing::Test {
 protected:
  // Bounds short enough for each hostile peer to fail within seconds; fields not set here keep
  // their defaults.
  void SetUp() override {
    inet::Limits limits;
    limits.stall_period = 500ms;
    limits.total = 3s;
    limits.reply_bytes = small_cap;
    inet::set_limits(limits);
  }
  // Default limits again, so later tests in the process do not inherit these.
  void TearDown() override { inet::set_limits({}); }
};

using Bounds = Bounded;

// Stalls and whole requests allowed far beyond any test; the other limits kept.
void without_time_limits() {
  // Starts from the current limits so the byte cap set in SetUp stays.
  inet::Limits limits = inet::current_limits();
  limits.stall_period = 1h;
  limits.total = 1h;
  inet::set_limits(limits);
}

TEST_F(Bounds, EveryHostilePeerEndsAsAFailure) {
  const std::string chunk(64 * 1024, 'x');
  struct Case {
    const char* name;
    Reply reply;
  };
  // 1000 bytes 10 ms apart take 10 s, past the 3 s total although no gap reaches the 500 ms stall;
  // 1000 chunks of 64 KiB pass the 1 MiB cap.
  const Case cases[] = {
      {"silent", Reply("", false, true)},
      {"a body byte every 10 ms", Reply::trickle("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", "x", 1000, 10ms)},
      {"a header line every 10 ms", Reply::trickle("HTTP/1.1 200 OK\r\n", "X-Slow: 1\r\n", 1000, 10ms)},
      {"a steady trickle past the whole time allowed",
       Reply::trickle("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", std::string(512, 'x'), 2000, 10ms)},
      {"a body longer than the cap, announced",
       Reply::trickle("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n", chunk, 1000)},
      {"a body without an end", Reply::trickle("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", chunk, 1000)},
      {"chunks without an end",
       Reply::trickle("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "10000\r\n" + chunk + "\r\n", 1000)},
      {"header lines without an end", Reply::trickle("HTTP/1.1 200 OK\r\n", "X-Filler: " + chunk + "\r\n", 1000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server([&c](const std::string&) { return c.reply; });
    // Preset so the check sees that a failure clears it.
    Text headers_out = "stale";
    // The seventh argument receives the reply's header block.
    EXPECT_EQ(http_request(server.url("/hostile"), 0, "", nullptr, nullptr, nullptr, &headers_out), "");
    EXPECT_TRUE(headers_out.empty()) << headers_out.substr(0, 100);
  }
}

// Only the 300 ms connect bound can end this request.
TEST_F(Bounds, APeerThatNeverAcceptsFailsAfterTheConnectBound) {
  without_time_limits();
  inet::Limits limits = inet::current_limits();
  limits.connect = 300ms;
  inet::set_limits(limits);
  NeverAccepting peer;
  EXPECT_EQ(http_request(peer.url()), "");
}

TEST_F(Bounds, ABodyOfTheCapArrivesWholeAndOneByteMoreFails) {
  without_time_limits();
  // Exactly the cap arrives whole and one byte more gives nothing, whether the length is announced
  // or the connection closes after the body.
  for (const std::int64_t size : {small_cap, small_cap + 1}) {
    SCOPED_TRACE(size);
    const std::string body(static_cast<std::size_t>(size), 'b');
    for (const bool announced : {true, false}) {
      SCOPED_TRACE(announced ? "announced" : "ended by closing");
      const Reply reply = announced ? Reply{test_servers::http_reply("200 OK", "", body)}
                                    : Reply{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body, true};
      RawServer server([&reply](const std::string&) { return reply; });
      EXPECT_EQ(http_request(server.url("/cap")).size(), size == small_cap ? body.size() : 0u);
    }
  }
}

// Only cancellation can end these requests.
using Cancellation = Bounded;

TEST_F(Cancellation, EndsTheRequestsOfTheThreadThatWatches) {
  without_time_limits();
  RawServer silent([](const std::string&) { return Reply("", false, true); });
  RawServer answering([](const std::string&) { return Reply{test_servers::http_reply("200 OK", "", "ok")}; });
  std::atomic<bool> cancelled{false};
  std::atomic<int> ended{0};
  Bytes other_thread;
  std::thread watching([&] {
    // Only requests on the thread holding `cancel` end once the check returns true.
    const inet::CancelWhen cancel([&cancelled] { return cancelled.load(); });
    EXPECT_EQ(http_request(silent.url("/hung"), 1, "a=1"), "");
    ++ended;
    // Once cancelled, a further request on this thread returns nothing and reaches no server.
    EXPECT_EQ(http_request(answering.url("/after")), "") << "a cancelled thread sends nothing more";
  });
  while (silent.requests().empty()) std::this_thread::sleep_for(1ms);
  // The main thread holds no CancelWhen, so its request goes through.
  EXPECT_EQ(http_request(answering.url("/meanwhile")), "ok") << "other threads go on";
  cancelled = true;
  watching.join();
  EXPECT_EQ(ended, 1);
  // Only the main thread's request reached the answering server.
  EXPECT_EQ(answering.requests().size(), 1u);
  EXPECT_EQ(http_request(answering.url("/later")), "ok");
}

TEST_F(Cancellation, EndsARequestStillConnecting) {
  without_time_limits();
  NeverAccepting peer;
  std::atomic<bool> cancelled{false};
  std::thread watching([&] {
    const inet::CancelWhen cancel([&cancelled] { return cancelled.load(); });
    EXPECT_EQ(http_request(peer.url()), "");
  });
  std::this_thread::sleep_for(100ms);  // lets the request start; the outcome is the same either way
  cancelled = true;
  watching.join();
}

TEST_F(Cancellation, StoppingEndsEveryRequestInFlightUntilResumed) {
  without_time_limits();
  RawServer silent([](const std::string&) { return Reply("", false, true); });
  RawServer answering([](const std::string&) { return Reply{test_servers::http_reply("200 OK", "", "ok")}; });
  std::thread threads[2];
  for (std::thread& thread : threads)
    thread = std::thread([&] { EXPECT_EQ(http_request(silent.url("/hung")), ""); });
  while (silent.requests().size() < 2) std::this_thread::sleep_for(1ms);
  {
    // While `stopped` lives, requests in flight on any thread end and new ones fail without
    // reaching a server.
    const inet::RequestsStopped stopped;
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(http_request(answering.url("/while-stopped")), "");
  }
  // The request made while stopped never reached the server.
  EXPECT_TRUE(answering.requests().empty());
  EXPECT_EQ(http_request(answering.url("/resumed")), "ok");
}

}  // namespace
