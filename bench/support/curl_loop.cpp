/*
 * Wraps one reused libcurl easy handle so that each GET or POST writes its body into a single
 * member string and returns it. A reference to that string is returned, and the next request
 * overwrites it.
 */
#include "bench/support/curl_loop.h"

namespace bench {

std::size_t CurlLoop::append_reply(char* data, std::size_t size, std::size_t count, void* self) {
  auto* loop = static_cast<CurlLoop*>(self);
  // Only the first chunk reserves, using Content-Length when the server sends one. Returning the
  // full byte count tells libcurl the chunk was taken.
  if (loop->reply_.empty()) {
    curl_off_t length = -1;
    if (curl_easy_getinfo(loop->handle_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
      loop->reply_.reserve(static_cast<std::size_t>(length));
  }
  loop->reply_.append(data, size * count);
  return size * count;
}

CurlLoop::CurlLoop(const std::string& ca_file) : handle_(curl_easy_init()) {
  curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, append_reply);
  curl_easy_setopt(handle_, CURLOPT_WRITEDATA, this);
  if (!ca_file.empty()) curl_easy_setopt(handle_, CURLOPT_CAINFO, ca_file.c_str());
}

CurlLoop::~CurlLoop() { curl_easy_cleanup(handle_); }

const std::string& CurlLoop::post(const std::string& url, const std::string& body, const std::string& cookie) {
  reply_.clear();
  curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  // Passing null drops the cookie a previous post set on the reused handle.
  curl_easy_setopt(handle_, CURLOPT_COOKIE, cookie.empty() ? nullptr : cookie.c_str());
  // A failed transfer may have appended part of a body, so it is cleared to keep the
  // empty-on-failure rule.
  if (curl_easy_perform(handle_) != CURLE_OK) reply_.clear();
  return reply_;
}

const std::string& CurlLoop::get(const std::string& url) {
  reply_.clear();
  curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
  // Needed on the reused handle to switch it back from POST after an earlier `post`.
  curl_easy_setopt(handle_, CURLOPT_HTTPGET, 1L);
  if (curl_easy_perform(handle_) != CURLE_OK) reply_.clear();
  return reply_;
}

}  // namespace bench
