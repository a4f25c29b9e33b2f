// The peak memory of reading a 50 MB reply with http_request beside a bare libcurl loop reading it
// into one string.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "bench/support/curl_loop.h"
#include "bench/support/loopback_server.h"
#include "bench/support/memory.h"
#include "web/http.h"

namespace {

constexpr std::size_t big_reply_size = 50 * 1024 * 1024;

// The big reply is served from one buffer in slices, so the server adds no copy of its own to
// the process's memory.
bench::LoopbackServer& server() {
  static const std::string big_reply(big_reply_size, 'x');
  static bench::LoopbackServer instance([](httplib::Server& routes) {
    routes.Get("/big", [](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(big_reply.size(), "application/octet-stream",
                                    [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                      sink.write(big_reply.data() + offset, std::min<std::size_t>(length, 1 << 16));
                                      return true;
                                    });
    });
  });
  return instance;
}

// Reported as counters: the peak resident growth while the reply is read, in MB and as a
// multiple of the reply's size.
template <typename Read>
void measure_peak(benchmark::State& state, Read read) {
  double peak = 0;
  for (auto _ : state) {
    const std::size_t before = bench::resident_memory_bytes();
    bench::reset_peak_memory();
    const std::size_t size = read();
    peak = std::max(peak, static_cast<double>(bench::peak_memory_bytes() - before));
    if (size != big_reply_size) state.SkipWithError("the reply was cut short");
  }
  state.counters["peak_mb"] = peak / (1024 * 1024);
  state.counters["peak_x_reply"] = peak / big_reply_size;
}

void reply_50mb_peak_quorvel(benchmark::State& state) {
  const std::string url = server().url("/big");
  measure_peak(state, [&] { return web::http_request(url).size(); });
}

void reply_50mb_peak_libcurl(benchmark::State& state) {
  const std::string url = server().url("/big");
  measure_peak(state, [&] {
    bench::CurlLoop client;
    return client.get(url).size();
  });
}

}  // namespace

BENCHMARK(reply_50mb_peak_quorvel)->Name("reply_50mb_peak_memory:quorvel")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(reply_50mb_peak_libcurl)->Name("reply_50mb_peak_memory:libcurl")->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
