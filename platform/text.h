#pragma once
// Text operations of the GUI run time. A Text is GBK bytes; positions count from 1 and a failed
// search gives -1. Searches match only at GBK character boundaries, so a trail byte (which can be
// an ASCII letter or "@") is never taken for a character of its own. Case folding touches only
// the ASCII letters A-Z/a-z. Spaces are the ASCII space and the GBK ideographic space A1 A1.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

using Text = std::string;   // GBK bytes (or UTF-8 bytes where a routine says so)
using Bytes = std::string;  // a counted block of bytes

// First match of `what` starting at byte `start` or later; start <= 1 searches the whole text.
// The empty `what` gives 1 when the searched part is not empty, -1 otherwise.
int find_text(std::string_view text, std::string_view what, int start = 1, bool ignore_case = false);

// Last match lying wholly within bytes 1 .. before-1; before <= 1 finds nothing; before-1 past
// the end searches the whole text.
int find_text_before(std::string_view text, std::string_view what, int before, bool ignore_case = false);

bool contains_text(std::string_view text, std::string_view what, bool ignore_case = false);

// Every occurrence, left to right, at character boundaries.
Text replace_all(std::string_view text, std::string_view from, std::string_view to,
                 bool ignore_case = false);

// Empty pieces between separators are kept, a trailing empty piece is dropped, the empty text
// gives no piece.
std::vector<Text> split_text(std::string_view text, std::string_view separator);

Text trim_spaces(std::string_view text);
Text remove_spaces(std::string_view text);
Text lower_ascii(std::string_view text);

// n <= 0 gives the empty Text, n >= length the whole text.
Text left_bytes(std::string_view text, int n);
Text right_bytes(std::string_view text, int n);

// Reads the full-width GBK forms (A3 A1..A3 FE) as ASCII and A1 A1 as a space, skips leading
// blanks, takes an optional sign and decimal digits; 0 when no digit follows.
int to_integer(std::string_view text);

// A Byte set taken as Text: the bytes up to the first zero byte.
Text bytes_to_text(std::string_view bytes);

}  // namespace platform
