#pragma once
// A cpp-httplib server on 127.0.0.1, tuned as the storefront double is (no Nagle delay, unlimited
// keep-alive), serving the routes that `routes` sets up, until it is destroyed.

#include <httplib.h>

#include <algorithm>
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

// Serves `reply` in slices straight from the caller's string, which must outlive the reply, so
// the server adds no copy of its own to the process's memory.
inline void serve_in_place(httplib::Response& response, const std::string& reply, const char* content_type) {
  response.set_content_provider(reply.size(), content_type,
                                [&reply](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                  sink.write(reply.data() + offset, std::min<std::size_t>(length, 1 << 16));
                                  return true;
                                });
}

// Answers every POST to `path` with `reply`, the same for all. The body is read and dropped:
// neither parsed nor recorded, so the server adds as little as it can to the figures. A large
// reply is served in place, a small one copied (the cheaper way for it).
inline void answer_posts(httplib::Server& routes, const std::string& path, std::string reply,
                         const std::string& content_type = "text/html") {
  routes.Post(path, [reply = std::move(reply), content_type](const httplib::Request&, httplib::Response& response,
                                                             const httplib::ContentReader& read_body) {
    read_body([](const char*, std::size_t) { return true; });
    if (reply.size() > 64 * 1024)
      serve_in_place(response, reply, content_type.c_str());
    else
      response.set_content(reply, content_type.c_str());
  });
}

}  // namespace bench
