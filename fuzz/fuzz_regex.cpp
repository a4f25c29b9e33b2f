// The regular-expression object with pattern, target and options from the input. Where the
// target is GBK that converts both ways unchanged, every match must stand in the target at the
// position the object reports. A short time limit keeps costly inputs quick and brings the
// ends of executions that run out of time into play.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "fuzz/check.h"
#include "platform/regexp.h"
#include "web/encoding.h"
#include "web/regex_object.h"

namespace {

bool is_clean_gbk(const std::string& text) {
  return text.find('\0') == std::string::npos && web::utf8_to_gbk(web::gbk_to_utf8(text)) == text;
}

void check_matches(const web::RegexObject& regex, const std::string& target) {
  const bool clean = is_clean_gbk(target);
  const int count = std::min(regex.match_count(), 64);
  for (int n = 1; n <= count; ++n) {
    int position = -1;
    const std::string text = regex.match_text(n, &position);
    FUZZ_CHECK(position >= 0 && static_cast<std::size_t>(position) <= target.size());
    if (clean) FUZZ_CHECK(target.compare(static_cast<std::size_t>(position), text.size(), text) == 0);
    for (int m = 1; m <= std::min(regex.submatch_count(), 8); ++m) regex.submatch_text(n, m, &position);
  }
  FUZZ_CHECK(regex.match_text(count + 1).empty() || count == 64);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::regexp::set_time_limit(std::chrono::milliseconds(100));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool case_sensitive = input.ConsumeBool();
  const bool multi_line = input.ConsumeBool();
  const bool global = input.ConsumeBool();
  const bool quote_marker = input.ConsumeBool();
  const std::string pattern = input.ConsumeRandomLengthString(256);
  const std::string replacement = input.ConsumeRandomLengthString(64);
  const std::string target = input.ConsumeRemainingBytesAsString();

  web::RegexObject regex;
  regex.compile(pattern, target, case_sensitive, multi_line, global, quote_marker);
  check_matches(regex, target);
  regex.replace(replacement);
  regex.pattern();
  std::unique_ptr<web::RegexObject> twin(regex.copy());
  FUZZ_CHECK(twin->match_count() == regex.match_count());
  twin->destroy();
  regex.destroy();
  return 0;
}
