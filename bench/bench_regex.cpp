// The regular-expression object over large targets, each held to the time limit of one
// execution (5 s) or beside one bare PCRE2-JIT pass:
//   a search that cannot succeed (catalogue spans that never close) over 1, 100 and 200 MB:
//   it must fail, as a count of 0, within the limit plus a small margin;
//   one lazy span over a 10 MB order reply, and every order of that reply: both must still match;
//   each match's group read as GBK text, as the baseline converts each one.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/pcre_pass.h"
#include "platform/codepage.h"
#include "web/regex_object.h"

namespace {

constexpr const char* name_pattern = "/>----([\\s\\S]*?)<br/>";
constexpr const char* span_pattern = "^<orderno>([\\s\\S]*?)\\r\\n\\r\\n";
constexpr const char* order_pattern = "<orderno>([\\s\\S]*?)</orderno>";

std::string repeated(const std::string& unit, std::size_t size) {
  std::string text;
  text.reserve(size + unit.size());
  while (text.size() < size) text += unit;
  return text;
}

// A catalogue page whose directory names never end with "<br/>".
const std::string& unclosed_page(std::size_t megabytes) {
  static std::string page;
  page = repeated("<td>x</td><img/>----abc\r\n", megabytes << 20);
  return page;
}

const std::string& order_item() {
  static const std::string item = platform::codepage::gbk("<orderno>订单") + "123</orderno>\r\n";
  return item;
}

// 10 MB of orders and a blank line.
const std::string& order_reply() {
  static const std::string reply = repeated(order_item(), std::size_t{10} << 20) + "\r\n";
  return reply;
}

void compile(benchmark::State& state, const std::string& target, const char* pattern, bool global, int expected) {
  int count = -1;
  for (auto _ : state) {
    web::RegexObject regex;
    regex.compile(pattern, target, false, true, global);
    count = regex.match_count();
    for (int n = 1; n <= count; ++n) benchmark::DoNotOptimize(regex.submatch_text(n, 1));
    regex.destroy();
  }
  if (count != expected) state.SkipWithError(("match count " + std::to_string(count)).c_str());
}

void failing_search(benchmark::State& state, std::size_t megabytes) {
  compile(state, unclosed_page(megabytes), name_pattern, true, 0);
}

void lazy_span(benchmark::State& state) { compile(state, order_reply(), span_pattern, false, 1); }

void orders(benchmark::State& state) {
  const std::string& reply = order_reply();
  compile(state, reply, order_pattern, true, static_cast<int>(reply.size() / order_item().size()));
}

void jit_pass(benchmark::State& state, const char* pattern) {
  const std::string utf8 = platform::codepage::convert(order_reply(), platform::codepage::gbk_code_page,
                                                       platform::codepage::utf8_code_page);
  for (auto _ : state) benchmark::DoNotOptimize(bench::jit_matches(bench::utf8_to_utf16(utf8), pattern, 1));
}

}  // namespace

BENCHMARK_CAPTURE(failing_search, 1mb, 1)->Name("regex_fail_1mb:quorvel")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(failing_search, 100mb, 100)->Name("regex_fail_100mb:quorvel")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(failing_search, 200mb, 200)->Name("regex_fail_200mb:quorvel")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(lazy_span)->Name("regex_lazy_span_10mb:quorvel")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(jit_pass, span, span_pattern)->Name("regex_lazy_span_10mb:pcre2")->Unit(benchmark::kMillisecond);
BENCHMARK(orders)->Name("regex_orders_10mb:quorvel")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(jit_pass, orders, order_pattern)->Name("regex_orders_10mb:pcre2")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
