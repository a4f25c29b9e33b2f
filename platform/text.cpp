#include "platform/text.h"

#include <climits>
#include <cstdint>

namespace platform {
namespace {

constexpr std::size_t npos = std::string_view::npos;

bool is_lead_byte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

// A lead byte followed by any byte is one double-byte character; a lead byte at the very end
// stands alone.
std::size_t char_length(std::string_view text, std::size_t at) {
  return is_lead_byte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
}

char fold_ascii(char byte) { return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + ('a' - 'A')) : byte; }

// Whether `what` stands at byte `at` (a character boundary) of `text`; at + what.size() must not
// pass the end. Case folding applies to single-byte characters only: the bytes of a double-byte
// character always compare exactly.
bool matches_at(std::string_view text, std::size_t at, std::string_view what, bool ignore_case) {
  if (!ignore_case) return text.compare(at, what.size(), what) == 0;
  const std::size_t end = at + what.size();
  for (std::size_t i = at; i < end;) {
    const std::size_t length = char_length(text, i);
    if (length == 1) {
      if (fold_ascii(text[i]) != fold_ascii(what[i - at])) return false;
    } else {
      if (text[i] != what[i - at]) return false;
      if (i + 1 < end && text[i + 1] != what[i + 1 - at]) return false;
    }
    i += length;
  }
  return true;
}

// The first character boundary at or after byte `at`, walking from the boundary `boundary`
// (which lies at or before `at`).
std::size_t next_boundary(std::string_view text, std::size_t boundary, std::size_t at) {
  while (boundary < at) boundary += char_length(text, boundary);
  return boundary;
}

// The first match of a non-empty `what` starting at a character boundary at or after the
// boundary `from`; npos when there is none.
std::size_t find_from_boundary(std::string_view text, std::string_view what, std::size_t from,
                               bool ignore_case) {
  std::size_t boundary = from;
  if (!ignore_case) {
    // A byte search proposes candidates; one that starts on a trail byte is passed over.
    for (;;) {
      const std::size_t candidate = text.find(what, boundary);
      if (candidate == npos) return npos;
      boundary = next_boundary(text, boundary, candidate);
      if (boundary == candidate) return candidate;
    }
  }
  for (; boundary < text.size() && what.size() <= text.size() - boundary; boundary += char_length(text, boundary))
    if (matches_at(text, boundary, what, true)) return boundary;
  return npos;
}

bool is_space_char(std::string_view text, std::size_t at, std::size_t length) {
  if (length == 1) return text[at] == ' ';
  return static_cast<unsigned char>(text[at]) == 0xA1 && static_cast<unsigned char>(text[at + 1]) == 0xA1;
}

int to_position(std::size_t index) { return index >= static_cast<std::size_t>(INT_MAX) ? -1 : static_cast<int>(index) + 1; }

}  // namespace

int find_text(std::string_view text, std::string_view what, int start, bool ignore_case) {
  const std::size_t from = start <= 1 ? 0 : static_cast<std::size_t>(start) - 1;
  if (from >= text.size()) return -1;
  if (what.empty()) return 1;
  const std::size_t found = find_from_boundary(text, what, next_boundary(text, 0, from), ignore_case);
  return found == npos ? -1 : to_position(found);
}

int find_text_before(std::string_view text, std::string_view what, int before, bool ignore_case) {
  if (before <= 1) return -1;
  // Only bytes 1 .. before-1 are searched; cutting the text there keeps its boundaries.
  const std::string_view searched = text.substr(0, static_cast<std::size_t>(before) - 1);
  if (searched.empty()) return -1;
  if (what.empty()) return 1;
  std::size_t last = npos;
  for (std::size_t from = 0; from < searched.size();) {
    const std::size_t found = find_from_boundary(searched, what, from, ignore_case);
    if (found == npos) break;
    last = found;
    from = found + char_length(searched, found);
  }
  return last == npos ? -1 : to_position(last);
}

bool contains_text(std::string_view text, std::string_view what, bool ignore_case) {
  return find_text(text, what, 1, ignore_case) != -1;
}

Text replace_all(std::string_view text, std::string_view from, std::string_view to, bool ignore_case) {
  if (from.empty()) return Text(text);
  Text result;
  result.reserve(text.size());
  std::size_t copied = 0;    // bytes of `text` already in the result
  std::size_t boundary = 0;  // where the next search starts
  for (;;) {
    const std::size_t found = find_from_boundary(text, from, boundary, ignore_case);
    if (found == npos) break;
    result.append(text, copied, found - copied);
    result.append(to);
    copied = found + from.size();
    boundary = next_boundary(text, found, copied);
  }
  result.append(text, copied);
  return result;
}

std::vector<Text> split_text(std::string_view text, std::string_view separator) {
  std::vector<Text> pieces;
  if (text.empty()) return pieces;
  if (separator.empty()) {
    pieces.emplace_back(text);
    return pieces;
  }
  // Two passes over the separators: the first counts the pieces, so that the array is
  // allocated once even for millions of them.
  auto for_each_piece = [&](auto&& take) {
    std::size_t piece_start = 0;
    std::size_t boundary = 0;
    for (;;) {
      const std::size_t found = find_from_boundary(text, separator, boundary, false);
      if (found == npos) break;
      take(text.substr(piece_start, found - piece_start));
      piece_start = found + separator.size();
      boundary = next_boundary(text, found, piece_start);
    }
    if (piece_start < text.size()) take(text.substr(piece_start));
  };
  std::size_t count = 0;
  for_each_piece([&](std::string_view) { ++count; });
  pieces.reserve(count);
  for_each_piece([&](std::string_view piece) { pieces.emplace_back(piece); });
  return pieces;
}

Text trim_spaces(std::string_view text) {
  std::size_t first = npos;  // start of the first character that is not a space
  std::size_t end = 0;       // end of the last character that is not a space
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = char_length(text, i);
    if (!is_space_char(text, i, length)) {
      if (first == npos) first = i;
      end = i + length;
    }
    i += length;
  }
  return first == npos ? Text() : Text(text.substr(first, end - first));
}

Text remove_spaces(std::string_view text) {
  Text result;
  result.reserve(text.size());
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = char_length(text, i);
    if (is_space_char(text, i, length)) {
      result.append(text, run_start, i - run_start);
      run_start = i + length;
    }
    i += length;
  }
  result.append(text, run_start);
  return result;
}

Text lower_ascii(std::string_view text) {
  Text result(text);
  for (std::size_t i = 0; i < result.size();) {
    const std::size_t length = char_length(result, i);
    if (length == 1) result[i] = fold_ascii(result[i]);
    i += length;
  }
  return result;
}

Text left_bytes(std::string_view text, int n) {
  if (n <= 0) return {};
  return Text(text.substr(0, static_cast<std::size_t>(n)));
}

Text right_bytes(std::string_view text, int n) {
  if (n <= 0) return {};
  const std::size_t count = static_cast<std::size_t>(n);
  return count >= text.size() ? Text(text) : Text(text.substr(text.size() - count));
}

int to_integer(std::string_view text) {
  // Reads one character, full-width forms as their ASCII counterparts; any other double-byte
  // character reads as a byte that is neither blank, sign nor digit.
  std::size_t at = 0;
  auto next = [&]() -> char {
    if (at >= text.size()) return '\0';
    const std::size_t length = char_length(text, at);
    const unsigned char first = static_cast<unsigned char>(text[at]);
    at += length;
    if (length == 1) return static_cast<char>(first);
    const unsigned char second = static_cast<unsigned char>(text[at - 1]);
    if (first == 0xA3 && second >= 0xA1 && second <= 0xFE) return static_cast<char>(second - 0x80);
    if (first == 0xA1 && second == 0xA1) return ' ';
    return '\x80';
  };
  auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };

  char c = next();
  while (is_blank(c)) c = next();
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = next();
  }
  std::int64_t value = 0;
  for (; c >= '0' && c <= '9'; c = next()) {
    // Out of range clamps as the platform's atoi does.
    if (value <= std::int64_t{INT_MAX} + 1) value = value * 10 + (c - '0');
  }
  if (negative) return value > std::int64_t{INT_MAX} ? INT_MIN : -static_cast<int>(value);
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

Text bytes_to_text(std::string_view bytes) { return Text(bytes.substr(0, bytes.find('\0'))); }

}  // namespace platform
