// Cookie merging over any two cookie strings: the result is what the old string now holds and
// names no piece twice.

#include <fuzzer/FuzzedDataProvider.h>

#include <set>
#include <string>

#include "fuzz/check.h"
#include "platform/text.h"
#include "web/cookies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::string old_cookies = input.ConsumeRandomLengthString(4096);
  std::string new_cookies = input.ConsumeRemainingBytesAsString();

  const std::string merged = web::merge_cookies(old_cookies, new_cookies);
  FUZZ_CHECK(merged == old_cookies);
  const std::vector<std::string> pieces = platform::split_text(merged, "; ");
  FUZZ_CHECK(std::set<std::string>(pieces.begin(), pieces.end()).size() == pieces.size());
  for (const std::string& piece : pieces) web::cookie_name(piece);
  return 0;
}
