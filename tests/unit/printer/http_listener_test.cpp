// The printer's HTTP server under clients that hold on or fail: connections past the cap
// wait in the listen queue, a client that stops sending loses its connection, and a
// connection that fails ends alone.
#include "printer/http_listener.h"

#include <gtest/gtest.h>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <stdexcept>
#include <thread>

#include "printer_fixture.h"
#include "support/wait.h"

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace std::chrono_literals;

// A listener on a free loopback port whose handler answers "ok", reads a body when asked
// to and fails when told to.
struct Listening {
  explicit Listening(int maxConnections, std::chrono::milliseconds waitLimit) {
    listener.maxConnections = maxConnections;
    listener.waitLimit = waitLimit;
    port = printertest::freePort();
    EXPECT_FALSE(listener.open("127.0.0.1:" + std::to_string(port)));
    serving = std::thread([this] {
      (void)listener.serve([](printer::ResponseWriter& w, printer::HTTPRequest& r) {
        if (r.path == "/fail") throw std::runtime_error("the handler failed");
        char buf[4096];
        while (r.body) {
          auto n = r.body(buf, sizeof buf);
          if (!n || *n == 0) break;
        }
        w.writeHeader(200);
        (void)w.write("ok");
      });
    });
  }
  ~Listening() {
    listener.close();
    serving.join();
  }
  tcp::socket connect() {
    tcp::socket s(ioc);
    s.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
    return s;
  }
  // Sends a request and reads the answer until the server closes or `bound` passes; what
  // came back.
  static std::string exchange(tcp::socket& s, const std::string& request, std::chrono::milliseconds bound) {
    if (!request.empty()) asio::write(s, asio::buffer(request));
    std::string got;
    const auto end = std::chrono::steady_clock::now() + bound;
    s.non_blocking(true);
    while (std::chrono::steady_clock::now() < end) {
      char buf[1024];
      boost::system::error_code ec;
      const size_t n = s.read_some(asio::buffer(buf), ec);
      if (ec == asio::error::would_block) {
        std::this_thread::sleep_for(10ms);
        continue;
      }
      if (ec) break;
      got.append(buf, n);
      if (got.find("\r\n\r\nok") != std::string::npos) break;
    }
    return got;
  }
  // Whether the server closed the connection (within the tests' patience).
  static bool closedByServer(tcp::socket& s) {
    s.non_blocking(true);
    return testsupport::waitUntil([&] {
      char buf[1024];
      boost::system::error_code ec;
      s.read_some(asio::buffer(buf), ec);
      return ec == asio::error::eof || ec == asio::error::connection_reset;
    });
  }

  asio::io_context ioc;
  printer::HTTPListener listener;
  int port = 0;
  std::thread serving;
};

const std::string kGet = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";

TEST(HttpListener, ConnectionsPastTheCapWaitUntilOneEnds) {
  Listening l(2, 60s);
  tcp::socket first = l.connect(), second = l.connect(), third = l.connect();
  EXPECT_EQ(Listening::exchange(third, kGet, 500ms), "") << "served past the cap";
  first.close();
  EXPECT_NE(Listening::exchange(third, "", testsupport::kPatience).find("200 OK"), std::string::npos);
}

TEST(HttpListener, AClientThatStopsSendingLosesItsConnection) {
  Listening l(8, 300ms);
  struct Case {
    const char* name;
    std::string sent;
  };
  for (const Case& c : {Case{"no headers", ""}, Case{"half the headers", "POST / HTTP/1.1\r\nHost: 127"},
                        Case{"a body announced, none sent",
                             "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000\r\n\r\nsome"}}) {
    tcp::socket s = l.connect();
    if (!c.sent.empty()) asio::write(s, asio::buffer(c.sent));
    EXPECT_TRUE(Listening::closedByServer(s)) << c.name;
  }
  tcp::socket after = l.connect();
  EXPECT_NE(Listening::exchange(after, kGet, testsupport::kPatience).find("200 OK"), std::string::npos);
}

TEST(HttpListener, AFailedConnectionEndsAloneAndFreesItsPlace) {
  Listening l(1, 60s);
  for (int i = 0; i < 3; ++i) {
    tcp::socket failing = l.connect();
    asio::write(failing, asio::buffer("GET /fail HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    EXPECT_TRUE(Listening::closedByServer(failing)) << i;
  }
  tcp::socket after = l.connect();
  EXPECT_NE(Listening::exchange(after, kGet, testsupport::kPatience).find("200 OK"), std::string::npos);
}

}  // namespace
