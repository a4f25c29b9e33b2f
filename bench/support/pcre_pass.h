#pragma once
// The baseline's parsing: the reply converted with ICU to UTF-16, every match of a pattern found
// in one PCRE2-JIT pass, and each cell converted to GBK.

#include <string>
#include <string_view>
#include <vector>

namespace bench {

std::u16string utf8_to_utf16(std::string_view utf8);
std::string utf16_to_gbk(std::u16string_view units);

// Every match's capture group `group` as GBK, case-insensitive; empty on a bad pattern.
std::vector<std::string> jit_matches(const std::u16string& subject, const char* pattern, int group);

}  // namespace bench
