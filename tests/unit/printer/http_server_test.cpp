/*
 * Drives the printer's IPP-over-HTTP front end through real loopback sockets. A fixture `Printer`
 * in listening mode supplies the port, and `Client` writes raw bytes and parses whole responses
 * with Beast. The tests cover a chunked Print-Job after a 100-continue followed by a second
 * request on the same connection, and 400 answers to bodies that do not decode. They also cover
 * HEAD/GET/PUT handling beside a stalled client, refusal of requests a web page could send before
 * any job is queued, and start-up failures when the port or spool is already taken.
 */
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "printer_fixture.h"

namespace {

using namespace printertest;
namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;

// The body is 9 + 100000 + 7 = 100016 bytes, far larger than the 777-byte chunks used below, so
// the server has to reassemble many chunks into the document.
const std::string kPDF = "%PDF-1.4\n" + std::string(100000, 'p') + "\n%%EOF\n";

class Client {
 public:
  explicit Client(int port) : sock_(ioc_) {
    sock_.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
  }
  void send(const std::string& bytes) { asio::write(sock_, asio::buffer(bytes)); }
  // Every read goes through the same `buf_`, so bytes that arrive past one response stay buffered
  // for the next read; the interim 100 answer and the keep-alive request depend on this.
  http::response<http::string_body> read() {
    http::response<http::string_body> res;
    http::read(sock_, buf_, res);
    return res;
  }
  // Reads whatever arrives until the server closes; the error says how it ended.
  boost::system::error_code readToEnd() {
    boost::system::error_code ec;
    char tmp[1024];
    while (!ec) sock_.read_some(asio::buffer(tmp), ec);
    return ec;
  }

 private:
  asio::io_context ioc_;
  tcp::socket sock_;
  boost::beast::flat_buffer buf_;
};

// Fails the current test through EXPECT_TRUE if encoding fails, and then still dereferences the
// result.
std::string ippBytes(const Message& m) {
  auto b = printer::ipp::encode(m);
  EXPECT_TRUE(b);
  return *b;
}

// Content-Length is taken from `body.size()`, so an empty body gives "Content-Length: 0".
// `extraHeaders` must end in CRLF itself.
std::string post(const std::string& body, const std::string& extraHeaders = "") {
  return "POST /ipp/print HTTP/1.1\r\nHost: localhost:8631\r\nContent-Type: application/ipp\r\n" + extraHeaders +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Splits the body into hex-sized chunks, with a shorter last chunk, and ends with a zero-length
// chunk. For example, a 1000-byte body with piece 777 gives "309\r\n" plus 777 bytes, then
// "df\r\n" plus 223 bytes, then "0\r\n\r\n".
std::string chunked(const std::string& body, size_t piece) {
  std::string out;
  for (size_t i = 0; i < body.size(); i += piece) {
    const std::string part = body.substr(i, piece);
    char len[32];
    std::snprintf(len, sizeof len, "%zx\r\n", part.size());
    out += len + part + "\r\n";
  }
  return out + "0\r\n\r\n";
}

TEST(IppHTTP, ChunkedPrintJobWithExpectContinueThenKeepAlive) {
  Printer p({}, Printer::Mode::kListening);
  Client c(p.port);
  const std::string body =
      ippBytes(request(ipp::kPrintJob, {kw("document-format", "application/pdf", Tag::kMimeMediaType)})) + kPDF;
  c.send(
      "POST /ipp/print HTTP/1.1\r\nHost: localhost:8631\r\nContent-Type: application/ipp\r\n"
      "Transfer-Encoding: chunked\r\nExpect: 100-continue\r\n\r\n");
  // The server must answer the Expect header with an interim 100 before the client sends any
  // chunk; Beast reads that interim answer as a complete response with no body.
  auto cont = c.read();
  EXPECT_EQ(cont.result_int(), 100);
  c.send(chunked(body, 777));
  auto res = c.read();
  ASSERT_EQ(res.result_int(), 200);
  EXPECT_EQ(res[http::field::content_type], "application/ipp");
  auto m = printer::ipp::decode(res.body());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->code, ipp::kStatusOK);
  EXPECT_EQ(text(m->job, "job-uri"), "ipp://localhost:8631/ipp/print/1");
  // The same connection carries the next request.
  c.send(post(ippBytes(request(ipp::kGetPrinterAttributes, {}, 7))));
  auto second = c.read();
  auto gpa = printer::ipp::decode(second.body());
  ASSERT_TRUE(gpa);
  EXPECT_EQ(gpa->requestId, 7);
  EXPECT_EQ(gpa->printer.size(), 100u);
  // The document is checked only after the job has finished, under the fixture's mutex. It must
  // equal the PDF bytes that followed the IPP header, which shows that the chunks were joined and
  // the IPP part stripped.
  p.waitFinished(1);
  std::lock_guard lock(p.mu);
  ASSERT_EQ(p.contents.size(), 1u);
  EXPECT_EQ(p.contents[0], kPDF);
}

TEST(IppHTTP, MalformedRequestsGet400AndTheServerKeepsServing) {
  Printer p({}, Printer::Mode::kListening);
  std::string oversized = ippBytes(request(ipp::kGetPrinterAttributes));
  oversized.pop_back();  // drop the end tag, then pile up attributes just beyond the limit
  for (int i = 0; i < 17; ++i) oversized += std::string("\x41\x00\x01x\xff\xff", 6) + std::string(0xffff, 'a');
  oversized += '\x03';
  const std::string truncated = ippBytes(request(ipp::kGetPrinterAttributes)).substr(0, 20);
  // The bodies are plain text, the first 20 bytes of a valid message, a message past the size
  // limit, and nothing at all. Each is sent on its own connection and must get the same 400 "bad
  // ipp" answer.
  for (const std::string& body : {std::string("hello"), truncated, oversized, std::string()}) {
    Client c(p.port);
    c.send(post(body));
    auto res = c.read();
    EXPECT_EQ(res.result_int(), 400);
    EXPECT_EQ(res.body(), "bad ipp\n");
  }
  Client c(p.port);
  // A line that is not an HTTP request line is refused at the HTTP level, and the following client
  // must still get a 200.
  c.send("GARBAGE\r\n\r\n");
  auto res = c.read();
  EXPECT_EQ(res.result_int(), 400);
  Client ok(p.port);
  ok.send(post(ippBytes(request(ipp::kGetPrinterAttributes))));
  EXPECT_EQ(ok.read().result_int(), 200);
}

TEST(IppHTTP, PagesMethodsAndAStalledClient) {
  Printer p({}, Printer::Mode::kListening);
  // A client that never finishes its headers does not hold the others up.
  Client stalled(p.port);
  // This socket stays open with half a header for the rest of the test, so each later answer shows
  // the server handles other connections while this one waits.
  stalled.send("GET / HTTP/1.1\r\nHost: x");  // never completed
  Client c(p.port);
  c.send("HEAD / HTTP/1.1\r\nHost: localhost\r\n\r\n");
  auto head = c.read();  // Beast knows a HEAD answer has no body only if told; read the header
  EXPECT_EQ(head.result_int(), 200);
  EXPECT_EQ(head[http::field::content_type], "text/plain; charset=utf-8");
  Client g(p.port);
  g.send("GET /anything HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
  auto page = g.read();
  EXPECT_EQ(page.body().rfind("Quira TimeStamp PDF IPP helper\n", 0), 0u) << page.body();
  // Because "Connection: close" was sent, the server must close the socket after the page, and the
  // next read ends in eof.
  EXPECT_EQ(g.readToEnd(), asio::error::eof);
  Client put(p.port);
  // PUT on the IPP path carries a 3-byte body and must be refused with 405 rather than decoded.
  put.send("PUT /ipp/print HTTP/1.1\r\nHost: localhost\r\nContent-Length: 3\r\n\r\nabc");
  auto res = put.read();
  EXPECT_EQ(res.result_int(), 405);
  EXPECT_EQ(res.body(), "method not allowed\n");
}

// A page in the user's browser can send simple requests to the loopback port, and with
// DNS rebinding read the answers: only requests addressed to this machine, sent by no page
// or by the printer's own (its scheme, host and port), and (for IPP) of the IPP media type
// get through. Nothing refused is
// decoded, so nothing is queued.
TEST(IppHTTP, RequestsFromWebPagesAreRefusedBeforeAnythingIsDecoded) {
  Printer p({}, Printer::Mode::kListening);
  const std::string port = std::to_string(p.port);
  const std::string printJob =
      ippBytes(request(ipp::kPrintJob, {kw("document-format", "application/pdf", Tag::kMimeMediaType)})) +
      "%PDF-1.4 page\n";
  // An empty string in a row means that header is left out of the request. `status` is the answer
  // that row must get.
  const struct {
    std::string method, contentType, host, origin, fetchSite;
    int status;
  } cases[] = {
      // What printing clients send.
      {"POST", "application/ipp", "localhost:" + port, "", "", 200},
      {"POST", "Application/IPP", "127.0.0.1:" + port, "", "", 200},
      {"POST", "application/ipp", "127.0.0.2", "", "", 200},
      {"POST", "application/ipp", "[::1]:" + port, "", "", 200},
      {"POST", "application/ipp", "LOCALHOST", "http://127.0.0.1:" + port, "same-origin", 200},
      {"GET", "", "localhost:" + port, "http://localhost:" + port, "", 200},
      // What a web page can send: simple requests, forms, other hosts through rebinding.
      {"POST", "text/plain", "127.0.0.1:" + port, "", "", 400},
      {"POST", "application/x-www-form-urlencoded", "127.0.0.1:" + port, "", "", 400},
      {"POST", "multipart/form-data; boundary=x", "127.0.0.1:" + port, "", "", 400},
      {"POST", "", "127.0.0.1:" + port, "", "", 400},
      {"POST", "application/ipp", "rebind.example:" + port, "", "", 400},
      {"POST", "application/ipp", "127.0.0.1.rebind.example", "", "", 400},
      {"POST", "application/ipp", "evil.example@127.0.0.1", "", "", 400},
      {"POST", "application/ipp", "", "", "", 400},
      {"GET", "", "rebind.example:" + port, "", "", 400},
      {"POST", "application/ipp", "127.0.0.1:" + port, "http://evil.example", "", 403},
      {"POST", "application/ipp", "127.0.0.1:" + port, "null", "", 403},
      {"POST", "application/ipp", "127.0.0.1:" + port, "http://127.0.0.1.evil.example", "", 403},
      {"POST", "application/ipp", "127.0.0.1:" + port, "", "cross-site", 403},
      // Pages of other local servers: another port, another scheme, a path, same-site.
      {"POST", "application/ipp", "127.0.0.1:" + port, "http://localhost:3000", "", 403},
      {"GET", "", "127.0.0.1:" + port, "http://127.0.0.1", "", 403},
      {"GET", "", "127.0.0.1:" + port, "https://127.0.0.1:" + port, "", 403},
      {"GET", "", "127.0.0.1:" + port, "http://127.0.0.1:" + port + "/page", "", 403},
      {"POST", "application/ipp", "127.0.0.1:" + port, "", "same-site", 403},
      {"GET", "", "127.0.0.1:" + port, "", "same-site", 403},
      {"GET", "", "127.0.0.1:" + port, "", "none", 200},
      {"GET", "", "localhost:" + port, "http://[::1]:" + port, "same-origin", 200},
      {"GET", "", "127.0.0.1:" + port, "https://evil.example", "", 403},
      {"PUT", "application/ipp", "127.0.0.1:" + port, "", "", 405},
  };
  size_t accepted = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " ct=" + c.contentType + " host=" + c.host + " origin=" + c.origin +
                 " site=" + c.fetchSite);
    // GET rows ask for a page and carry no body; every other method posts a full Print-Job to the
    // IPP path.
    std::string head = c.method + (c.method == "GET" ? " /status" : " /ipp/print") + " HTTP/1.1\r\n";
    if (!c.host.empty()) head += "Host: " + c.host + "\r\n";
    if (!c.contentType.empty()) head += "Content-Type: " + c.contentType + "\r\n";
    if (!c.origin.empty()) head += "Origin: " + c.origin + "\r\n";
    if (!c.fetchSite.empty()) head += "Sec-Fetch-Site: " + c.fetchSite + "\r\n";
    const std::string body = c.method == "GET" ? "" : printJob;
    Client client(p.port);
    client.send(head + "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    auto res = client.read();
    EXPECT_EQ(res.result_int(), c.status) << res.body();
    // Only POST rows answered 200 create a job, so `accepted` counts the jobs the server may hold
    // at this point.
    if (c.method == "POST" && c.status == 200) ++accepted;
    // The job count is checked after each row, not only at the end, so a refused request that
    // created a job is caught at the row that caused it.
    std::lock_guard lock(p.server.mu);
    EXPECT_EQ(p.server.jobs.size(), accepted) << "a refused request created a job";
  }
  // Waits for the printer to finish processing every accepted job, then requires exactly that many
  // jobs in the fixture's own list.
  p.waitProcessed(accepted);
  std::lock_guard lock(p.mu);
  EXPECT_EQ(p.jobs.size(), accepted);
}

// A second printer, on the first one's port or on another port with the first one's spool,
// ends with an error before it recovers or adds anything; a spool that cannot be made too.
TEST(IppHTTP, ASecondPrinterOnTheSamePortOrSpoolFailsToStart) {
  Printer first({}, Printer::Mode::kListening);
  testsupport::TempDir tmp;
  printer::IPPServer second;
  // This printer reuses the running printer's address, so the listen step fails. The message must
  // start with the address and end with the hint about another session.
  second.addr = first.server.addr;
  second.spoolDir = tmp.str("spool");
  const base::Error err = second.listenAndServe();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message().rfind("listen " + first.server.addr + ": ", 0), 0u) << err.message();
  EXPECT_TRUE(err.message().ends_with("(is another helper / user session already running?)")) << err.message();

  printer::IPPServer sameSpool;
  // The port here is free, so only the shared spool can cause the failure; the message names that
  // spool.
  sameSpool.addr = "127.0.0.1:" + std::to_string(freePort());
  sameSpool.spoolDir = first.server.spoolDir;
  const base::Error spoolTaken = sameSpool.listenAndServe();
  ASSERT_TRUE(spoolTaken);
  EXPECT_EQ(spoolTaken.message(), "the spool \"" + first.server.spoolDir + "\" is in use by another helper");

  printer::IPPServer noSpool;
  noSpool.spoolDir = tmp.str("file");
  // The file is created before `listenAndServe`, so the spool path exists as a regular file and
  // the error must start with "spool dir: ".
  std::ofstream(tmp.str("file")) << "x";
  const base::Error spoolErr = noSpool.listenAndServe();
  ASSERT_TRUE(spoolErr);
  EXPECT_EQ(spoolErr.message().rfind("spool dir: ", 0), 0u) << spoolErr.message();
}

}  // namespace
