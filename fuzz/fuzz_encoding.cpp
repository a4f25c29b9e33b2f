// The encodings over any bytes: GBK made from any UTF-8 survives a trip through UTF-8, the
// UTF-16 form ends in its zero unit, and url_encode never lets a form delimiter through.

#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "fuzz/check.h"
#include "web/encoding.h"

namespace {

void check_round_trips(const std::string& text) {
  const std::string gbk = web::utf8_to_gbk(text);
  FUZZ_CHECK(web::utf8_to_gbk(web::gbk_to_utf8(gbk)) == gbk);
  const std::string wide = web::widen_text(text, 936);
  FUZZ_CHECK(wide.empty() || (wide.size() % 2 == 0 && wide.ends_with(std::string(2, '\0'))));
  web::narrow_text(text);
  web::narrow_text(text, 65001);
}

void check_url_encode(const std::string& text, bool keep_safe, bool utf8) {
  const std::string encoded = web::url_encode(text, keep_safe, utf8);
  for (const char c : encoded) {
    const auto byte = static_cast<unsigned char>(c);
    FUZZ_CHECK(byte > 0x20 && byte < 0x7F && c != '&' && c != '=' && c != '+');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool keep_safe = input.ConsumeBool();
  const bool utf8 = input.ConsumeBool();
  const std::string text = input.ConsumeRemainingBytesAsString();
  check_round_trips(text);
  check_url_encode(text, keep_safe, utf8);
  return 0;
}
