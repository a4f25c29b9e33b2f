#pragma once
// The baseline client: one libcurl easy handle reused for every request, as a bare program
// would write it.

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
  CURL* handle_;
  std::string reply_;
};

}  // namespace bench
