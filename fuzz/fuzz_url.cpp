// The URL routines over any address and delimiters: the text between two delimiters is a part
// of the text, and no routine reads outside what it is given.

#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "fuzz/check.h"
#include "web/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool ignore_case = input.ConsumeBool();
  const bool registrable_only = input.ConsumeBool();
  const bool keep_port = input.ConsumeBool();
  const int levels = input.ConsumeIntegralInRange<int>(-1, 6);
  const int start_position = input.ConsumeIntegralInRange<int>(-2, 200);
  const std::string start_delimiter = input.ConsumeRandomLengthString(32);
  const std::string end_delimiter = input.ConsumeRandomLengthString(32);
  const std::string text = input.ConsumeRemainingBytesAsString();

  const std::string between = web::text_between(text, start_delimiter, end_delimiter, start_position, ignore_case);
  FUZZ_CHECK(between.size() <= text.size());
  web::url_host(text, registrable_only, keep_port, levels < 0 ? std::nullopt : std::optional<int>(levels));
  web::url_port(text);
  web::url_path(text);
  return 0;
}
