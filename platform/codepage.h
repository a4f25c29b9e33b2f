#pragma once
// Code-page conversions over ICU, in place of MultiByteToWideChar / WideCharToMultiByte.
// Invalid input and characters the target lacks become replacement characters; the rest of the
// text is converted. Nothing throws.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::codepage {

inline constexpr int ansi_code_page = 0;  // the program's ANSI code page: GBK
inline constexpr int gbk_code_page = 936;
inline constexpr int utf8_code_page = 65001;

// Code pages: 936 (GBK), 65001 (UTF-8) and 0 (GBK); any other number gives the empty result.
std::u16string to_utf16(std::string_view bytes, int code_page);
std::string from_utf16(std::u16string_view units, int code_page);

// to_utf16 a piece of about a megabyte at a time, asking `go_on` before each piece: nothing once
// it says no. For a long conversion that a time limit may end.
std::optional<std::u16string> to_utf16(std::string_view bytes, int code_page, const std::function<bool()>& go_on);

// The same conversions with the UTF-16 side as UTF-16LE bytes, the form of the toolkit's wide
// texts; one pass through a fixed buffer, no UTF-16 copy of the whole text. An odd last byte
// of `wide` is no unit and is ignored. to_utf16le leaves room for a terminating zero unit.
std::string to_utf16le(std::string_view bytes, int code_page);
std::string from_utf16le(std::string_view wide, int code_page);

// From one code page straight to another through a fixed UTF-16 buffer; the same result as
// to_utf16 then from_utf16, without the UTF-16 copy of the whole text.
std::string convert(std::string_view bytes, int from_code_page, int to_code_page);

// The system's own UTF-8 literals as GBK, e.g. gbk("充值成功"); cache the result in a static.
std::string gbk(std::string_view utf8_text);

}  // namespace platform::codepage
