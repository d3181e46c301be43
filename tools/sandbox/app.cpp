/*
 * Runs a small HTTP sandbox. serve accepts connections forever and gives each one a detached
 * thread. Each thread reads requests in a loop, with a cap on body size, and passes each request
 * to App::handle. handle picks a Behaviour from the request's credential; that Behaviour can delay
 * the answer, force a status, or let the router answer. It can then halve a successful body or
 * replace an error body with an HTML page. All sessions share one App and therefore one store;
 * when a receipt was issued but the client has already hung up, the receipt is marked undelivered.
 */
#include "app.h"

#include <fmt/format.h>

#include <sys/socket.h>

#include <boost/beast/core.hpp>
#include <cstdio>
#include <thread>

#include "auth/credentials.h"
#include "base/text.h"

namespace sandbox {

namespace {

// A non-empty x-api-key wins. Otherwise a Bearer token is used, with "Bearer " (7 characters) cut
// and spaces trimmed, so "Bearer  k1 " gives "k1". Otherwise the result is empty.
std::string credentialOf(const Request& req) {
  if (auto it = req.find("x-api-key"); it != req.end() && !it->value().empty()) return std::string(it->value());
  if (auto it = req.find(http::field::authorization); it != req.end()) {
    const std::string v(it->value());
    if (base::hasPrefix(v, "Bearer ")) return base::trimSpace(v.substr(7));
  }
  return "";
}

// A proxy-style error page, longer than the 400 bytes a client shows of it.
std::string htmlPage(int status) {
  const std::string reason(http::obsolete_reason(static_cast<http::status>(status)));
  std::string page = fmt::format(
      "<!DOCTYPE html>\n<html><head><title>{0} {1}</title></head>\n<body>\n<h1>{0} {1}</h1>\n", status, reason);
  // Eight repeated paragraphs give the page its length.
  for (int i = 1; i <= 8; ++i) {
    page += fmt::format("<p>The upstream timestamping service did not answer in time (attempt {}).</p>\n", i);
  }
  return page + "<hr><address>sandbox gateway</address>\n</body></html>\n";
}

}  // namespace

Response App::handle(const Request& req, std::string* issuedReceipt) {
  const std::string target(req.target());
  const std::string credential = credentialOf(req);
  const Behaviour& b = rules.forCredential(credential);
  // The path has its query string removed, so "/api/hash/ab?x=1" is routed as "/api/hash/ab".
  Exchange ex{req, target.substr(0, target.find('?')), "", credential, b, store};

  // The delay applies before any answer, including a forced error status.
  if (b.delay.count() > 0) std::this_thread::sleep_for(b.delay);
  // A non-zero forced status skips routing and answers with that status and its reason phrase.
  if (b.status != 0) {
    ex.error(b.status, std::string(http::obsolete_reason(static_cast<http::status>(b.status))));
  } else {
    router.dispatch(ex);
  }
  // The issued receipt is reported before the body may be cut or replaced, so the caller can tell
  // whether one was made.
  if (issuedReceipt) *issuedReceipt = ex.issuedReceipt;
  // A successful body is cut to half its length using integer division, so 41 bytes become 20.
  if (b.malformed && ex.status < 300) ex.body.resize(ex.body.size() / 2);
  if (b.html && ex.status >= 300) {
    ex.contentType = "text/html; charset=utf-8";
    ex.body = htmlPage(ex.status);
  }
  if (verbose) {
    std::fprintf(stderr, "sandbox: %s %s -> %d (credential %s)\n", std::string(req.method_string()).c_str(),
                 ex.path.c_str(), ex.status, credential.empty() ? "none" : auth::maskKey(credential).c_str());
  }

  // The response keeps the request's HTTP version and keep-alive choice; prepare_payload sets
  // Content-Length from the body.
  Response res{static_cast<http::status>(ex.status), req.version()};
  res.set(http::field::server, "dezoz-idava-sandbox");
  res.set(http::field::content_type, ex.contentType);
  res.body() = std::move(ex.body);
  res.keep_alive(req.keep_alive());
  res.prepare_payload();
  return res;
}

namespace {

// 8 << 20 is 8,388,608 bytes.
constexpr uint64_t kMaxRequestBody = 8 << 20;

// Whether the client has closed its end (a process killed while it waited): a peek at the
// socket finds its end of stream. A client that waits for an answer sends nothing more.
bool clientGone(boost::asio::ip::tcp::socket& sock) {
  char c;
  // The peek is non-blocking and consumes nothing. 0 means the peer closed its end; -1 (no data
  // yet) or a byte waiting both count as still connected.
  const ssize_t n = ::recv(sock.native_handle(), &c, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0;
}

void session(boost::asio::ip::tcp::socket sock, App& app) {
  boost::beast::flat_buffer buffer;  // may already hold the next request
  boost::beast::error_code ec;
  for (;;) {
    // A parser handles exactly one message, so each request gets a new one, while the buffer is
    // shared across them.
    http::request_parser<http::string_body> parser;
    parser.body_limit(kMaxRequestBody);
    http::read(sock, buffer, parser, ec);
    if (ec == http::error::body_limit) {
      // An over-limit body gets a 413 as HTTP/1.1 (11), and the connection is closed because the
      // rest of the body was never read.
      Response res{http::status::payload_too_large, 11};
      res.set(http::field::content_type, "application/json");
      res.body() = R"({"error":"request body too large"})";
      res.keep_alive(false);
      res.prepare_payload();
      http::write(sock, res, ec);
      break;
    }
    if (ec) break;  // closed by the client, or not HTTP
    std::string issued;
    Response res = app.handle(parser.get(), &issued);
    // Checked before writing: a client that hung up while the handler ran, for example during a
    // delay, never receives the receipt.
    if (!issued.empty() && clientGone(sock)) app.store.markUndelivered(issued);
    http::write(sock, res, ec);
    // Ends on a write error, or when the response does not keep the connection alive.
    if (ec || !res.keep_alive()) break;
  }
  sock.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
}

}  // namespace

void serve(boost::asio::ip::tcp::acceptor& acceptor, App& app) {
  for (;;) {
    boost::beast::error_code ec;
    boost::asio::ip::tcp::socket sock(acceptor.get_executor());
    acceptor.accept(sock, ec);
    if (ec) {  // for example out of descriptors: do not spin
      // Pausing 50 ms stops a failing accept from spinning the loop.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    // The thread is detached and holds app by reference, so the App must outlive every session;
    // sessions use app.store at the same time.
    std::thread(session, std::move(sock), std::ref(app)).detach();
  }
}

}  // namespace sandbox
