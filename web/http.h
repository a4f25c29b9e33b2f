#pragma once
// One HTTP(S) request per call. By-reference arguments are pointers to the caller's variables;
// a null pointer is an omitted argument. Supplying `cookies` (even pointing at an empty Text)
// holds the cookies on the caller's side instead of the process-wide store.

#include "web/text.h"

namespace web {

enum Method { method_get = 0, method_post = 1, method_head = 2 };

Bytes http_request(const Text& url, int method = method_get, const Text& body = {},
                   Text* cookies = nullptr, Text* cookies_out = nullptr, Text* headers = nullptr,
                   Text* headers_out = nullptr, bool no_redirect = false, Bytes* body_bytes = nullptr,
                   const Text& proxy = {});

// The trimmed text after the first ":"; the empty Text without one.
Text header_value(const Text& line);

}  // namespace web
