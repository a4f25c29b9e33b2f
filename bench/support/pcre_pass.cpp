#include "bench/support/pcre_pass.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <memory>

namespace bench {
namespace {

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct ConverterDeleter {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

}  // namespace

std::u16string utf8_to_utf16(std::string_view utf8) {
  std::u16string units(utf8.size() + 1, u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(units.data()), static_cast<int32_t>(units.size()), &length,
                       utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
  units.resize(U_FAILURE(status) ? 0 : static_cast<std::size_t>(length));
  return units;
}

std::string utf16_to_gbk(std::u16string_view units) {
  static thread_local std::unique_ptr<UConverter, ConverterDeleter> converter = [] {
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<UConverter, ConverterDeleter>(ucnv_open("windows-936", &status));
  }();
  std::string bytes(units.size() * 2 + 1, '\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = ucnv_fromUChars(converter.get(), bytes.data(), static_cast<int32_t>(bytes.size()),
                                         reinterpret_cast<const UChar*>(units.data()),
                                         static_cast<int32_t>(units.size()), &status);
  bytes.resize(U_FAILURE(status) ? 0 : static_cast<std::size_t>(length));
  return bytes;
}

std::vector<std::string> jit_matches(const std::u16string& subject, const char* pattern, int group) {
  const std::u16string wide_pattern = utf8_to_utf16(pattern);
  int error = 0;
  PCRE2_SIZE offset = 0;
  std::unique_ptr<pcre2_code, CodeDeleter> code(
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(wide_pattern.data()), wide_pattern.size(),
                    PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_CASELESS | PCRE2_MULTILINE, &error, &offset, nullptr));
  std::vector<std::string> cells;
  if (!code || pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE) != 0) return cells;
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(pcre2_match_data_create_from_pattern(code.get(), nullptr));
  const auto* text = reinterpret_cast<PCRE2_SPTR>(subject.data());
  PCRE2_SIZE start = 0;
  while (start <= subject.size() &&
         pcre2_jit_match(code.get(), text, subject.size(), start, 0, data.get(), nullptr) > 0) {
    const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data.get());
    cells.push_back(utf16_to_gbk(std::u16string_view(subject).substr(vector[2 * group], vector[2 * group + 1] - vector[2 * group])));
    start = vector[1] > vector[0] ? vector[1] : vector[1] + 1;
  }
  return cells;
}

}  // namespace bench
