#pragma once
// Servers on 127.0.0.1 for the HTTP tests: a raw one that records the bytes of every request and
// answers with bytes the test gives, and a certificate authority made on the spot for HTTPS.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test_servers {

struct Reply {
  Reply(std::string bytes = {}, bool close = false, bool silent = false)
      : bytes(std::move(bytes)), close(close), silent(silent) {}
  // A hostile peer: after `head`, sends `repeat` `count` times, pausing `pause` before each,
  // then closes; it stops early when the client goes away. Finite on purpose, so that a client
  // without bounds ends the test with a wrong result rather than with the machine's memory.
  static Reply trickle(std::string head, std::string repeat, int count, std::chrono::milliseconds pause = {}) {
    Reply reply(std::move(head));
    reply.repeat = std::move(repeat);
    reply.repeat_count = count;
    reply.pause = pause;
    return reply;
  }

  std::string bytes;
  bool close = false;   // close the connection after the bytes
  bool silent = false;  // send nothing and keep the connection open
  std::string repeat;
  int repeat_count = 0;
  std::chrono::milliseconds pause{0};
};

// Reads each request (header block, then as many body bytes as its Content-Length says), records
// it, and answers with what the responder gives. Connections stay open between requests.
class RawServer {
 public:
  using Responder = std::function<Reply(const std::string& request)>;
  explicit RawServer(Responder responder);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const;
  std::vector<std::string> requests() const;
  int connections() const { return connections_; }

 private:
  void accept_loop();
  void serve(int socket);
  void send_repeated(int socket, const Reply& reply);

  Responder responder_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<int> sockets_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

// A forward proxy on 127.0.0.1 that answers CONNECT with `connect_reply` and then relays bytes
// both ways between the client and the host and port asked for.
class TunnelProxy {
 public:
  explicit TunnelProxy(std::string connect_reply);
  ~TunnelProxy();
  TunnelProxy(const TunnelProxy&) = delete;
  TunnelProxy& operator=(const TunnelProxy&) = delete;

  int port() const { return port_; }
  int tunnels() const { return tunnels_; }

 private:
  void accept_loop();
  void tunnel(int client);

  std::string connect_reply_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> tunnels_{0};
  std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

// A listener on 127.0.0.1 that never accepts, its backlog filled: a new connection never
// completes, as with a peer whose network drops every packet.
class NeverAccepting {
 public:
  NeverAccepting();
  ~NeverAccepting();
  NeverAccepting(const NeverAccepting&) = delete;
  NeverAccepting& operator=(const NeverAccepting&) = delete;
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

// A plain reply with a Content-Length; `header_lines` each end in CR LF.
std::string http_reply(const std::string& status, const std::string& header_lines, const std::string& body);

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Certificate = std::unique_ptr<X509, CertificateDeleter>;

// A CA, and a server certificate for 127.0.0.1 that it signed. The CA's certificate is written to
// `ca_file` as PEM.
struct TestAuthority {
  explicit TestAuthority(const std::string& ca_file);
  Key ca_key;
  Certificate ca_certificate;
  Key server_key;
  Certificate server_certificate;
};

}  // namespace test_servers
