// A small HTTP/1.1 server on a loopback port for tests of the program's HTTP clients: every
// request is recorded and answered by the test's handler, one connection at a time.
#pragma once

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// One request as it was read; a header name given twice keeps only its last value, since later
// fields overwrite earlier ones in the map.
struct SeenRequest {
  std::string method, target, body;
  std::map<std::string, std::string> headers;  // lower-case names
};

// The defaults answer 200 with a JSON content type and an empty body.
struct CannedReply {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // more headers, such as Location
};

class TestHTTPServer {
 public:
  using Handler = std::function<CannedReply(const SeenRequest&)>;

  explicit TestHTTPServer(Handler h, const std::string& bindAddr = "127.0.0.1")
      : handler_(std::move(h)), acceptor_(ioc_) {
    namespace net = boost::asio;
    // Port 0 lets the system pick a free port, which is read back after bind and before the loop
    // thread starts, so port() is ready once the constructor returns.
    const net::ip::tcp::endpoint ep(net::ip::make_address(bindAddr), 0);
    acceptor_.open(ep.protocol());
    acceptor_.set_option(net::socket_base::reuse_address(true));
    acceptor_.bind(ep);
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] { loop(); });
  }
  // Setting stop_ before connecting matters: the connect makes the blocking accept return, and the
  // loop then sees stop_ and leaves, so join does not hang.
  ~TestHTTPServer() {
    stop_ = true;
    boost::system::error_code ec;
    // Wake the blocking accept with one last connection.
    boost::asio::ip::tcp::socket s(ioc_);
    s.connect(acceptor_.local_endpoint(), ec);
    thread_.join();
  }

  unsigned short port() const { return port_; }
  std::string hostPort() const {
    const auto a = acceptor_.local_endpoint().address();
    // An IPv6 address is bracketed, giving "[::1]:PORT" rather than "::1:PORT", so url() stays a
    // valid URL.
    return (a.is_v6() ? "[" + a.to_string() + "]" : a.to_string()) + ":" + std::to_string(port_);
  }
  std::string url() const { return "http://" + hostPort(); }

  // Returns a copy taken under the lock, because the loop thread may be appending at the same
  // time.
  std::vector<SeenRequest> requests() const {
    std::lock_guard lock(mu_);
    return seen_;
  }

 private:
  void loop() {
    namespace http = boost::beast::http;
    // Serves one connection at a time: read one request, answer it, shut the socket, then accept
    // the next.
    while (!stop_) {
      boost::asio::ip::tcp::socket sock(ioc_);
      boost::system::error_code ec;
      acceptor_.accept(sock, ec);
      if (ec || stop_) break;
      boost::beast::flat_buffer buf;
      http::request<http::string_body> req;
      http::read(sock, buf, req, ec);
      // A request that cannot be read is neither recorded nor answered.
      if (ec) continue;
      SeenRequest seen{std::string(req.method_string()), std::string(req.target()), req.body(), {}};
      for (const auto& f : req) {
        std::string name(f.name_string());
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        seen.headers[name] = std::string(f.value());
      }
      {
        std::lock_guard lock(mu_);
        // Recorded before the handler runs, so requests() already shows a request while its reply
        // is still being built.
        seen_.push_back(seen);
      }
      const CannedReply r = handler_(seen);
      http::response<http::string_body> resp{static_cast<http::status>(r.status), req.version()};
      resp.set(http::field::content_type, r.contentType);
      resp.set(http::field::connection, "close");
      // Extra headers are set after Content-Type and Connection, so a handler can replace either
      // of them.
      for (const auto& [k, v] : r.headers) resp.set(k, v);
      resp.body() = r.body;
      resp.prepare_payload();
      http::write(sock, resp, ec);
      sock.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    }
  }

  Handler handler_;
  boost::asio::io_context ioc_;
  boost::asio::ip::tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mu_;
  std::vector<SeenRequest> seen_;
};

}  // namespace testsupport
