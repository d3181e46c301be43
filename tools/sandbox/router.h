// The route table: one handler per endpoint. A handler reads the exchange's request and
// fills its answer; the behaviour of the request's credential is applied around it.
#pragma once

#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "behaviour.h"
#include "store.h"

namespace sandbox {

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;

struct Exchange {
  const Request& req;
  std::string path;        // the target without its query
  std::string param;       // what the route's trailing "{...}" matched
  std::string credential;  // the x-api-key header, else the bearer token; may be empty
  const Behaviour& behaviour;
  Store& store;

  // The answer.
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::string issuedReceipt;  // the receipt this exchange issued, if any

  std::string header(std::string_view name) const;
  void json(int status, const nlohmann::ordered_json& value);
  void error(int status, const std::string& message);  // {"error": message}
};

using Handler = void (*)(Exchange&);

class Router {
 public:
  // A pattern is an exact path, or a prefix followed by "{name}" that matches the
  // non-empty rest of the path.
  void add(std::string method, std::string pattern, Handler handler);
  // 404 for an unknown path, 405 for a known path asked with another method.
  void dispatch(Exchange& ex) const;

 private:
  struct Route {
    std::string method;
    std::string prefix;  // the pattern without its "{...}"
    bool hasParam;
    Handler handler;
  };
  std::vector<Route> routes_;
};

// Each front end registers its endpoints here.
void addKeyChannelRoutes(Router& r);
void addAccountChannelRoutes(Router& r);
void addPortalRoutes(Router& r);

// A 64-character hexadecimal SHA-256 text.
bool isSHA256Hex(const std::string& s);

}  // namespace sandbox
