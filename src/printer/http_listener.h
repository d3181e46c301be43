// The printer's HTTP server: the listening socket, the accept loop that gives each
// connection a thread of its own (http_connection.h), the watchdog that shuts a socket whose
// request headers take longer than 30 seconds, and the orderly stop.
#pragma once

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"
#include "printer/http.h"
#include "printer/http_connection.h"

namespace printer {

class HTTPListener {
 public:
  // Binds and listens on "host:port" ("[v6]:port"; an empty host is 127.0.0.1).
  base::Error open(const std::string& addr);
  // Accepts connections until close; returns "http: Server closed" once every connection's
  // thread is done.
  base::Error serve(const HTTPHandler& handler);
  // Stops accepting (a blocked accept is woken by a connection of our own) and ends every
  // connection; serve returns once their threads are done.
  void close();

 private:
  struct Entry {
    std::shared_ptr<Conn> conn;
    std::optional<std::chrono::steady_clock::time_point> deadline;
  };

  void arm(Conn& c, bool on);
  void watch();

  boost::asio::io_context ioc_;
  boost::asio::ip::tcp::acceptor acceptor_{ioc_};
  boost::asio::ip::tcp::endpoint local_;
  std::atomic<bool> closing_{false};
  std::mutex mu_;
  std::condition_variable idle_, watchCv_;
  std::map<Conn*, Entry> conns_;
  int active_ = 0;  // connection threads still running; guarded by mu_
  bool stopWatch_ = false;
};

}  // namespace printer
