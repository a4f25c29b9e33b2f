#include "platform/codepage.h"

#include <bit>
#include <cstring>
#include <type_traits>

#include <unicode/localpointer.h>
#include <unicode/ucnv.h>

namespace platform::codepage {
namespace {

// GBK is ICU's "windows-936" (the same table as Windows' code page 936: 0x80 is the euro
// sign); 0, the ANSI code page, is GBK here. Any other number has no converter.
const char* converter_name(int code_page) {
  switch (code_page) {
    case utf8_code_page: return "UTF-8";
    case gbk_code_page:
    case ansi_code_page: return "windows-936";
    default: return nullptr;
  }
}

// Opening a converter costs more than converting a short text, so each thread keeps its own,
// one per code page and role (a conversion from a page to the same page needs two), reset
// before each use.
UConverter* converter_for(int code_page, int role = 0) {
  const char* name = converter_name(code_page);
  if (name == nullptr) return nullptr;
  thread_local icu::LocalUConverterPointer converters[2][2];
  icu::LocalUConverterPointer& converter = converters[role][code_page == utf8_code_page ? 0 : 1];
  if (converter.isNull()) {
    UErrorCode status = U_ZERO_ERROR;
    // "windows-936" leaves U_AMBIGUOUS_ALIAS_WARNING, which is no failure.
    converter.adoptInstead(ucnv_open(name, &status));
    if (U_FAILURE(status)) converter.adoptInstead(nullptr);
    if (converter.isNull()) return nullptr;
  }
  ucnv_reset(converter.getAlias());
  return converter.getAlias();
}

// UTF-8 takes at most three bytes per UTF-16 unit, GBK two; no byte gives more than one unit.
std::size_t bytes_per_unit(int code_page) { return code_page == utf8_code_page ? 3 : 2; }

// Room for ordinary text converted to `code_page`: GBK's two bytes of a Chinese character are
// three in UTF-8; no UTF-8 sequence is longer in GBK.
std::size_t likely_size(std::size_t bytes, int code_page) {
  return code_page == utf8_code_page ? bytes + bytes / 2 : bytes;
}

constexpr std::size_t chunk_units = 4096;
constexpr std::size_t piece_bytes = 1 << 20;

// ICU's streaming conversion to UTF-16 through a fixed buffer: each filled stretch of it goes to
// `take`, so that the output is written once, straight into its final place. With the default
// callbacks, invalid input becomes U+FFFD and the conversion goes on. `flush` false when more
// bytes follow in a later call (a double-byte character may span two calls).
template <typename Take>
void to_unicode(UConverter* converter, std::string_view bytes, Take take, bool flush = true) {
  UChar buffer[chunk_units];
  const char* source = bytes.data();
  const char* const source_end = source + bytes.size();
  for (;;) {
    UChar* target = buffer;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(converter, &target, buffer + chunk_units, &source, source_end, nullptr, flush, &status);
    take(buffer, static_cast<std::size_t>(target - buffer));
    if (status != U_BUFFER_OVERFLOW_ERROR) return;
  }
}

// The other way: `flush` false when more units follow in a later call (a surrogate pair may
// span two calls). Characters the code page lacks become its substitution character.
template <typename Take>
void from_unicode(UConverter* converter, const UChar* units, std::size_t length, bool flush, Take take) {
  char buffer[chunk_units * 3];
  const UChar* source = units;
  const UChar* const source_end = units + length;
  for (;;) {
    char* target = buffer;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUnicode(converter, &target, buffer + sizeof buffer, &source, source_end, nullptr, flush, &status);
    take(buffer, static_cast<std::size_t>(target - buffer));
    if (status != U_BUFFER_OVERFLOW_ERROR) return;
  }
}

// Both code pages give ASCII its own single byte; short texts, such as the cells of a list,
// are often ASCII alone and need no converter.
template <typename Unit>
bool is_ascii(std::basic_string_view<Unit> text) {
  for (const Unit unit : text)
    if (static_cast<std::make_unsigned_t<Unit>>(unit) >= 0x80) return false;
  return true;
}

void append_le(std::string& out, const UChar* units, std::size_t length) {
  if constexpr (std::endian::native == std::endian::little) {
    out.append(reinterpret_cast<const char*>(units), length * 2);
  } else {
    for (std::size_t i = 0; i < length; ++i) {
      out.push_back(static_cast<char>(units[i] & 0xFF));
      out.push_back(static_cast<char>(units[i] >> 8));
    }
  }
}

void read_le(const char* bytes, std::size_t length, UChar* units) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(units, bytes, length * 2);
  } else {
    for (std::size_t i = 0; i < length; ++i)
      units[i] = static_cast<UChar>(static_cast<unsigned char>(bytes[2 * i]) |
                                    static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  }
}

}  // namespace

std::u16string to_utf16(std::string_view bytes, int code_page) {
  return *to_utf16(bytes, code_page, [] { return true; });
}

std::optional<std::u16string> to_utf16(std::string_view bytes, int code_page, const std::function<bool()>& go_on) {
  std::u16string units;
  if (bytes.empty()) return units;
  UConverter* converter = converter_for(code_page);
  if (converter == nullptr) return units;
  if (is_ascii(bytes)) return units.assign(bytes.begin(), bytes.end());
  units.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size(); at += piece_bytes) {
    if (!go_on()) return std::nullopt;
    const std::string_view piece = bytes.substr(at, piece_bytes);
    to_unicode(
        converter, piece, [&](const UChar* part, std::size_t length) { units.append(part, length); },
        at + piece.size() == bytes.size());
  }
  return units;
}

std::string from_utf16(std::u16string_view units, int code_page) {
  std::string bytes;
  if (units.empty()) return bytes;
  UConverter* converter = converter_for(code_page);
  if (converter == nullptr) return bytes;
  if (is_ascii(units)) return bytes.assign(units.begin(), units.end());
  bytes.reserve(units.size() * bytes_per_unit(code_page));
  from_unicode(converter, units.data(), units.size(), true,
               [&](const char* part, std::size_t length) { bytes.append(part, length); });
  return bytes;
}

std::string to_utf16le(std::string_view bytes, int code_page) {
  std::string wide;
  if (bytes.empty()) return wide;
  UConverter* converter = converter_for(code_page);
  if (converter == nullptr) return wide;
  wide.reserve((bytes.size() + 1) * 2);
  to_unicode(converter, bytes, [&](const UChar* part, std::size_t length) { append_le(wide, part, length); });
  return wide;
}

std::string from_utf16le(std::string_view wide, int code_page) {
  std::string bytes;
  const std::size_t unit_count = wide.size() / 2;
  if (unit_count == 0) return bytes;
  UConverter* converter = converter_for(code_page);
  if (converter == nullptr) return bytes;
  bytes.reserve(unit_count * bytes_per_unit(code_page));
  UChar units[chunk_units];
  for (std::size_t done = 0; done < unit_count;) {
    const std::size_t length = std::min(chunk_units, unit_count - done);
    read_le(wide.data() + 2 * done, length, units);
    done += length;
    from_unicode(converter, units, length, done == unit_count,
                 [&](const char* part, std::size_t part_length) { bytes.append(part, part_length); });
  }
  return bytes;
}

std::string convert(std::string_view bytes, int from_code_page, int to_code_page) {
  std::string converted;
  if (bytes.empty()) return converted;
  UConverter* from = converter_for(from_code_page, 0);
  UConverter* to = converter_for(to_code_page, 1);
  if (from == nullptr || to == nullptr) return converted;
  converted.reserve(likely_size(bytes.size(), to_code_page));
  UChar pivot[chunk_units];
  UChar* pivot_source = pivot;
  UChar* pivot_target = pivot;
  char buffer[chunk_units * 3];
  const char* source = bytes.data();
  const char* const source_end = source + bytes.size();
  for (bool reset = true;; reset = false) {
    char* target = buffer;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_convertEx(to, from, &target, buffer + sizeof buffer, &source, source_end, pivot,
                   &pivot_source, &pivot_target, pivot + chunk_units, reset, true, &status);
    converted.append(buffer, static_cast<std::size_t>(target - buffer));
    if (status != U_BUFFER_OVERFLOW_ERROR) return converted;
  }
}

std::string gbk(std::string_view utf8_text) { return from_utf16(to_utf16(utf8_text, utf8_code_page), gbk_code_page); }

}  // namespace platform::codepage
