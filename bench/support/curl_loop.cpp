#include "bench/support/curl_loop.h"

namespace bench {
namespace {

std::size_t append_reply(char* data, std::size_t size, std::size_t count, void* reply) {
  static_cast<std::string*>(reply)->append(data, size * count);
  return size * count;
}

}  // namespace

CurlLoop::CurlLoop(const std::string& ca_file) : handle_(curl_easy_init()) {
  curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, append_reply);
  curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &reply_);
  if (!ca_file.empty()) curl_easy_setopt(handle_, CURLOPT_CAINFO, ca_file.c_str());
}

CurlLoop::~CurlLoop() { curl_easy_cleanup(handle_); }

const std::string& CurlLoop::post(const std::string& url, const std::string& body, const std::string& cookie) {
  reply_.clear();
  curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(handle_, CURLOPT_COOKIE, cookie.empty() ? nullptr : cookie.c_str());
  if (curl_easy_perform(handle_) != CURLE_OK) reply_.clear();
  return reply_;
}

const std::string& CurlLoop::get(const std::string& url) {
  reply_.clear();
  curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle_, CURLOPT_HTTPGET, 1L);
  if (curl_easy_perform(handle_) != CURLE_OK) reply_.clear();
  return reply_;
}

}  // namespace bench
