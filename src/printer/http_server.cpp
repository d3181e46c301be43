// The printer's HTTP/1.1 server on Boost.Beast: synchronous, one thread per connection,
// keep-alive, de-chunked bodies streamed to the handler, "Expect: 100-continue" answered
// when the handler first reads the body, and a 30-second limit on reading each request's
// headers enforced by a watchdog that shuts the socket.
#include <fmt/format.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "base/quote.h"
#include "base/text.h"
#include "platform/fs.h"
#include "printer/records.h"
#include "vlog/vlog.h"

namespace printer {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

namespace {

// A second helper on the same port must fail to listen rather than share it. On POSIX,
// SO_REUSEADDR only lets a restarted helper bind past old connections in TIME_WAIT; on
// Windows it would let two listeners share the port and split the jobs between them,
// so there the port is claimed with SO_EXCLUSIVEADDRUSE instead.
#ifdef _WIN32
const asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE> kSoleOwner(true);
#else
const asio::socket_base::reuse_address kSoleOwner(true);
#endif

constexpr auto kReadHeaderTimeout = std::chrono::seconds(30);
constexpr size_t kHeaderLimit = 1 << 20;
constexpr size_t kDrainLimit = 256 * 1024;  // an unread body larger than this closes the connection
constexpr size_t kSmallRead = 64 * 1024;

std::string lowerFirst(std::string s) {
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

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

struct Conn {
  explicit Conn(tcp::socket s) : sock(std::move(s)) {}
  tcp::socket sock;
  void shutdown() {
    boost::system::error_code ec;
    sock.shutdown(tcp::socket::shutdown_both, ec);
  }
};

}  // namespace

class HTTPListener {
 public:
  base::Error open(const std::string& addr) {
    const size_t colon = addr.rfind(':');
    if (colon == std::string::npos) return base::errorf("listen tcp {}: missing port in address", addr);
    std::string host = addr.substr(0, colon);
    const std::string port = addr.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) host = "127.0.0.1";  // only loopback unless an address is named
    boost::system::error_code ec;
    tcp::resolver resolver(ioc_);
    auto results = resolver.resolve(host, port, tcp::resolver::numeric_service, ec);
    if (ec || results.empty()) {
      return base::errorf("listen tcp {}: {}", addr, ec ? lowerFirst(ec.message()) : "no address");
    }
    const tcp::endpoint ep = results.begin()->endpoint();
    acceptor_.open(ep.protocol(), ec);
    if (!ec) acceptor_.set_option(kSoleOwner, ec);
    if (!ec) acceptor_.bind(ep, ec);
    if (ec) return base::errorf("listen tcp {}: bind: {}", addr, lowerFirst(ec.message()));
    acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return base::errorf("listen tcp {}: {}", addr, lowerFirst(ec.message()));
    local_ = acceptor_.local_endpoint(ec);
    return {};
  }

  base::Error serve(const HTTPHandler& handler) {
    std::thread watchdog([this] { watch(); });
    base::Error result;
    int backoffMs = 5;
    while (!closing_) {
      boost::system::error_code ec;
      tcp::socket sock(ioc_);
      acceptor_.accept(sock, ec);
      if (closing_) break;
      if (ec) {
        vlog::error("http: accept error: {}; retrying in {}ms", ec.message(), backoffMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(backoffMs));
        backoffMs = std::min(backoffMs * 2, 1000);
        continue;
      }
      backoffMs = 5;
      auto c = std::make_shared<Conn>(std::move(sock));
      {
        std::lock_guard lock(mu_);  // the connection threads count down under it too
        conns_[c.get()] = {c, std::nullopt};
        ++active_;
      }
      std::thread([this, c = std::move(c), &handler]() mutable {
        serveConn(*c, handler);
        std::lock_guard lock(mu_);
        conns_.erase(c.get());
        // The last reference: the socket is closed here, under the lock the listener and its
        // watchdog take to shut connections down, and while the listener (and its I/O
        // context) still exists: serve cannot return before active_ reaches zero below.
        c.reset();
        if (--active_ == 0) idle_.notify_all();
      }).detach();
    }
    {
      std::unique_lock lock(mu_);
      for (auto& [p, e] : conns_) e.conn->shutdown();
      idle_.wait(lock, [&] { return active_ == 0; });
      stopWatch_ = true;
      watchCv_.notify_all();
    }
    watchdog.join();
    boost::system::error_code ec;
    acceptor_.close(ec);
    return base::Error("http: Server closed");
  }

  // Stops accepting (a blocked accept is woken by a connection of our own) and ends every
  // connection; serve returns once their threads are done.
  void close() {
    if (closing_.exchange(true)) return;
    boost::system::error_code ec;
    tcp::socket poke(ioc_);
    tcp::endpoint target = local_;
    if (target.address().is_unspecified()) {
      target.address(local_.address().is_v6() ? asio::ip::address(asio::ip::address_v6::loopback())
                                              : asio::ip::address(asio::ip::address_v4::loopback()));
    }
    poke.connect(target, ec);
  }

 private:
  struct Entry {
    std::shared_ptr<Conn> conn;
    std::optional<std::chrono::steady_clock::time_point> deadline;
  };

  void arm(Conn& c, bool on) {
    std::lock_guard lock(mu_);
    auto it = conns_.find(&c);
    if (it == conns_.end()) return;
    it->second.deadline = on ? std::optional(std::chrono::steady_clock::now() + kReadHeaderTimeout) : std::nullopt;
  }

  void watch() {
    std::unique_lock lock(mu_);
    while (!stopWatch_) {
      const auto now = std::chrono::steady_clock::now();
      for (auto& [p, e] : conns_) {
        if (e.deadline && *e.deadline <= now) {
          e.deadline.reset();
          e.conn->shutdown();
        }
      }
      watchCv_.wait_for(lock, std::chrono::milliseconds(250));
    }
  }

  void serveConn(Conn& c, const HTTPHandler& handler) {
    beast::flat_buffer buffer;
    boost::system::error_code ec;
    const std::string remote = endpointText(c.sock.remote_endpoint(ec));
    while (!closing_) {
      http::request_parser<http::buffer_body> parser;
      parser.header_limit(kHeaderLimit);
      parser.body_limit(std::numeric_limits<std::uint64_t>::max());
      arm(c, true);
      http::read_header(c.sock, buffer, parser, ec);
      arm(c, false);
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
              if (ec)
                return bodyErr = base::Error(ec == asio::error::eof ? std::string("unexpected EOF") : ec.message());
              buffer.commit(k);
            }
            if (buffer.size() > 0) {
              got = asio::buffer_copy(asio::buffer(out, want), buffer.data());
              buffer.consume(got);
            } else {
              got = c.sock.read_some(asio::buffer(out, want), ec);
              if (ec)
                return bodyErr = base::Error(ec == asio::error::eof ? std::string("unexpected EOF") : ec.message());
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

      bool keepAlive = msg.keep_alive() && !closing_;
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
      if (head) {
        http::response_serializer<http::string_body> sr(res);
        http::write_header(c.sock, sr, ec);
      } else {
        http::write(c.sock, res, ec);
      }
      if (ec) {
        vlog::error("http: write response to {}: {}", remote, ec.message());
        break;
      }
      if (!keepAlive) break;
    }
  }

  asio::io_context ioc_;
  tcp::acceptor acceptor_{ioc_};
  tcp::endpoint local_;
  std::atomic<bool> closing_{false};
  std::mutex mu_;
  std::condition_variable idle_, watchCv_;
  std::map<Conn*, Entry> conns_;
  int active_ = 0;  // connection threads still running; guarded by mu_
  bool stopWatch_ = false;
};

IPPServer::IPPServer() = default;

IPPServer::~IPPServer() {
  close();
  if (workerThread_.joinable()) workerThread_.join();
}

base::Error IPPServer::start() {
  if (addr.empty()) addr = "127.0.0.1:8631";
  if (name.empty()) name = "Quira TimeStamp PDF";
  if (formats.empty()) formats = defaultFormats();
  if (auto e = platform::mkdirAll(spoolDir, 0700)) return base::wrapf(e, "spool dir: {}", e.message());
  started = std::chrono::system_clock::now();
  startedMono = std::chrono::steady_clock::now();
  if (auto e = cacheDescription()) return e;
  {
    std::lock_guard lock(mu);
    jobs.clear();
    nextID = 0;
  }
  queue = std::make_unique<JobQueue>(kQueueCapacity);
  workerThread_ = std::thread([this] { worker(); });
  return {};
}

base::Error IPPServer::listenAndServe() {
  if (auto e = start()) return e;
  auto listener = std::make_unique<HTTPListener>();
  if (auto e = listener->open(addr)) {
    return base::wrapf(e, "listen {}: {} (is another helper / user session already running?)", addr, e.message());
  }
  vlog::info("ipp: listening on http://{}/ipp/print formats={} spool={}", addr, base::listText(formats), spoolDir);
  HTTPListener* l = nullptr;
  {
    std::lock_guard lock(listenerMu_);
    listener_ = std::move(listener);
    l = listener_.get();
  }
  return l->serve([this](ResponseWriter& w, HTTPRequest& r) { serveHttp(w, r); });
}

void IPPServer::close() {
  {
    std::lock_guard lock(listenerMu_);
    if (listener_) listener_->close();
  }
  if (queue) queue->close();
}

}  // namespace printer
