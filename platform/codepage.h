#pragma once
// Code-page conversions over ICU, in place of MultiByteToWideChar / WideCharToMultiByte.
// Invalid input and characters the target lacks become replacement characters; the rest of the
// text is converted. Nothing throws.

#include <string>
#include <string_view>

namespace platform::codepage {

inline constexpr int ansi_code_page = 0;  // the program's ANSI code page: GBK
inline constexpr int gbk_code_page = 936;
inline constexpr int utf8_code_page = 65001;

std::u16string to_utf16(std::string_view bytes, int code_page);
std::string from_utf16(std::u16string_view units, int code_page);

// The system's own UTF-8 literals as GBK, e.g. gbk("充值成功"); cache the result in a static.
std::string gbk(std::string_view utf8_text);

}  // namespace platform::codepage
