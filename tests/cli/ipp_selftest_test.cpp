// ipp-selftest against a printer running in this test process, a web server that is not a
// printer, and a free port with nobody listening.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <filesystem>
#include <thread>

#include "cli/background.h"
#include "cli/harness.h"
#include "printer/records.h"
#include "unit/support/wait.h"

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using testing_cli::freePort;

// Runs a printer::IPPServer on its own thread at a loopback address. The constructor returns only
// after a TCP connect to that address succeeds or the server thread has already returned. The
// destructor stops and joins it, so every LivePrinter is torn down before the sandbox it spools
// into.
class LivePrinter {
 public:
  explicit LivePrinter(const std::filesystem::path& spool, std::vector<std::string> formats = {}) {
    addr = "127.0.0.1:" + std::to_string(freePort());
    server.addr = addr;
    server.spoolDir = spool.string();
    server.formats = std::move(formats);
    t = std::thread([this] {
      served = server.listenAndServe();
      ended = true;
    });
    // Each probe uses a fresh io_context and socket. A probe stops waiting either when the port
    // accepts a connection or when the server thread has already ended, for example because
    // listening failed.
    const bool listening = testsupport::waitUntil([this] {
      asio::io_context ioc;
      tcp::socket s(ioc);
      boost::system::error_code ec;
      s.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(std::stoi(addr.substr(10)))}, ec);
      return !ec || ended;
    });
    // ADD_FAILURE is not fatal. The test body still runs, and the destructor still closes and
    // joins the thread.
    if (!listening || ended)
      ADD_FAILURE() << "the printer did not start listening: " << (ended ? served.message() : "");
  }
  ~LivePrinter() {
    // Close comes before join so that listenAndServe can return and the thread can finish.
    server.close();
    t.join();
  }
  std::string addr;
  printer::IPPServer server;
  base::Error served;
  std::atomic<bool> ended{false};
  std::thread t;
};

TEST(IppSelftest, ReportsAHealthyPrinter) {
  testing_cli::Sandbox sb;
  // With no formats given, the server advertises both application/pdf and image/pwg-raster, as the
  // expected output below shows.
  LivePrinter p(sb.tmp() / "spool");
  // Uses the two-argument "--addr X" form. The next test uses "-addr=X", so both spellings must be
  // accepted.
  const auto r = sb.run({"ipp-selftest", "--addr", p.addr});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string uri = "ipp://" + p.addr + "/ipp/print";
  EXPECT_EQ(r.out,
            "Get-Printer-Attributes \u2192 successful-ok (100 printer attrs)\n"
            "  printer-uri-supported = " +
                uri +
                "\n"
                "  printer-name = Quira TimeStamp PDF\n"
                "  document-format-supported = [application/pdf,image/pwg-raster]\n"
                "Validate-Job \u2192 successful-ok (0 printer attrs)\n"
                "IPP helper OK: " +
                uri + "\n");
}

TEST(IppSelftest, FailsWhenPDFIsNotAccepted) {
  testing_cli::Sandbox sb;
  // Restricting the formats to raster alone makes Validate-Job for a PDF fail.
  LivePrinter p(sb.tmp() / "spool", {"image/pwg-raster"});
  const auto r = sb.run({"ipp-selftest", "-addr=" + p.addr});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("  document-format-supported = image/pwg-raster\n"), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("Validate-Job \u2192 client-error-document-format-not-supported (0 printer attrs)\n"))
      << r.out;
}

TEST(IppSelftest, FailsWithOneLineWhenNothingOrSomethingElseAnswers) {
  testing_cli::Sandbox sb;
  // A port from freePort that nobody binds, so the connection is refused. The failure must fit on
  // exactly one line.
  const std::string nobody = "127.0.0.1:" + std::to_string(freePort());
  const auto none = sb.run({"ipp-selftest", "--addr", nobody});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_EQ(none.out.rfind("FAIL Get-Printer-Attributes: ", 0), 0u) << none.out;
  EXPECT_EQ(std::count(none.out.begin(), none.out.end(), '\n'), 1) << none.out;

  // A web server that answers every request with a page.
  asio::io_context ioc;
  // Port 0 lets the system choose the port, and local_endpoint reads back the port it chose.
  tcp::acceptor web(ioc, {asio::ip::make_address("127.0.0.1"), 0});
  const std::string webAddr = "127.0.0.1:" + std::to_string(web.local_endpoint().port());
  // Serves exactly one connection. It reads the request up to the blank line that ends the
  // headers, then answers with an HTML 200. Errors go into ec and are otherwise ignored.
  std::thread server([&] {
    tcp::socket s(ioc);
    web.accept(s);
    asio::streambuf buf;
    boost::system::error_code ec;
    asio::read_until(s, buf, "\r\n\r\n", ec);
    const std::string page = "<html><body>router login</body></html>";
    asio::write(s,
                asio::buffer("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                             std::to_string(page.size()) + "\r\n\r\n" + page),
                ec);
  });
  const auto page = sb.run({"ipp-selftest", "--addr", webAddr});
  // Joined only after the run, because the run's single connection is the one this thread accepts.
  server.join();
  EXPECT_EQ(page.exitCode, 1);
  // The HTTP exchange itself succeeds, so the failure is reported at the "decode: " stage rather
  // than at connection.
  EXPECT_EQ(page.out.rfind("FAIL Get-Printer-Attributes: decode: ", 0), 0u) << page.out;

  // An unknown flag exits with 2, kept apart from the 1 used for a failed check.
  EXPECT_EQ(sb.run({"ipp-selftest", "--bogus"}).exitCode, 2);
}

}  // namespace
