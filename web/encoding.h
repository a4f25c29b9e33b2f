#pragma once
// GBK <-> UTF-8 through UTF-16, and percent-encoding of form values.

#include <optional>
#include <string>

#include "web/text.h"

namespace web {

// UTF-16LE bytes ending with one zero unit; the empty text gives the empty Byte set.
Bytes widen_text(const Text& text, std::optional<int> code_page = std::nullopt);
Text narrow_text(const Bytes& wide, std::optional<int> code_page = std::nullopt);
Text gbk_to_utf8(const Text& text);
Text utf8_to_gbk(const Text& text);
Text url_encode(const Text& text, bool keep_safe = false, bool utf8 = false);

}  // namespace web
