#pragma once
// One HTTP(S) request per call. By-reference arguments are pointers to the caller's variables;
// a null pointer is an omitted argument. Supplying `cookies` (even pointing at an empty Text)
// holds the cookies on the caller's side instead of the process-wide store.
//
// `headers` is written back with the default lines added, but on the wire a line without a
// colon is left out: it is not a header line. A line with an empty value goes as "Name:".
// The path and query of `url` go on the request line as they stand (a space, a control byte or
// DEL as "%XX"). Every request is bounded and may be ended as the internet layer says
// (platform/inet.h: time, stall, size, cancellation); a request ended so, a redirect from HTTPS
// to plain HTTP among them, gives the empty result and an empty `headers_out`. A redirect that
// would carry the body to another origin is not followed: its reply is returned, as with
// `no_redirect`. `headers_out` is the final reply's header block, without trailers.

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
