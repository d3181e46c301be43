// The sandbox service: the route table, the behaviour rules and the state, and the one
// place where a request becomes an answer.
#pragma once

#include <boost/asio/ip/tcp.hpp>

#include "behaviour.h"
#include "router.h"
#include "store.h"

namespace sandbox {

using Response = http::response<http::string_body>;

struct App {
  Router router;
  Rules rules;
  Store store;
  bool verbose = false;  // one line per request on standard error (credentials masked)

  // Applies the behaviour of the request's credential around the route's handler; the
  // receipt the exchange issued, if any, goes to `issuedReceipt`.
  Response handle(const Request& req, std::string* issuedReceipt = nullptr);
};

// Accepts connections for ever, each served on a thread of its own.
void serve(boost::asio::ip::tcp::acceptor& acceptor, App& app);

}  // namespace sandbox
