#pragma once
// Merging cookie strings ("a=1; b=2").

#include <vector>

#include "web/text.h"

namespace web {

Text merge_cookies(Text& old_cookies, Text& new_cookies);
Text cookie_name(const Text& cookie);
bool has_cookie(const std::vector<Text>& cookies, const Text& name);
Text join_unique(const Text& text, const Text& separator);
int find_text_in_array(const std::vector<Text>& items, const Text& text);  // from 1; -1

}  // namespace web
