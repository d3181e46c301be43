// A scripted stand-in for the service behind Client::httpDo: answers are queued per
// "METHOD URL"; the last queued answer repeats; requests are recorded in order.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/http.h"

namespace quiraapi_test {

struct FakeService {
  std::map<std::string, std::deque<net::Response>> answers;
  std::vector<net::Request> requests;

  void on(const std::string& method, const std::string& url, int status, std::string body) {
    net::Response r;
    r.status = status;
    r.body = std::move(body);
    answers[method + " " + url].push_back(std::move(r));
  }

  // Requests sent to this method and URL.
  int count(const std::string& method, const std::string& url) const {
    int n = 0;
    for (const auto& r : requests) n += (r.method == method && r.url == url);
    return n;
  }

  // A sender bound to this fake (which must outlive it). Unscripted requests get 404.
  net::Sender sender() {
    return [this](const net::Request& req) -> base::Result<net::Response> {
      requests.push_back(req);
      auto it = answers.find(req.method + " " + req.url);
      if (it == answers.end() || it->second.empty()) {
        net::Response r;
        r.status = 404;
        r.body = R"({"error":"not scripted"})";
        return r;
      }
      net::Response r = it->second.front();
      if (it->second.size() > 1) it->second.pop_front();
      return r;
    };
  }
};

inline std::string headerOf(const net::Request& req, const std::string& name) {
  for (const auto& [k, v] : req.headers) {
    if (k == name) return v;
  }
  return "<absent>";
}

}  // namespace quiraapi_test
