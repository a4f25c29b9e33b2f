// http_request: 1,000 sequential POSTs to a loopback server that reads and drops each body,
// beside a bare libcurl loop with one reused handle and the raw-socket floor (the same requests
// built beforehand, written on one kept-alive connection).

#include <memory>
#include <string>
#include <vector>

#include "bench/support/curl_loop.h"
#include "bench/support/loopback_server.h"
#include "bench/support/raw_http.h"
#include "bench/support/reply_tally.h"
#include "bench/support/rounds.h"
#include "web/http.h"

namespace {

// Runs three variants of one figure against one loopback server, which answers each post to the
// path with the fixed XML reply. All three variants feed their replies into one shared tally, and
// that tally is their common check. Only the raw-socket variant has a setup step, which opens its
// connection before its loop runs. main registers the figure with a time entry of 1.2 tied to the
// libcurl variant.
constexpr int posts = 1000;
const std::string path = "/post";
const std::string post_body = "customerid=10001&sign=0123456789abcdef0123456789abcdef";
const std::string reply = "<result><code>0000</code></result>";

std::vector<bench::Variant> posts_variants() {
  // The server stays alive because the raw-socket setup lambda captures this shared pointer. The
  // other variants capture only the url.
  auto server = std::make_shared<bench::LoopbackServer>(
      [](httplib::Server& routes) { bench::answer_posts(routes, path, reply, "text/xml"); });
  const std::string url = server->url(path);
  auto tally = std::make_shared<bench::ReplyTally>(reply, posts);
  const auto count = [tally](std::string_view got) { tally->count(got); };
  const auto check = [tally] { return tally->check(); };

  auto client = std::make_shared<bench::CurlLoop>();
  // This empty slot is filled by the raw-socket setup, and the loop dereferences it, so that setup
  // must run before the loop.
  auto connection = std::make_shared<std::unique_ptr<bench::RawConnection>>();
  // The request is built once, so each of the 1,000 exchanges writes these same bytes without
  // formatting anything per post.
  const std::string request = bench::post_request(server->address(), path, post_body);
  return {
      {"quorvel",
       [url, count] {
         for (int i = 0; i < posts; ++i) count(web::http_request(url, web::method_post, post_body));
       },
       {}, check},
      {"libcurl",
       [url, client, count] {
         for (int i = 0; i < posts; ++i) count(client->post(url, post_body));
       },
       {}, check},
      {"raw_socket",
       [connection, request, count] {
         for (int i = 0; i < posts; ++i) count((*connection)->exchange(request));
       },
       [connection, server] { *connection = std::make_unique<bench::RawConnection>(server->address()); }, check},
  };
}

}  // namespace

int main(int argc, char** argv) {
  return bench::run_figures(argc, argv,
                            {{"http_request_1000_posts", posts_variants, {{"libcurl", bench::Measure::time, 1.2}}}});
}
