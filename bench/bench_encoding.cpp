// utf8_to_gbk and gbk_to_utf8 over 10 MB of mixed Chinese and ASCII text, beside one ICU
// conversion between the same code pages and glibc's iconv; then both conversions and the URL
// encoder over 10 MB of any non-zero bytes.

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ucnv.h>

#include <random>
#include <string>

#include "web/encoding.h"

namespace {

// Every input is built up to at least 10 MiB.
constexpr std::size_t text_size = 10 * 1024 * 1024;

const std::string& utf8_text() {
  static const std::string text = [] {
    const std::string line = "订单 20240101001 Q币充值 10元 account=13800000000 成功\r\n";
    // Whole lines are appended until the size is reached, so the text can run past 10 MiB by less
    // than one line.
    std::string built;
    while (built.size() < text_size) built += line;
    return built;
  }();
  return text;
}

const std::string& any_bytes() {
  static const std::string bytes = [] {
    // A fixed seed gives every run the same bytes.
    std::mt19937 random(5);
    std::string built(text_size, '\0');
    // random() % 255 + 1 yields 1 to 255, so no byte is zero.
    for (char& c : built) c = static_cast<char>(random() % 255 + 1);
    return built;
  }();
  return bytes;
}

const std::string& gbk_text() {
  // The GBK input is produced once, by this program's own converter.
  static const std::string text = web::utf8_to_gbk(utf8_text());
  return text;
}

std::string icu_convert(const char* to, const char* from, const std::string& input) {
  // The buffer is twice the input plus 16 bytes; if ICU reports a failure, the result is emptied.
  std::string output(input.size() * 2 + 16, '\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = ucnv_convert(to, from, output.data(), static_cast<int32_t>(output.size()), input.data(),
                                      static_cast<int32_t>(input.size()), &status);
  output.resize(U_FAILURE(status) ? 0 : static_cast<std::size_t>(length));
  return output;
}

std::string iconv_convert(const char* to, const char* from, const std::string& input) {
  iconv_t converter = iconv_open(to, from);
  std::string output(input.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(input.data());
  std::size_t in_left = input.size();
  char* out = output.data();
  std::size_t out_left = output.size();
  iconv(converter, &in, &in_left, &out, &out_left);
  iconv_close(converter);
  // The output is cut to the bytes iconv wrote before it stopped.
  output.resize(output.size() - out_left);
  return output;
}

template <typename Convert>
void run(benchmark::State& state, const std::string& input, Convert convert) {
  // DoNotOptimize keeps each conversion's result from being discarded.
  for (auto _ : state) benchmark::DoNotOptimize(convert(input));
  // Bytes processed is the input size times the iterations, so the report shows input throughput.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

}  // namespace

// Each capture is named converter:implementation and runs over the same static input, reported in
// milliseconds.
BENCHMARK_CAPTURE(run, utf8_to_gbk:quorvel, utf8_text(), web::utf8_to_gbk)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, utf8_to_gbk:icu, utf8_text(),
                  [](const std::string& s) { return icu_convert("windows-936", "UTF-8", s); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, utf8_to_gbk:iconv, utf8_text(),
                  [](const std::string& s) { return iconv_convert("GBK", "UTF-8", s); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, gbk_to_utf8:quorvel, gbk_text(), web::gbk_to_utf8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, gbk_to_utf8:icu, gbk_text(),
                  [](const std::string& s) { return icu_convert("UTF-8", "windows-936", s); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, gbk_to_utf8:iconv, gbk_text(),
                  [](const std::string& s) { return iconv_convert("UTF-8", "GBK", s); })
    ->Unit(benchmark::kMillisecond);

// These runs feed the random bytes to this program's converters and URL encoder only.
BENCHMARK_CAPTURE(run, any_bytes_gbk_to_utf8:quorvel, any_bytes(), web::gbk_to_utf8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, any_bytes_utf8_to_gbk:quorvel, any_bytes(), web::utf8_to_gbk)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, any_bytes_url_encode:quorvel, any_bytes(),
                  [](const std::string& s) { return web::url_encode(s, true, false); })
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
