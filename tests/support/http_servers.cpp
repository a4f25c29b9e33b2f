#include "tests/support/http_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace test_servers {
namespace {

// The header name is matched in a lower-cased copy, and the number is read from the original at
// the same offset. 17 is the length of "\r\ncontent-length:", so the block must include the CR LF
// that ends its last line. Without the header, the length is 0.
std::size_t content_length(const std::string& header_block) {
  std::string lower(header_block);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::size_t at = lower.find("\r\ncontent-length:");
  return at == std::string::npos ? 0 : std::stoul(header_block.substr(at + 17));
}

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

// Binding port 0 lets the kernel pick; getsockname reads the chosen port back into `port`.
int listen_on_loopback(int& port, int backlog = 16) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, backlog) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port = ntohs(address.sin_port);
  return listener;
}

// Hands each connection to `serve` until `stopping` is set.
template <typename Serve>
void accept_until(int listener, const std::atomic<bool>& stopping, Serve serve) {
  // The 20 ms poll timeout bounds how long a destructor waits for this loop to notice `stopping`.
  while (!stopping) {
    pollfd waiting{listener, POLLIN, 0};
    if (poll(&waiting, 1, 20) <= 0) continue;
    const int socket = accept(listener, nullptr, nullptr);
    if (socket >= 0) serve(socket);
  }
}

}  // namespace

RawServer::RawServer(Responder responder) : responder_(std::move(responder)) {
  listener_ = listen_on_loopback(port_);
  acceptor_ = std::thread([this] { accept_loop(); });
}

RawServer::~RawServer() {
  stopping_ = true;
  acceptor_.join();
  {
    std::lock_guard lock(mutex_);
    // Shutting the sockets down wakes workers blocked in recv, so the joins below can finish. The
    // sockets are closed only after the joins, so no worker uses a descriptor number that has been
    // reused.
    for (int socket : sockets_) shutdown(socket, SHUT_RDWR);
  }
  for (std::thread& worker : workers_) worker.join();
  for (int socket : sockets_) close(socket);
  close(listener_);
}

std::string RawServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> RawServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void RawServer::accept_loop() {
  accept_until(listener_, stopping_, [this](int socket) {
    ++connections_;
    std::lock_guard lock(mutex_);
    sockets_.push_back(socket);
    workers_.emplace_back([this, socket] { serve(socket); });
  });
}

// Each pass first tries to frame a whole request from the bytes already buffered, and reads more
// only when none is complete. Several requests that arrive in one recv are therefore each
// answered. Example: headers end at offset 40 with Content-Length 5, so the request is 40 + 4 + 5
// = 49 bytes.
void RawServer::serve(int socket) {
  std::string received;
  char buffer[4096];
  for (;;) {
    const std::size_t end = received.find("\r\n\r\n");
    if (end != std::string::npos) {
      const std::size_t size = end + 4 + content_length(received.substr(0, end + 2));
      if (received.size() >= size) {
        const std::string request = received.substr(0, size);
        received.erase(0, size);
        {
          std::lock_guard lock(mutex_);
          requests_.push_back(request);
        }
        const Reply reply = responder_(request);
        // A silent reply sends nothing, and the loop goes on reading from the open connection.
        if (reply.silent) continue;
        if (send(socket, reply.bytes.data(), reply.bytes.size(), MSG_NOSIGNAL) < 0 || reply.close) break;
        // A trickle reply sends its repeats after the head and then ends the connection.
        if (reply.repeat_count > 0) {
          send_repeated(socket, reply);
          break;
        }
        continue;
      }
    }
    const ssize_t count = recv(socket, buffer, sizeof buffer, 0);
    if (count <= 0) break;
    received.append(buffer, static_cast<std::size_t>(count));
  }
  // Only shut down here; the destructor closes the descriptor.
  shutdown(socket, SHUT_RDWR);
}

void RawServer::send_repeated(int socket, const Reply& reply) {
  // Checking stopping_ on each round keeps a long trickle from holding up the destructor.
  for (int i = 0; i < reply.repeat_count && !stopping_; ++i) {
    if (reply.pause.count() > 0) std::this_thread::sleep_for(reply.pause);
    if (send(socket, reply.repeat.data(), reply.repeat.size(), MSG_NOSIGNAL) < 0) return;
  }
}

namespace {

// Copies what `from` has to `to`; false when `from` has ended or `to` is gone.
bool relay(int from, int to) {
  char buffer[16384];
  const ssize_t count = recv(from, buffer, sizeof buffer, 0);
  // A short send counts as failure, like a closed peer.
  return count > 0 && send(to, buffer, static_cast<std::size_t>(count), MSG_NOSIGNAL) == count;
}

}  // namespace

TunnelProxy::TunnelProxy(std::string connect_reply) : connect_reply_(std::move(connect_reply)) {
  listener_ = listen_on_loopback(port_);
  acceptor_ = std::thread([this] { accept_loop(); });
}

// Workers notice stopping_ within one 20 ms poll and close their own sockets.
TunnelProxy::~TunnelProxy() {
  stopping_ = true;
  acceptor_.join();
  for (std::thread& worker : workers_) worker.join();
  close(listener_);
}

void TunnelProxy::accept_loop() {
  accept_until(listener_, stopping_, [this](int client) {
    std::lock_guard lock(mutex_);
    workers_.emplace_back([this, client] { tunnel(client); });
  });
}

void TunnelProxy::tunnel(int client) {
  std::string request;
  char byte = 0;
  while (request.find("\r\n\r\n") == std::string::npos && recv(client, &byte, 1, 0) == 1) request += byte;
  const std::size_t port_at = request.find(':');
  const int target = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = loopback(port_at == std::string::npos ? 0 : std::stoi(request.substr(port_at + 1)));
  if (request.starts_with("CONNECT 127.0.0.1:") &&
      connect(target, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      send(client, connect_reply_.data(), connect_reply_.size(), MSG_NOSIGNAL) >= 0) {
    ++tunnels_;
    pollfd ends[2] = {{client, POLLIN, 0}, {target, POLLIN, 0}};
    while (!stopping_) {
      if (poll(ends, 2, 20) <= 0) continue;
      // Any event, hang-up included, leads to a relay; a zero-byte read ends the tunnel.
      if ((ends[0].revents && !relay(client, target)) || (ends[1].revents && !relay(target, client))) break;
    }
  }
  close(target);
  close(client);
}

// With backlog 0 and four non-blocking connects that nobody accepts, the queue stays full, so
// later connects stall.
NeverAccepting::NeverAccepting() {
  listener_ = listen_on_loopback(port_, 0);
  const sockaddr_in address = loopback(port_);
  for (int i = 0; i < 4; ++i) {
    const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    fillers_.push_back(filler);
  }
}

NeverAccepting::~NeverAccepting() {
  for (int filler : fillers_) close(filler);
  close(listener_);
}

// The Content-Length is the body's byte count.
std::string http_reply(const std::string& status, const std::string& header_lines, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\n" + header_lines + "Content-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

namespace {

Key make_key() { return Key(EVP_EC_gen("P-256")); }

void add_extension(X509* certificate, X509V3_CTX& context, int nid, const char* value) {
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (!extension) throw std::runtime_error("bad certificate extension");
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

// Signed by `issuer` with `issuer_key`; self-signed when `issuer` is null.
Certificate make_certificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key) {
  // The serial grows with each certificate, so every certificate made in one process has its own.
  static long serial = 1;
  Certificate certificate(X509_new());
  X509* c = certificate.get();
  X509_set_version(c, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c), serial++);
  // Valid from an hour ago for one day, so small clock differences do not matter.
  X509_gmtime_adj(X509_getm_notBefore(c), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c), 86400);
  X509_set_pubkey(c, key);
  X509_NAME* name = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1,
                             -1, 0);
  X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer) : name);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // With the issuer as context, the authority key identifier is taken from the CA's subject key
  // identifier.
  X509V3_set_ctx(&context, issuer ? issuer : c, c, nullptr, nullptr, 0);
  add_extension(c, context, NID_subject_key_identifier, "hash");
  if (issuer) {
    add_extension(c, context, NID_basic_constraints, "CA:FALSE");
    add_extension(c, context, NID_subject_alt_name, "IP:127.0.0.1");
    add_extension(c, context, NID_ext_key_usage, "serverAuth");
    add_extension(c, context, NID_authority_key_identifier, "keyid");
  } else {
    add_extension(c, context, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(c, context, NID_key_usage, "critical,keyCertSign,cRLSign");
  }
  if (X509_sign(c, issuer_key, EVP_sha256()) == 0) throw std::runtime_error("cannot sign certificate");
  return certificate;
}

}  // namespace

// Members are built in declaration order, so the CA key and certificate exist before the server
// certificate is signed with them.
TestAuthority::TestAuthority(const std::string& ca_file)
    : ca_key(make_key()),
      ca_certificate(make_certificate(ca_key.get(), "Quorvel test CA", nullptr, ca_key.get())),
      server_key(make_key()),
      server_certificate(make_certificate(server_key.get(), "127.0.0.1", ca_certificate.get(), ca_key.get())) {
  FILE* file = std::fopen(ca_file.c_str(), "w");
  if (!file || PEM_write_X509(file, ca_certificate.get()) != 1) throw std::runtime_error("cannot write " + ca_file);
  std::fclose(file);
}

}  // namespace test_servers
