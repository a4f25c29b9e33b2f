/*
 * Compiles an ASCII pattern for 16-bit code units with PCRE2, JIT-compiles it, and collects one
 * capture group from every successive match.
 */
#include "bench/support/pcre_pass.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <memory>
#include <string>

namespace bench {
namespace {

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

}  // namespace

std::vector<std::u16string_view> jit_captures(std::u16string_view subject, std::string_view pattern, int group) {
  // Widens each ASCII byte to one UTF-16 unit, so the pattern can be compiled at a code unit width
  // of 16.
  const std::u16string wide_pattern(pattern.begin(), pattern.end());
  int error = 0;
  PCRE2_SIZE offset = 0;
  std::unique_ptr<pcre2_code, CodeDeleter> code(
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(wide_pattern.data()), wide_pattern.size(),
                    PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_CASELESS | PCRE2_MULTILINE, &error, &offset, nullptr));
  std::vector<std::u16string_view> captures;
  // Both a compile failure and a JIT failure give an empty result.
  if (!code || pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE) != 0) return captures;
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(pcre2_match_data_create_from_pattern(code.get(), nullptr));
  const auto* text = reinterpret_cast<PCRE2_SPTR>(subject.data());
  PCRE2_SIZE start = 0;
  while (start <= subject.size() &&
         pcre2_jit_match(code.get(), text, subject.size(), start, 0, data.get(), nullptr) > 0) {
    const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data.get());
    // The ovector holds start/end pairs, and group g sits at 2g and 2g+1.
    captures.push_back(subject.substr(vector[2 * group], vector[2 * group + 1] - vector[2 * group]));
    // After an empty match (end == start), the next search starts one unit on, so the loop cannot
    // find the same empty match forever.
    start = vector[1] > vector[0] ? vector[1] : vector[1] + 1;
  }
  return captures;
}

}  // namespace bench
