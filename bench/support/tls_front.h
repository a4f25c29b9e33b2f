#pragma once
// HTTPS in front of a plain loopback server: a TLS server on 127.0.0.1 with a certificate from a
// certificate authority made on the spot, passing every request on to the plain server over one
// kept-alive connection and its reply back (status, body, content type, cookies).

#include <httplib.h>

#include <mutex>
#include <string>
#include <thread>

#include "tests/support/http_servers.h"

namespace bench {

class TlsFront {
 public:
  // `ca_file` receives the authority's certificate (PEM) for the clients to trust.
  TlsFront(int backend_port, const std::string& ca_file);
  ~TlsFront();
  TlsFront(const TlsFront&) = delete;
  TlsFront& operator=(const TlsFront&) = delete;

  // "https://127.0.0.1:<port>"
  std::string address() const;

 private:
  void pass_on(const httplib::Request& request, httplib::Response& response);

  test_servers::TestAuthority authority_;
  httplib::SSLServer server_;
  std::mutex backend_mutex_;
  httplib::Client backend_;
  int port_ = 0;
  std::thread listener_;
};

}  // namespace bench
