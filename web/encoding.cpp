#include "web/encoding.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/codepage.h"

namespace web {
namespace {

namespace codepage = platform::codepage;

// A Text ends at its first zero byte.
std::string_view text_bytes(const Text& text) { return std::string_view(text).substr(0, text.find('\0')); }

// The number of whole UTF-16 units before the first zero unit, or before the end; four units at
// a time.
std::size_t units_before_zero(const Bytes& wide) {
  constexpr std::uint64_t low_bits = 0x7FFF'7FFF'7FFF'7FFF;
  const std::size_t whole_units = wide.size() / 2;
  std::size_t length = 0;
  for (; length + 4 <= whole_units; length += 4) {
    std::uint64_t word = 0;
    std::memcpy(&word, wide.data() + 2 * length, sizeof word);
    // The top bit of each 16-bit lane set exactly when the lane is zero; no carry crosses lanes.
    const std::uint64_t zero_lanes = ~(((word & low_bits) + low_bits) | word | low_bits);
    if (zero_lanes != 0) {
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(zero_lanes)
                                                                   : std::countl_zero(zero_lanes);
      return length + static_cast<std::size_t>(bit / 16);
    }
  }
  while (length < whole_units && (wide[2 * length] != '\0' || wide[2 * length + 1] != '\0')) ++length;
  return length;
}

}  // namespace

Bytes widen_text(const Text& text, std::optional<int> code_page) {
  // 1. UTF-8 unless a code page is supplied, 0 included.
  const int page = code_page.value_or(codepage::utf8_code_page);
  // 2. Input length -1: the text up to its terminating zero byte.
  Bytes wide = codepage::to_utf16le(text_bytes(text), page);
  // 3. The units and the zero unit; nothing for the empty text (or a code page without converter).
  if (wide.empty()) return {};
  wide.append(2, '\0');
  return wide;
}

Text narrow_text(const Bytes& wide, std::optional<int> code_page) {
  // 1. The ANSI code page unless a code page is supplied.
  const int page = code_page.value_or(codepage::ansi_code_page);
  // 2. Input length -1: the units up to the first zero unit. A Byte set without one ends at its
  // end, and an odd last byte is no unit, so nothing past the Byte set is read.
  const std::size_t length = units_before_zero(wide);
  // 3. The bytes before the terminating zero byte.
  return codepage::from_utf16le(std::string_view(wide).substr(0, length * 2), page);
}

// Both give the same result as widen_text, then narrow_text, in one pass.
Text gbk_to_utf8(const Text& text) {
  return codepage::convert(text_bytes(text), codepage::gbk_code_page, codepage::utf8_code_page);
}

Text utf8_to_gbk(const Text& text) {
  return codepage::convert(text_bytes(text), codepage::utf8_code_page, codepage::gbk_code_page);
}

Text url_encode(const Text& text, bool keep_safe, bool utf8) {
  // 1.
  if (text_bytes(text).empty()) return {};
  // 2.
  const Text converted = utf8 ? gbk_to_utf8(text) : Text();
  const std::string_view bytes = utf8 ? std::string_view(converted) : text_bytes(text);
  // 3. One pass; the encoded bytes gather in a small buffer that is appended when full.
  static constexpr char hex_digits[] = "0123456789ABCDEF";
  auto is_safe = [](unsigned char byte) {
    return byte == '-' || byte == '.' || (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= 'a' && byte <= 'z');
  };
  Text result;
  result.reserve(bytes.size() * 3);
  char buffer[3 * 1024];
  char* out = buffer;
  for (const char c : bytes) {
    if (out > buffer + sizeof buffer - 3) {
      result.append(buffer, static_cast<std::size_t>(out - buffer));
      out = buffer;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (keep_safe && is_safe(byte)) {
      *out++ = c;
    } else {
      *out++ = '%';
      *out++ = hex_digits[byte >> 4];
      *out++ = hex_digits[byte & 0x0F];
    }
  }
  result.append(buffer, static_cast<std::size_t>(out - buffer));
  // 4.
  return result;
}

}  // namespace web
