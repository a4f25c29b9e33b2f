// http_request: 1,000 sequential POSTs to a loopback server beside a bare libcurl loop with one
// reused handle.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/curl_loop.h"
#include "bench/support/loopback_server.h"
#include "web/http.h"

namespace {

constexpr int posts = 1000;
const std::string post_body = "customerid=10001&sign=0123456789abcdef0123456789abcdef";

bench::LoopbackServer& server() {
  static bench::LoopbackServer instance([](httplib::Server& routes) {
    routes.Post("/post", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("<result><code>0000</code></result>", "text/xml");
    });
  });
  return instance;
}

void http_request_posts_quorvel(benchmark::State& state) {
  const std::string url = server().url("/post");
  for (auto _ : state)
    for (int i = 0; i < posts; ++i) benchmark::DoNotOptimize(web::http_request(url, web::method_post, post_body));
  state.SetItemsProcessed(state.iterations() * posts);
}

void http_request_posts_libcurl(benchmark::State& state) {
  const std::string url = server().url("/post");
  bench::CurlLoop client;
  for (auto _ : state)
    for (int i = 0; i < posts; ++i) benchmark::DoNotOptimize(client.post(url, post_body));
  state.SetItemsProcessed(state.iterations() * posts);
}

}  // namespace

BENCHMARK(http_request_posts_quorvel)->Name("http_request_1000_posts:quorvel")->Unit(benchmark::kMillisecond);
BENCHMARK(http_request_posts_libcurl)->Name("http_request_1000_posts:libcurl")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
