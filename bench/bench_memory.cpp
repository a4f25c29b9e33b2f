// The peak memory of reading a 50 MB reply with http_request beside a bare libcurl loop that
// reserves its buffer from the reply's Content-Length and reads it into that one string, and the
// raw-socket floor doing the same on a connection of its own.

#include <memory>
#include <string>

#include "bench/support/curl_loop.h"
#include "bench/support/loopback_server.h"
#include "bench/support/raw_http.h"
#include "bench/support/rounds.h"
#include "web/http.h"

namespace {

constexpr std::size_t big_reply_size = 50 * 1024 * 1024;

std::shared_ptr<bench::LoopbackServer> big_reply_server() {
  static const std::string big_reply(big_reply_size, 'x');
  return std::make_shared<bench::LoopbackServer>([](httplib::Server& routes) {
    routes.Get("/big", [](const httplib::Request&, httplib::Response& response) {
      bench::serve_in_place(response, big_reply, "application/octet-stream");
    });
  });
}

std::vector<bench::Variant> reply_variants() {
  auto server = big_reply_server();
  const std::string url = server->url("/big");
  auto size = std::make_shared<std::size_t>(0);
  const auto check = [size, server] {
    return *size == big_reply_size ? std::string() : "the reply was cut short at " + std::to_string(*size) + " bytes";
  };
  return {
      {"quorvel", [url, size] { *size = web::http_request(url).size(); }, {}, check},
      {"libcurl_reserved",
       [url, size] {
         bench::CurlLoop client;
         *size = client.get(url).size();
       },
       {}, check},
      {"raw_socket",
       [address = server->address(), request = bench::get_request(server->address(), "/big"), size] {
         bench::RawConnection connection(address);
         *size = connection.exchange(request).size();
       },
       {}, check},
  };
}

}  // namespace

int main(int argc, char** argv) {
  return bench::run_figures(argc, argv,
                            {{"reply_50mb", reply_variants,
                              {{"libcurl_reserved", bench::Measure::peak_memory, 3}},
                              {bench::Measure::time, bench::Measure::peak_memory}}});
}
