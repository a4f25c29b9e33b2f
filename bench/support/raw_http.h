#pragma once
// The floor under every HTTP figure: requests built beforehand and written one after another on
// one kept-alive connection to 127.0.0.1 (plain, or TLS for an "https" address), each reply read
// up to the length it announces. No URL parsing, no header handling, no copies beyond the read.

#include <openssl/ssl.h>

#include <string>
#include <string_view>

namespace bench {

// "POST <path> HTTP/1.1" to the address with the headers a form POST needs, the cookie when
// given, and the body.
std::string post_request(const std::string& address, const std::string& path, const std::string& body,
                         const std::string& cookie = {});
// "GET <path> HTTP/1.1" to the address.
std::string get_request(const std::string& address, const std::string& path);

class RawConnection {
 public:
  // `address`: "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>"; `ca_file` the authority
  // to trust for TLS.
  explicit RawConnection(const std::string& address, const std::string& ca_file = {});
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool is_open() const { return socket_ >= 0 && (context_ == nullptr || tls_ != nullptr); }

  // Writes the request and reads its reply into a buffer reserved from its Content-Length; the
  // reply's body, empty on failure.
  std::string_view exchange(std::string_view request);

 private:
  bool write_all(std::string_view bytes);
  long read_some(char* into, std::size_t size);
  void close();

  int socket_ = -1;
  SSL_CTX* context_ = nullptr;
  SSL* tls_ = nullptr;
  std::string reply_;
};

}  // namespace bench
