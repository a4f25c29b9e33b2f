#pragma once
// The baseline client: one libcurl easy handle reused for every request, as a bare program
// would write it. The reply's buffer is reserved from its Content-Length, when it has one.

#include <curl/curl.h>

#include <string>

namespace bench {

class CurlLoop {
 public:
  // `ca_file`: the certificate authority to trust for HTTPS; empty for the system's.
  explicit CurlLoop(const std::string& ca_file = {});
  ~CurlLoop();
  CurlLoop(const CurlLoop&) = delete;
  CurlLoop& operator=(const CurlLoop&) = delete;

  // The reply body; empty on failure.
  const std::string& post(const std::string& url, const std::string& body, const std::string& cookie = {});
  const std::string& get(const std::string& url);

 private:
  static std::size_t append_reply(char* data, std::size_t size, std::size_t count, void* self);

  CURL* handle_;
  std::string reply_;
};

}  // namespace bench
