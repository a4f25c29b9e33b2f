// The text operations: searches land on a real occurrence, replacing a text by itself changes
// nothing, split pieces join back to the text, trimming keeps a part of the text.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>

#include "fuzz/check.h"
#include "platform/text.h"

namespace {

// Rebuilds a text from split_text's pieces, putting the separator only between pieces: pieces "a"
// and "b" with "," give "a,b".
std::string join(const std::vector<std::string>& pieces, const std::string& separator) {
  std::string joined;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) joined += separator;
    joined += pieces[i];
  }
  return joined;
}

// Checks a 1-based position as find_text reports it: position 1 with a 3-byte what fits a 3-byte
// text, since 0 + 3 <= 3; a position of 0 or less never fits.
bool occurs_at(const std::string& text, const std::string& what, int position, bool ignore_case) {
  if (position < 1 || static_cast<std::size_t>(position) - 1 + what.size() > text.size()) return false;
  const std::string found = text.substr(static_cast<std::size_t>(position) - 1, what.size());
  return ignore_case ? platform::lower_ascii(found) == platform::lower_ascii(what) : found == what;
}

void check_searches(const std::string& text, const std::string& what, int start, bool ignore_case) {
  const int found = platform::find_text(text, what, start, ignore_case);
  if (found != -1) {
    FUZZ_CHECK(occurs_at(text, what, found, ignore_case));
    FUZZ_CHECK(what.empty() || found >= std::max(start, 1));  // the empty text is found at 1
    FUZZ_CHECK(platform::contains_text(text, what, ignore_case));
  }
  const int before = platform::find_text_before(text, what, start, ignore_case);
  if (before != -1) {
    FUZZ_CHECK(occurs_at(text, what, before, ignore_case));
    // A hit before start must end before it: with start 5 and a 2-byte what, positions up to 3
    // pass, since 3 - 1 + 2 <= 4.
    FUZZ_CHECK(static_cast<std::size_t>(before) - 1 + what.size() <= static_cast<std::size_t>(start) - 1);
  }
}

void check_rewrites(const std::string& text, const std::string& what, bool ignore_case) {
  if (!what.empty()) {
    FUZZ_CHECK(platform::replace_all(text, what, what) == text);
    const std::vector<std::string> pieces = platform::split_text(text, what);
    const std::string joined = join(pieces, what);
    // Passes whether split keeps or drops a trailing empty piece: "a," split on "," joins back to
    // "a," or to "a" plus ",".
    FUZZ_CHECK(joined == text || joined + what == text);
  }
  // Its result is unused; the call only runs the replacement, also with an empty what and with
  // ignore_case.
  platform::replace_all(text, what, "x", ignore_case);
  const std::string trimmed = platform::trim_spaces(text);
  FUZZ_CHECK(text.find(trimmed) != std::string::npos);
  FUZZ_CHECK(platform::remove_spaces(text).size() <= text.size());
}

void check_pieces(const std::string& text, int n) {
  const std::string left = platform::left_bytes(text, n);
  const std::string right = platform::right_bytes(text, n);
  FUZZ_CHECK(text.starts_with(left) && text.ends_with(right));
  // Both ends are held to the same length for any n, including -2 and an n past the text's size.
  FUZZ_CHECK(left.size() == right.size());
  platform::to_integer(text);
  // With no zero byte, find gives npos and substr keeps the whole text.
  FUZZ_CHECK(platform::bytes_to_text(text) == text.substr(0, text.find('\0')));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool ignore_case = input.ConsumeBool();
  // Ranges from -2 reach the zero, negative and past-end positions as well as ordinary ones.
  const int start = input.ConsumeIntegralInRange<int>(-2, 300);
  const int n = input.ConsumeIntegralInRange<int>(-2, 300);
  const std::string what = input.ConsumeRandomLengthString(64);
  const std::string text = input.ConsumeRemainingBytesAsString();
  check_searches(text, what, start, ignore_case);
  check_rewrites(text, what, ignore_case);
  check_pieces(text, n);
  return 0;
}
