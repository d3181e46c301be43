// Feeds arbitrary bytes to the printer's port as what a client sends on one connection:
// request lines and headers, Content-Length and chunked bodies, 100-continue, several
// requests kept alive, pages refused by the guard, and the IPP requests behind it. The
// printer runs as the helper runs it (listener, connection threads, spool, worker); each
// input is one connection that ends after the bytes are sent, and the answer is read to
// its end; then the input waits until the printer is done with it (its connection thread
// gone, its document processed), so that what an input leaves behind, a leak included, is
// told of that input and not of a later one. The printer must neither crash nor stop
// answering.
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/env.h"
#include "platform/system.h"
#include "printer/records.h"
#include "vlog/vlog.h"

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

int freePort() {
  asio::io_context ioc;
  tcp::acceptor a(ioc, {asio::ip::make_address("127.0.0.1"), 0});
  return a.local_endpoint().port();
}

bool connects(asio::io_context& ioc, int port, tcp::socket& s) {
  boost::system::error_code ec;
  s.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)}, ec);
  // Closed with a reset, so thousands of inputs leave no TIME_WAIT sockets that would use up
  // this machine's ephemeral ports.
  if (!ec) s.set_option(asio::socket_base::linger(true, 0), ec);
  return !ec;
}

// The threads of this process, from /proc.
size_t threadCount() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

printer::IPPServer* server = nullptr;
size_t idleThreads = 0;  // the threads of a printer with no connection

// Whether the printer has finished every connection and hands no document to its processor.
bool printerIdle() {
  if (threadCount() > idleThreads) return false;
  std::lock_guard lock(server->mu);
  for (const auto& [id, j] : server->jobs) {
    if (j.hasDocument && j.state < printer::kJobCanceled) return false;
  }
  return true;
}

int printerPort() {
  static const int port = [] {
    const auto dir =
        std::filesystem::temp_directory_path() / ("dezoz-http-fuzz-" + std::to_string(platform::processId()));
    platform::setEnv("ProgramData", (dir / "pd").string());
    vlog::init("fuzz", false);  // lines go to a file, not the fuzzer's output
    auto* srv = new printer::IPPServer();
    const int p = freePort();
    srv->addr = "127.0.0.1:" + std::to_string(p);
    srv->spoolDir = (dir / "spool").string();
    srv->process = [](const printer::ReceivedDocument& j) -> base::Error {
      std::error_code ec;
      std::filesystem::remove(j.path, ec);
      return {};
    };
    std::thread([srv] {
      srv->listenAndServe();
      std::abort();  // the printer stopped serving
    }).detach();
    server = srv;
    for (int i = 0; i < 500; ++i) {
      {
        asio::io_context ioc;
        tcp::socket s(ioc);
        if (!connects(ioc, p, s)) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          continue;
        }
      }
      // The probe's connection thread goes; what stays is the printer's own.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      idleThreads = threadCount();
      return p;
    }
    std::abort();
  }();
  return port;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int port = printerPort();
  asio::io_context ioc;
  tcp::socket s(ioc);
  // The printer must go on accepting; a busy machine may refuse a connection for a moment.
  bool connected = false;
  for (int attempt = 0; attempt < 200 && !(connected = connects(ioc, port, s)); ++attempt) {
    s = tcp::socket(ioc);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!connected) __builtin_trap();
  boost::system::error_code ec;
  asio::write(s, asio::buffer(data, size), ec);  // the printer may close early: fine
  s.shutdown(tcp::socket::shutdown_send, ec);
  char buf[64 * 1024];
  while (!ec) s.read_some(asio::buffer(buf), ec);
  for (int i = 0; i < 1000 && !printerIdle(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 0;
}
