// The printer's HTTP server: the listening socket, the accept loop that gives each
// connection a thread of its own (http_connection.h) up to a cap, the watchdog that shuts a
// connection whose client makes no progress, and the orderly stop.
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
  // Connections served at once; further ones wait in the listen queue until one ends.
  int maxConnections = 64;
  // How long one wait for a client may last: its request's headers, each read of its body,
  // the write of its answer (http_connection.h).
  std::chrono::milliseconds waitLimit{std::chrono::seconds(30)};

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
  // Runs one connection on a thread of its own; a thread that cannot be made, or a
  // connection that fails on it, ends that connection only.
  void startConnection(std::shared_ptr<Conn> c, const HTTPHandler& handler);
  // Forgets the connection and drops `held`, the caller's reference to it.
  void connectionEnded(Conn* c, std::shared_ptr<Conn>* held);

  boost::asio::io_context ioc_;
  boost::asio::ip::tcp::acceptor acceptor_{ioc_};
  boost::asio::ip::tcp::endpoint local_;
  std::atomic<bool> closing_{false};
  std::mutex mu_;
  std::condition_variable idle_, watchCv_;  // idle_: a connection ended
  std::map<Conn*, Entry> conns_;
  int active_ = 0;      // connection threads still running; guarded by mu_
  int threadless_ = 0;  // connections closed for want of a thread since the last log line
  std::chrono::steady_clock::time_point threadlessLogged_;
  bool stopWatch_ = false;
};

}  // namespace printer
