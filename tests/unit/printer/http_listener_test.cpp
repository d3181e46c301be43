// The printer's HTTP server under clients that hold on or fail: connections past the cap
// wait in the listen queue, a client that stops sending loses its connection, and a
// connection that fails ends alone.
#include "printer/http_listener.h"

#include <gtest/gtest.h>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "printer_fixture.h"
#include "support/wait.h"

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace std::chrono_literals;

// The tests' handler: reads the whole body and answers "ok"; /fail throws instead.
void readTheBodyAndAnswerOk(printer::ResponseWriter& w, printer::HTTPRequest& r) {
  if (r.path == "/fail") throw std::runtime_error("the handler failed");
  char buf[4096];
  while (r.body) {
    auto n = r.body(buf, sizeof buf);
    if (!n || *n == 0) break;
  }
  w.writeHeader(200);
  (void)w.write("ok");
}

// A listener on a free loopback port with that handler.
struct Listening {
  explicit Listening(int maxConnections, std::chrono::milliseconds waitLimit) {
    listener.maxConnections = maxConnections;
    listener.waitLimit = waitLimit;
    port = printertest::freePort();
    EXPECT_FALSE(listener.open("127.0.0.1:" + std::to_string(port)));
    serving = std::thread([this] { (void)listener.serve(readTheBodyAndAnswerOk); });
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

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
// The address space this process has mapped.
long long mappedBytes() {
  long long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  return pages * ::sysconf(_SC_PAGESIZE);
}

// A flood of connections that announce a huge body and send nothing, against a listener
// whose memory leaves room for a few dozen threads' stacks only: connections without a
// thread end, the listener lives on, and answers again once the flood is gone.
TEST(HttpListener, AFloodUnderAMemoryLimitEndsConnectionsNotTheServer) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const int port = printertest::freePort();
  const pid_t child = ::fork();
  if (child == 0) {
    const rlim_t limit = static_cast<rlim_t>(mappedBytes() + (160LL << 20));
    const rlimit rl{limit, limit};
    if (::setrlimit(RLIMIT_AS, &rl) != 0) ::_exit(3);
    printer::HTTPListener listener;
    if (listener.open("127.0.0.1:" + std::to_string(port))) ::_exit(4);
    (void)!::write(ready[1], "r", 1);
    (void)listener.serve(readTheBodyAndAnswerOk);
    ::_exit(0);
  }
  ::close(ready[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1) << "the listener did not start";
  ::close(ready[0]);
  asio::io_context ioc;
  const tcp::endpoint at{asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)};
  std::vector<tcp::socket> flood;
  for (int i = 0; i < 193; ++i) {
    tcp::socket s(ioc);
    s.connect(at);
    asio::write(s,
                asio::buffer(std::string("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000000000\r\n\r\n")));
    flood.push_back(std::move(s));
  }
  std::this_thread::sleep_for(1s);  // the listener takes them in
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the listener died: status " << status;
  flood.clear();
  tcp::socket after(ioc);
  after.connect(at);
  EXPECT_NE(Listening::exchange(after, kGet, testsupport::kPatience).find("200 OK"), std::string::npos);
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
}
#endif

}  // namespace
