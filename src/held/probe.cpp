// The probe speaks plain HTTP to loopback through Boost.Beast, the library the helper itself
// answers with, rather than through the program's HTTPS client: loading that client (curl
// with its TLS and name libraries) cost tray-status, which a tray runs again and again,
// several times its whole run, and the probe needs neither TLS, proxies, redirects nor
// name lookups ("localhost" is loopback by definition).
#include "held/probe.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <charconv>
#include <chrono>
#include <vector>

#include "base/hosts.h"

namespace held {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

constexpr auto kProbeTimeout = std::chrono::milliseconds(400);
constexpr size_t kProbeBytes = 512;

// One GET of "/" from a loopback endpoint, every step under one deadline; the status and
// at most kProbeBytes of the body.
class Exchange {
 public:
  Exchange(asio::io_context& ioc, const std::string& hostHeader) : stream_(ioc) {
    request_.set(http::field::host, hostHeader);
    request_.set(http::field::connection, "close");
  }

  void start(const std::vector<tcp::endpoint>& endpoints) {
    stream_.expires_after(kProbeTimeout);
    stream_.async_connect(endpoints, [this](beast::error_code ec, const tcp::endpoint&) {
      if (ec) return;
      http::async_write(stream_, request_, [this](beast::error_code ec, size_t) {
        if (ec) return;
        http::async_read_header(stream_, buffer_, parser_, [this](beast::error_code ec, size_t) {
          if (ec) return;
          status_ = parser_.get().result_int();
          readBody();
        });
      });
    });
  }

  int status() const { return status_; }
  const std::string& body() const { return body_; }

 private:
  void readBody() {
    if (parser_.is_done() || body_.size() >= kProbeBytes) return;
    parser_.get().body().data = chunk_;
    parser_.get().body().size = kProbeBytes - body_.size();
    http::async_read(stream_, buffer_, parser_, [this](beast::error_code ec, size_t) {
      body_.append(chunk_, kProbeBytes - body_.size() - parser_.get().body().size);
      if (ec && ec != http::error::need_buffer) return;
      readBody();
    });
  }

  beast::tcp_stream stream_;
  http::request<http::empty_body> request_{http::verb::get, "/", 11};
  beast::flat_buffer buffer_;
  http::response_parser<http::buffer_body> parser_;
  char chunk_[kProbeBytes];
  std::string body_;
  int status_ = 0;
};

// The addresses of a loopback host: itself, or both loopback addresses for "localhost".
std::vector<asio::ip::address> loopbackAddresses(const std::string& host) {
  if (host == "localhost") return {asio::ip::make_address("127.0.0.1"), asio::ip::make_address("::1")};
  beast::error_code ec;
  const auto address = asio::ip::make_address(host, ec);
  if (ec || !address.is_loopback()) return {};
  return {address};
}

}  // namespace

bool isLoopbackAddr(const std::string& addr) {
  // "http://" + addr must name this machine and nothing more: an address splitHostPort takes
  // (no user info, path, query or fragment) with a loopback host, and an IPv6 host only in
  // brackets, the one form a URL carries it in.
  const auto hp = base::splitHostPort(addr);
  if (!hp || !base::isLoopbackHost(hp->host)) return false;
  return addr.front() == '[' || hp->host.find(':') == std::string::npos;
}

bool probeHelper(const std::string& addr) {
  if (addr.empty() || !isLoopbackAddr(addr)) return false;
  const auto hp = base::splitHostPort(addr);
  unsigned short port = 80;
  if (!hp->port.empty()) {
    const auto [end, ec] = std::from_chars(hp->port.data(), hp->port.data() + hp->port.size(), port);
    if (ec != std::errc() || end != hp->port.data() + hp->port.size() || port == 0) return false;
  }
  std::vector<tcp::endpoint> endpoints;
  for (const auto& address : loopbackAddresses(hp->host)) {
    endpoints.emplace_back(address, port);
  }
  if (endpoints.empty()) return false;
  asio::io_context ioc;
  Exchange exchange(ioc, addr);
  exchange.start(endpoints);
  ioc.run();
  return exchange.status() == 200 && exchange.body().find("Quira TimeStamp") != std::string::npos;
}

}  // namespace held
