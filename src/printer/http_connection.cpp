// One connection of the printer's HTTP server on Boost.Beast: keep-alive, de-chunked bodies
// streamed to the handler, "Expect: 100-continue" answered when the handler first reads the
// body, responses built in memory.
#include "printer/http_connection.h"

#include <fmt/format.h>

#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <limits>

#include "base/text.h"
#include "vlog/vlog.h"

namespace printer {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

namespace {

constexpr size_t kHeaderLimit = 1 << 20;
constexpr size_t kDrainLimit = 256 * 1024;  // an unread body larger than this closes the connection
constexpr size_t kSmallRead = 64 * 1024;
constexpr size_t kBodyReadBuffer = 256 * 1024;

// One wait for the client, under the listener's deadline.
class Waiting {
 public:
  explicit Waiting(const ArmDeadline& arm) : arm_(arm) { arm_(true); }
  ~Waiting() { arm_(false); }
  Waiting(const Waiting&) = delete;
  Waiting& operator=(const Waiting&) = delete;

 private:
  const ArmDeadline& arm_;
};

std::string endpointText(const tcp::endpoint& ep) {
  const auto a = ep.address();
  return a.is_v6() ? fmt::format("[{}]:{}", a.to_string(), ep.port()) : fmt::format("{}:{}", a.to_string(), ep.port());
}

class BufferedWriter : public ResponseWriter {
 public:
  void setHeader(const std::string& name, const std::string& value) override {
    for (auto& [k, v] : headers) {
      if (base::asciiLower(k) == base::asciiLower(name)) {
        v = value;
        return;
      }
    }
    headers.emplace_back(name, value);
  }
  void writeHeader(int s) override {
    if (status == 0) status = s;
  }
  base::Error write(std::string_view data) override {
    if (status == 0) status = 200;
    body.append(data);
    return {};
  }
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

}  // namespace

void Conn::shutdown() {
  boost::system::error_code ec;
  sock.shutdown(tcp::socket::shutdown_both, ec);
}

void serveConnection(Conn& c, const HTTPHandler& handler, const std::atomic<bool>& closing, const ArmDeadline& arm) {
  beast::flat_buffer buffer;
  // Beast reads at most what the buffer has room for: a buffer grown only to a request's
  // headers would take a chunked body a few hundred bytes per system call.
  buffer.reserve(kBodyReadBuffer);
  boost::system::error_code ec;
  const std::string remote = endpointText(c.sock.remote_endpoint(ec));
  while (!closing) {
    http::request_parser<http::buffer_body> parser;
    parser.header_limit(kHeaderLimit);
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    {
      const Waiting forHeaders(arm);
      http::read_header(c.sock, buffer, parser, ec);
    }
    if (ec) {
      // A malformed request gets the conventional answer; a closed or timed-out
      // connection gets nothing.
      const bool malformed = ec.category() == http::make_error_code(http::error::bad_target).category() &&
                             ec != http::error::end_of_stream && ec != http::error::partial_message;
      if (malformed) {
        static const std::string kBad =
            "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\n"
            "Connection: close\r\n\r\n400 Bad Request";
        asio::write(c.sock, asio::buffer(kBad), ec);
      }
      break;
    }
    auto& msg = parser.get();
    HTTPRequest req;
    req.method = std::string(msg.method_string());
    const std::string target(msg.target());
    const size_t q = target.find('?');
    req.path = target.substr(0, q);
    if (q != std::string::npos) req.rawQuery = target.substr(q + 1);
    for (const auto& f : msg) req.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
    req.host = req.header("Host");
    req.remoteAddr = remote;
    req.contentType = req.header("Content-Type");
    req.userAgent = req.header("User-Agent");
    if (parser.chunked()) {
      req.transferEncoding = {"chunked"};
    } else if (auto len = parser.content_length()) {
      req.contentLength = static_cast<long long>(*len);
    } else if (req.method != "POST" && req.method != "PUT") {
      req.contentLength = 0;
    }
    const bool expectContinue = base::asciiLower(req.header("Expect")) == "100-continue";
    bool continueSent = false;
    base::Error bodyErr;
    std::uint64_t bodyRead = 0;
    // A body of known length is read straight from the socket into the caller's buffer
    // (after what the header read already buffered); chunked bodies go through the parser.
    const bool direct = !parser.chunked() && parser.content_length().has_value();
    std::uint64_t directLeft = direct ? *parser.content_length() : 0;
    auto bodyDone = [&] { return direct ? directLeft == 0 : parser.is_done(); };
    req.body = [&](char* out, size_t n) -> base::Result<size_t> {
      if (bodyErr) return bodyErr;
      const Waiting forBody(arm);  // a body that stops coming ends the connection
      while (!bodyDone() && n > 0) {
        if (expectContinue && !continueSent) {
          continueSent = true;
          static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
          asio::write(c.sock, asio::buffer(kContinue), ec);
          if (ec) return bodyErr = base::errorf("write 100-continue: {}", ec.message());
        }
        if (direct) {
          const size_t want = static_cast<size_t>(std::min<std::uint64_t>(n, directLeft));
          size_t got = 0;
          if (buffer.size() == 0 && want < kSmallRead) {
            // The decoder asks for a few bytes at a time: fill the connection's buffer
            // (never past this body) rather than making a system call per field.
            const size_t fill = static_cast<size_t>(std::min<std::uint64_t>(kSmallRead, directLeft));
            const size_t k = c.sock.read_some(buffer.prepare(fill), ec);
            if (ec) return bodyErr = base::Error(ec == asio::error::eof ? std::string("unexpected EOF") : ec.message());
            buffer.commit(k);
          }
          if (buffer.size() > 0) {
            got = asio::buffer_copy(asio::buffer(out, want), buffer.data());
            buffer.consume(got);
          } else {
            got = c.sock.read_some(asio::buffer(out, want), ec);
            if (ec) return bodyErr = base::Error(ec == asio::error::eof ? std::string("unexpected EOF") : ec.message());
          }
          directLeft -= got;
          bodyRead += got;
          return got;
        }
        auto& body = parser.get().body();
        body.data = out;
        body.size = n;
        http::read(c.sock, buffer, parser, ec);
        if (ec == http::error::need_buffer) ec = {};
        if (ec) {
          return bodyErr = base::Error(ec == http::error::partial_message || ec == asio::error::eof
                                           ? std::string("unexpected EOF")
                                           : ec.message());
        }
        const size_t got = n - parser.get().body().size;
        bodyRead += got;
        if (got > 0) return got;
      }
      return size_t{0};
    };

    BufferedWriter w;
    handler(w, req);

    bool keepAlive = msg.keep_alive() && !closing;
    if (!bodyDone() && !bodyErr) {
      if (expectContinue && !continueSent) {
        keepAlive = false;  // the client never sent the body; the connection cannot be reused
      } else {
        // Read a small remainder so the connection can carry the next request.
        std::uint64_t start = bodyRead;
        char sink[16 * 1024];
        while (!bodyDone() && !bodyErr && bodyRead - start < kDrainLimit) {
          auto got = req.body(sink, sizeof sink);
          if (!got || *got == 0) break;
        }
        if (!bodyDone()) keepAlive = false;
      }
    }
    if (bodyErr) keepAlive = false;

    http::response<http::string_body> res;
    res.version(msg.version());
    res.result(static_cast<unsigned>(w.status == 0 ? 200 : w.status));
    for (const auto& [k, v] : w.headers) res.set(k, v);
    if (!res.count(http::field::content_type) && !w.body.empty()) {
      res.set(http::field::content_type, "text/plain; charset=utf-8");
    }
    const bool head = req.method == "HEAD";
    const size_t bodySize = w.body.size();
    if (!head) res.body() = std::move(w.body);
    res.keep_alive(keepAlive);
    res.content_length(bodySize);
    {
      const Waiting forTheClientToRead(arm);
      if (head) {
        http::response_serializer<http::string_body> sr(res);
        http::write_header(c.sock, sr, ec);
      } else {
        http::write(c.sock, res, ec);
      }
    }
    if (ec) {
      vlog::error("http: write response to {}: {}", remote, ec.message());
      break;
    }
    if (!keepAlive) break;
  }
}

}  // namespace printer
