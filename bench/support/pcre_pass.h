#pragma once
// The bare baselines' parsing: every match of a pattern found in one PCRE2-JIT pass over UTF-16
// text, compiled case-insensitive and multi-line as the program compiles its patterns.

#include <string_view>
#include <vector>

namespace bench {

// Capture group `group` of every match, as views into `subject`; empty on a bad pattern.
// `pattern` is ASCII.
std::vector<std::u16string_view> jit_captures(std::u16string_view subject, std::string_view pattern, int group = 1);

}  // namespace bench
