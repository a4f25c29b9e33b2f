// utf8_to_gbk and gbk_to_utf8 over 10 MB of mixed Chinese and ASCII text, beside one ICU
// conversion between the same code pages and glibc's iconv; and both conversions plus
// url_encode over 10 MB of arbitrary bytes, against a time limit.

#include <iconv.h>
#include <unicode/ucnv.h>

#include <random>
#include <string>

#include "bench/support/rounds.h"
#include "web/encoding.h"

namespace {

constexpr std::size_t text_size = 10 * 1024 * 1024;

const std::string& utf8_text() {
  static const std::string text = [] {
    const std::string line = "订单 20240101001 Q币充值 10元 account=13800000000 成功\r\n";
    std::string built;
    while (built.size() < text_size) built += line;
    return built;
  }();
  return text;
}

const std::string& gbk_text() {
  static const std::string text = web::utf8_to_gbk(utf8_text());
  return text;
}

std::string icu_convert(const char* to, const char* from, const std::string& input) {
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
  output.resize(output.size() - out_left);
  return output;
}

// Every byte but zero, which would end a text early.
const std::string& any_bytes() {
  static const std::string bytes = [] {
    std::mt19937 random(5);
    std::string built(text_size, '\0');
    for (char& c : built) c = static_cast<char>(random() % 255 + 1);
    return built;
  }();
  return bytes;
}

std::size_t convert_and_encode(const std::string& bytes) {
  return web::gbk_to_utf8(bytes).size() + web::utf8_to_gbk(bytes).size() + web::url_encode(bytes, true, false).size();
}

template <typename Convert>
bench::Variant converting(std::string name, const std::string& input, Convert convert) {
  return {std::move(name), [&input, convert] { bench::keep(convert(input)); }};
}

std::vector<bench::Variant> utf8_to_gbk_variants() {
  const std::string& input = utf8_text();
  return {converting("quorvel", input, web::utf8_to_gbk),
          converting("icu", input, [](const std::string& s) { return icu_convert("windows-936", "UTF-8", s); }),
          converting("iconv", input, [](const std::string& s) { return iconv_convert("GBK", "UTF-8", s); })};
}

std::vector<bench::Variant> gbk_to_utf8_variants() {
  const std::string& input = gbk_text();
  return {converting("quorvel", input, web::gbk_to_utf8),
          converting("icu", input, [](const std::string& s) { return icu_convert("UTF-8", "windows-936", s); }),
          converting("iconv", input, [](const std::string& s) { return iconv_convert("UTF-8", "GBK", s); })};
}

std::vector<bench::Variant> any_bytes_variants() { return {converting("quorvel", any_bytes(), convert_and_encode)}; }

}  // namespace

int main(int argc, char** argv) {
  return bench::run_figures(argc, argv,
                            {{"utf8_to_gbk_10mb", utf8_to_gbk_variants, {{"icu", bench::Measure::time, 1.2}}},
                             {"gbk_to_utf8_10mb", gbk_to_utf8_variants, {{"icu", bench::Measure::time, 1.2}}},
                             {.name = "any_bytes_10mb", .variants = any_bytes_variants, .time_limit_s = 5}});
}
