#include "platform/codepage.h"

#include <unicode/ucnv.h>
#include <unicode/localpointer.h>

namespace platform::codepage {
namespace {

const char* converter_name(int code_page) { return code_page == utf8_code_page ? "UTF-8" : "windows-936"; }

icu::LocalUConverterPointer open_converter(int code_page) {
  UErrorCode status = U_ZERO_ERROR;
  icu::LocalUConverterPointer converter(ucnv_open(converter_name(code_page), &status));
  return U_FAILURE(status) ? icu::LocalUConverterPointer() : std::move(converter);
}

}  // namespace

std::u16string to_utf16(std::string_view bytes, int code_page) {
  std::u16string units;
  if (bytes.empty()) return units;
  auto converter = open_converter(code_page);
  if (converter.isNull()) return units;
  // A UTF-16 form never has more units than the input has bytes.
  units.resize(bytes.size());
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = ucnv_toUChars(converter.getAlias(), units.data(), static_cast<int32_t>(units.size()),
                                 bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return {};
  units.resize(length);
  return units;
}

std::string from_utf16(std::u16string_view units, int code_page) {
  std::string bytes;
  if (units.empty()) return bytes;
  auto converter = open_converter(code_page);
  if (converter.isNull()) return bytes;
  // Three bytes per unit covers UTF-8 and GBK alike.
  bytes.resize(units.size() * 3);
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = ucnv_fromUChars(converter.getAlias(), bytes.data(), static_cast<int32_t>(bytes.size()),
                                   units.data(), static_cast<int32_t>(units.size()), &status);
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return {};
  bytes.resize(length);
  return bytes;
}

std::string gbk(std::string_view utf8_text) { return from_utf16(to_utf16(utf8_text, utf8_code_page), gbk_code_page); }

}  // namespace platform::codepage
