/*
 * Speaks minimal HTTP/1.1 over one loopback TCP socket, optionally wrapped in OpenSSL TLS. Free
 * functions build complete request strings up front. RawConnection writes each one and reads back
 * the reply until the head's Content-Length is satisfied. The reply is kept in a member buffer,
 * and the returned body view stays valid only until the next `exchange`.
 */
#include "bench/support/raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace bench {
namespace {

int port_of(const std::string& address) { return std::atoi(address.c_str() + address.rfind(':') + 1); }

int connect_to_loopback(int port) {
  const int socket_fd = socket(AF_INET, SOCK_STREAM, 0);
  if (socket_fd < 0) return -1;
  const int on = 1;
  setsockopt(socket_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<std::uint16_t>(port));
  peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(socket_fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    ::close(socket_fd);
    return -1;
  }
  return socket_fd;
}

// The value of Content-Length in a reply's head; -1 without one.
long content_length(std::string_view head) {
  std::string lower(head);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::size_t at = lower.find("\r\ncontent-length:");
  // Lower-casing makes the header name match in any case. The offset 17 is the length of
  // "\r\ncontent-length:", and atol skips the spaces that follow.
  return at == std::string::npos ? -1 : std::atol(lower.c_str() + at + 17);
}

std::string request_head(std::string_view method, const std::string& address, const std::string& path) {
  return std::string(method) + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_of(address)) +
         "\r\nAccept: */*\r\n";
}

}  // namespace

std::string post_request(const std::string& address, const std::string& path, const std::string& body,
                         const std::string& cookie) {
  std::string request = request_head("POST", address, path);
  if (!cookie.empty()) request += "Cookie: " + cookie + "\r\n";
  request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
             "\r\n\r\n" + body;
  return request;
}

std::string get_request(const std::string& address, const std::string& path) {
  return request_head("GET", address, path) + "\r\n";
}

RawConnection::RawConnection(const std::string& address, const std::string& ca_file)
    : socket_(connect_to_loopback(port_of(address))) {
  // Only an address starting with "https:" gets TLS. Otherwise the connection stays plain on the
  // open socket.
  if (socket_ < 0 || !address.starts_with("https:")) return;
  context_ = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
  // If the authority file fails to load, `tls_` stays null while `context_` is set, which makes
  // `is_open` false.
  if (SSL_CTX_load_verify_locations(context_, ca_file.c_str(), nullptr) != 1) return;
  tls_ = SSL_new(context_);
  SSL_set_fd(tls_, socket_);
  if (SSL_connect(tls_) != 1) {
    SSL_free(tls_);
    tls_ = nullptr;
  }
}

RawConnection::~RawConnection() { close(); }

// The pointers and socket are reset after freeing, so a second call, from the destructor after an
// explicit close, finds nothing to free.
void RawConnection::close() {
  if (tls_ != nullptr) {
    SSL_shutdown(tls_);
    SSL_free(tls_);
  }
  if (context_ != nullptr) SSL_CTX_free(context_);
  if (socket_ >= 0) ::close(socket_);
  tls_ = nullptr;
  context_ = nullptr;
  socket_ = -1;
}

bool RawConnection::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const long written = tls_ != nullptr ? SSL_write(tls_, bytes.data(), static_cast<int>(bytes.size()))
                                         : ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (written <= 0) return false;
    // Both SSL_write and send may write fewer bytes than asked, so the loop carries on with the
    // rest.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

long RawConnection::read_some(char* into, std::size_t size) {
  return tls_ != nullptr ? SSL_read(tls_, into, static_cast<int>(size)) : ::recv(socket_, into, size, 0);
}

std::string_view RawConnection::exchange(std::string_view request) {
  reply_.clear();
  if (!is_open() || !write_all(request)) return {};
  std::size_t head_end = std::string::npos;
  long length = -1;
  char chunk[16384];
  // Until the head is complete, the first clause alone keeps reading. After that, it reads until
  // the buffer holds the head plus Content-Length bytes.
  while (head_end == std::string::npos || reply_.size() < head_end + static_cast<std::size_t>(length)) {
    const long got = read_some(chunk, sizeof chunk);
    if (got <= 0) return {};
    reply_.append(chunk, static_cast<std::size_t>(got));
    // The head ends at the first blank line. `head_end` is moved past its four bytes so it indexes
    // the body's start.
    if (head_end == std::string::npos && (head_end = reply_.find("\r\n\r\n")) != std::string::npos) {
      head_end += 4;
      length = content_length(std::string_view(reply_).substr(0, head_end));
      // A reply without Content-Length gives an empty result, since its end could not be found.
      if (length < 0) return {};
      reply_.reserve(head_end + static_cast<std::size_t>(length));
    }
  }
  return std::string_view(reply_).substr(head_end);
}

}  // namespace bench
