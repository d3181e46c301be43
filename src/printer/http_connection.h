// One connection of the printer's HTTP server: its requests are read and answered in turn
// on the connection's own thread. The listener (http_listener.h) accepts connections and
// owns their lifetime.
#pragma once

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <functional>

#include "printer/http.h"

namespace printer {

struct Conn {
  explicit Conn(boost::asio::ip::tcp::socket s) : sock(std::move(s)) {}
  boost::asio::ip::tcp::socket sock;
  // Ends both directions; a blocked read or write on the connection's thread returns.
  void shutdown();
};

// Starts (true) or stops (false) the limit on one wait for the client: the whole of a
// request's headers, each read of its body, the write of the answer. A client that makes
// no progress within it loses its connection.
using ArmDeadline = std::function<void(bool on)>;

// Serves requests until the client closes, an exchange fails, or `closing` is set.
void serveConnection(Conn& c, const HTTPHandler& handler, const std::atomic<bool>& closing, const ArmDeadline& arm);

}  // namespace printer
