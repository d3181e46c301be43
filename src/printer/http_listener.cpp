#include "printer/http_listener.h"

#include <fmt/format.h>

#include <thread>

#include "vlog/vlog.h"

namespace printer {

namespace asio = boost::asio;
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

std::string lowerFirst(std::string s) {
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

}  // namespace

base::Error HTTPListener::open(const std::string& addr) {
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

base::Error HTTPListener::serve(const HTTPHandler& handler) {
  std::thread watchdog([this] { watch(); });
  int backoffMs = 5;
  while (!closing_) {
    {
      std::unique_lock lock(mu_);
      idle_.wait(lock, [&] { return active_ < maxConnections || closing_; });
    }
    if (closing_) break;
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
    startConnection(std::make_shared<Conn>(std::move(sock)), handler);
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

void HTTPListener::startConnection(std::shared_ptr<Conn> c, const HTTPHandler& handler) {
  Conn* const conn = c.get();
  {
    std::lock_guard lock(mu_);  // the connection threads count down under it too
    conns_[conn] = {c, std::nullopt};
    ++active_;
  }
  try {
    std::thread([this, c = std::move(c), &handler]() mutable {
      try {
        serveConnection(*c, handler, closing_, [this, conn = c.get()](bool on) { arm(*conn, on); });
      } catch (const std::exception& e) {
        vlog::error("http: connection failed: {}", e.what());
      }
      connectionEnded(c.get(), &c);
    }).detach();
  } catch (const std::exception& e) {  // no thread (no memory for its stack): this connection ends
    connectionEnded(conn, nullptr);
    // A flood would write a line per connection: one a second says how many there were.
    std::lock_guard lock(mu_);
    ++threadless_;
    const auto now = std::chrono::steady_clock::now();
    if (now - threadlessLogged_ >= std::chrono::seconds(1)) {
      vlog::error("http: no thread for {} connection(s), which were closed: {}", threadless_, e.what());
      threadless_ = 0;
      threadlessLogged_ = now;
    }
  }
}

void HTTPListener::connectionEnded(Conn* c, std::shared_ptr<Conn>* held) {
  std::lock_guard lock(mu_);
  // The last references go here, so the socket is closed under the lock the listener and
  // its watchdog take to shut connections down, and while the listener (and its I/O
  // context) still exists: serve cannot return before active_ reaches zero.
  conns_.erase(c);
  if (held) held->reset();
  --active_;
  idle_.notify_all();
}

void HTTPListener::close() {
  if (closing_.exchange(true)) return;
  {
    std::lock_guard lock(mu_);
    idle_.notify_all();  // an accept loop waiting for room stops waiting
  }
  boost::system::error_code ec;
  tcp::socket poke(ioc_);
  tcp::endpoint target = local_;
  if (target.address().is_unspecified()) {
    target.address(local_.address().is_v6() ? asio::ip::address(asio::ip::address_v6::loopback())
                                            : asio::ip::address(asio::ip::address_v4::loopback()));
  }
  poke.connect(target, ec);
}

void HTTPListener::arm(Conn& c, bool on) {
  std::lock_guard lock(mu_);
  auto it = conns_.find(&c);
  if (it == conns_.end()) return;
  it->second.deadline = on ? std::optional(std::chrono::steady_clock::now() + waitLimit) : std::nullopt;
}

void HTTPListener::watch() {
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

}  // namespace printer
