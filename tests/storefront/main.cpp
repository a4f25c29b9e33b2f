// The storefront double as a program, to try Quorvel against by hand. Runs until Ctrl-C.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "storefront/storefront.h"

namespace {

// Printed for an unknown option, an option missing its value, or a malformed --dir or --order.
constexpr const char* usage =
    "usage: storefront [--port N] [--account A] [--password P] [--number N] [--key K]\n"
    "                  [--dir ID=NAME]... [--order NUMBER,TITLE,ACCOUNT]...\n"
    "                  [--fail-listing] [--fail-status-updates] [--order-delay MS]\n"
    "Account, password, number and key are compared with the bytes the program sends (GBK):\n"
    "keep them ASCII here. Directory names and order fields are served as UTF-8.\n";

// Splits at the first two commas only. For example, "A,B,C,D" gives number "A", title "B" and
// account "C,D". Fewer than two commas return false and leave order unchanged.
bool parse_order(std::string_view text, storefront::Order& order) {
  const auto first = text.find(',');
  const auto second = first == std::string_view::npos ? first : text.find(',', first + 1);
  if (second == std::string_view::npos) return false;
  order = {std::string(text.substr(0, first)), std::string(text.substr(first + 1, second - first - 1)),
           std::string(text.substr(second + 1))};
  return true;
}

// The two flags take no value. Every other option consumes the next argument, and a missing one
// returns false.
bool parse_arguments(int argc, char** argv, int& port, storefront::Config& config) {
  // The first --dir or --order drops main's defaults; any later ones are added after it.
  bool own_directories = false;
  bool own_orders = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--fail-listing") {
      config.listing_succeeds = false;
      continue;
    }
    if (option == "--fail-status-updates") {
      config.fail_status_updates = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    if (option == "--port") {
      // atoi gives 0 for text that is not a number. Storefront::start then binds to any free port.
      port = std::atoi(value.c_str());
    } else if (option == "--account") {
      config.account = value;
    } else if (option == "--password") {
      config.password = value;
    } else if (option == "--number") {
      config.supplier_number = value;
    } else if (option == "--key") {
      config.supplier_key = value;
    } else if (option == "--order-delay") {
      // Delays the order query's reply by this many milliseconds. A value of zero or less means no
      // delay.
      config.order_query_delay = std::chrono::milliseconds(std::atoi(value.c_str()));
    } else if (option == "--dir") {
      const auto equals = value.find('=');
      if (equals == std::string::npos) return false;
      if (!own_directories) config.directories.clear();
      own_directories = true;
      config.directories.push_back({value.substr(0, equals), value.substr(equals + 1)});
    } else if (option == "--order") {
      storefront::Order order;
      if (!parse_order(value, order)) return false;
      if (!own_orders) config.orders.clear();
      own_orders = true;
      config.orders.push_back(order);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  storefront::Config config;
  // Defaults used when no --dir or --order is given.
  config.directories = {{"12", "话费充值"}, {"15", "Q币"}, {"21", "游戏点卡"}};
  config.orders = {{"D20240101001", "Q币10元", "123456789"}, {"D20240101002", "话费50元", "13800000000"}};
  int port = 8080;
  if (!parse_arguments(argc, argv, port, config)) {
    std::cerr << usage;
    return 2;
  }

  // Blocked before the server's threads start, so that only sigwait sees them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  storefront::Storefront server(config);
  if (!server.start(port)) {
    std::cerr << "storefront: cannot listen on 127.0.0.1:" << port << "\n";
    return 1;
  }
  std::cout << "storefront listening on " << server.address() << " (account " << config.account
            << ", supplier number " << config.supplier_number << "); Ctrl-C ends it" << std::endl;
  int signal = 0;
  // Blocks until SIGINT or SIGTERM arrives, then stops the server before reporting how many
  // requests it recorded.
  sigwait(&signals, &signal);
  server.stop();
  std::cout << server.requests().size() << " requests served" << std::endl;
  return 0;
}
