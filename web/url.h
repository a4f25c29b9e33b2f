#pragma once
// Taking an address apart: host, port, path, and the text between two delimiters.

#include <optional>

#include "web/text.h"

namespace web {

// "#引号" in a delimiter stands for a double quote.
Text text_between(const Text& text, const Text& start_delimiter, const Text& end_delimiter,
                  int start_position = 0, bool ignore_case = false);
Text url_host(const Text& url, bool registrable_only = false, bool keep_port = false,
              std::optional<int> levels = std::nullopt);
int url_port(const Text& url);
Text url_path(const Text& url);

}  // namespace web
