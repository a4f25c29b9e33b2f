/*
 * Puts a TLS front on a plain loopback server. It forwards every GET and POST path, carrying the
 * request's cookie, body and content type, over one kept-alive client. It copies back the status,
 * body, content type and Set-Cookie headers. The server thread runs from construction until
 * destruction.
 */
#include "bench/support/tls_front.h"

namespace bench {

// `authority_` is declared before `server_`, so the certificate and key exist by the time the TLS
// server is built from them.
TlsFront::TlsFront(int backend_port, const std::string& ca_file)
    : authority_(ca_file),
      server_(authority_.server_certificate.get(), authority_.server_key.get()),
      backend_("127.0.0.1", backend_port) {
  backend_.set_tcp_nodelay(true);
  backend_.set_keep_alive(true);
  server_.set_tcp_nodelay(true);
  server_.set_keep_alive_max_count(1000000);
  const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
    pass_on(request, response);
  };
  server_.Get(".*", handler);
  server_.Post(".*", handler);
  port_ = server_.bind_to_any_port("127.0.0.1");
  listener_ = std::thread([this] { server_.listen_after_bind(); });
}

TlsFront::~TlsFront() {
  server_.stop();
  listener_.join();
}

std::string TlsFront::address() const { return "https://127.0.0.1:" + std::to_string(port_); }

void TlsFront::pass_on(const httplib::Request& request, httplib::Response& response) {
  httplib::Headers headers;
  if (request.has_header("Cookie")) headers.emplace("Cookie", request.get_header_value("Cookie"));
  // The server may handle requests on several threads, and they all share one backend client, so
  // each forward is done under this lock.
  std::lock_guard lock(backend_mutex_);
  const httplib::Result result =
      request.method == "POST"
          ? backend_.Post(request.path, headers, request.body, request.get_header_value("Content-Type").c_str())
          : backend_.Get(request.path, headers);
  // When the backend cannot be reached, the caller gets 502 with no body.
  if (!result) {
    response.status = 502;
    return;
  }
  response.status = result->status;
  for (const auto& [name, value] : result->headers)
    if (name == "Set-Cookie") response.headers.emplace(name, value);
  response.set_content(result->body, result->get_header_value("Content-Type").c_str());
}

}  // namespace bench
