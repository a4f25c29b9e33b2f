#pragma once
// A cpp-httplib server on 127.0.0.1, tuned as the storefront double is (no Nagle delay, unlimited
// keep-alive), serving the routes that `routes` sets up, until it is destroyed.

#include <httplib.h>

#include <functional>
#include <string>
#include <thread>

namespace bench {

class LoopbackServer {
 public:
  explicit LoopbackServer(const std::function<void(httplib::Server&)>& routes) {
    server_.set_tcp_nodelay(true);
    server_.set_keep_alive_max_count(1000000);
    routes(server_);
    port_ = server_.bind_to_any_port("127.0.0.1");
    listener_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~LoopbackServer() {
    server_.stop();
    listener_.join();
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& path) const { return address() + path; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread listener_;
};

// Answers every POST to `path` with `reply`, the same for all. The body is read and dropped:
// neither parsed nor recorded, so the server adds as little as it can to the figures.
inline void answer_posts(httplib::Server& routes, const std::string& path, std::string reply,
                         const std::string& content_type = "text/html") {
  routes.Post(path, [reply = std::move(reply), content_type](const httplib::Request&, httplib::Response& response,
                                                             const httplib::ContentReader& read_body) {
    read_body([](const char*, std::size_t) { return true; });
    response.set_content(reply, content_type.c_str());
  });
}

}  // namespace bench
