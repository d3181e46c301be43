// Load generator for the loopback printer and its peer (CUPS's ippeveprinter), and a
// serve mode that runs our printer alone in this process so that its memory can be watched.
//   bench_ipp_load serve ADDR SPOOL            run the printer (documents deleted on receipt)
//   bench_ipp_load gpa URI CONNS SECONDS       Get-Printer-Attributes over keep-alive
//                                              connections: prints "rps=… p50_ms=… p99_ms=…"
//   bench_ipp_load upload URI MEGABYTES        one Print-Job with a document of that size,
//                                              streamed: prints "mbps=… seconds=… status=…"
//   bench_ipp_load upload-chunked URI MB       the same in 32 KiB chunks, as CUPS and Windows
//                                              send documents
// It prints figures; it never judges them. scripts/bench-ipp runs the comparison.
#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "printer/ipp.h"
#include "printer/records.h"

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using printer::ipp::Tag;
using printer::ipp::Value;

struct Target {
  std::string host, port, path, hostHeader;
};

// ipp://host:port/path → its parts.
Target parse(const std::string& uri) {
  Target t;
  std::string rest = uri.substr(uri.find("://") + 3);
  const size_t slash = rest.find('/');
  t.hostHeader = rest.substr(0, slash);
  t.path = slash == std::string::npos ? "/" : rest.substr(slash);
  const size_t colon = t.hostHeader.rfind(':');
  t.host = t.hostHeader.substr(0, colon);
  t.port = colon == std::string::npos ? "631" : t.hostHeader.substr(colon + 1);
  return t;
}

std::string request(uint16_t op, const std::string& uri, int32_t id, std::vector<printer::ipp::Attribute> extra = {}) {
  printer::ipp::Message m;
  m.code = op;
  m.requestId = id;
  m.operation = {{"attributes-charset", Value::string(Tag::kCharset, "utf-8")},
                 {"attributes-natural-language", Value::string(Tag::kNaturalLanguage, "en")},
                 {"printer-uri", Value::string(Tag::kUri, uri)},
                 {"requesting-user-name", Value::string(Tag::kNameWithoutLanguage, "bench")}};
  for (auto& a : extra) m.operation.push_back(std::move(a));
  return *printer::ipp::encode(m);
}

tcp::socket connect(asio::io_context& ioc, const Target& t) {
  tcp::resolver r(ioc);
  tcp::socket s(ioc);
  asio::connect(s, r.resolve(t.host, t.port));
  s.set_option(tcp::no_delay(true));
  return s;
}

int gpa(const std::string& uri, int conns, double seconds) {
  const Target t = parse(uri);
  std::vector<std::vector<double>> lat(static_cast<size_t>(conns));
  std::atomic<int> errors{0};
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<std::thread> threads;
  for (int c = 0; c < conns; ++c) {
    threads.emplace_back([&, c] {
      asio::io_context ioc;
      tcp::socket s = connect(ioc, t);
      boost::beast::flat_buffer buf;
      int32_t id = 1;
      while (Clock::now() < end) {
        if (!s.is_open()) {
          // A printer that drops a connection gets a new one; the failed request counts
          // as an error and its time is not measured. A printer that is gone ends the run.
          buf.clear();
          try {
            s = connect(ioc, t);
          } catch (const std::exception&) {
            return;
          }
        }
        http::request<http::string_body> req{http::verb::post, t.path, 11};
        req.set(http::field::host, t.hostHeader);
        req.set(http::field::content_type, "application/ipp");
        req.body() = request(printer::ipp::kGetPrinterAttributes, uri, id++);
        req.prepare_payload();
        const auto t0 = Clock::now();
        boost::system::error_code ec;
        http::write(s, req, ec);
        http::response<http::string_body> res;
        if (!ec) http::read(s, buf, res, ec);
        if (ec || res.result_int() != 200) {
          ++errors;
          s.close();
          continue;
        }
        lat[static_cast<size_t>(c)].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      }
    });
  }
  for (auto& th : threads) th.join();
  std::vector<double> all;
  for (auto& l : lat) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  auto pct = [&](double p) {
    return all.empty() ? 0.0 : all[std::min(all.size() - 1, static_cast<size_t>(p * all.size()))];
  };
  std::printf("rps=%.0f p50_ms=%.3f p99_ms=%.3f requests=%zu errors=%d\n", all.size() / seconds, pct(0.50), pct(0.99),
              all.size(), errors.load());
  return errors ? 1 : 0;
}

// One Print-Job of `megabytes` of document, sent with Content-Length or, as CUPS and
// Windows send it, in chunks of 32 KiB. A printer still busy with the previous job
// (ippeveprinter takes one at a time) is asked again until it takes this one, and only the
// accepted upload is timed.
int uploadOnce(const std::string& uri, long long megabytes, bool chunked, bool& busy);

int upload(const std::string& uri, long long megabytes, bool chunked) {
  for (int attempt = 0;; ++attempt) {
    bool busy = false;
    const int rc = uploadOnce(uri, megabytes, chunked, busy);
    if (!busy || attempt == 60) return rc;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
}

int uploadOnce(const std::string& uri, long long megabytes, bool chunked, bool& busy) {
  const Target t = parse(uri);
  asio::io_context ioc;
  tcp::socket s = connect(ioc, t);
  const std::string head = request(printer::ipp::kPrintJob, uri, 1,
                                   {{"job-name", Value::string(Tag::kNameWithoutLanguage, "bench upload")},
                                    {"document-format", Value::string(Tag::kMimeMediaType, "application/pdf")}}) +
                           "%PDF-1.4\n";
  const long long docBytes = megabytes * 1024 * 1024;
  const long long total = static_cast<long long>(head.size()) + docBytes - 9;
  const std::string hdr = "POST " + t.path + " HTTP/1.1\r\nHost: " + t.hostHeader +
                          "\r\nContent-Type: application/ipp\r\n" +
                          (chunked ? std::string("Transfer-Encoding: chunked\r\n\r\n")
                                   : "Content-Length: " + std::to_string(total) + "\r\n\r\n");
  auto chunk = [](std::string_view data) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return std::string(size) + std::string(data) + "\r\n";
  };
  const auto t0 = Clock::now();
  asio::write(s, asio::buffer(hdr));
  asio::write(s, asio::buffer(chunked ? chunk(head) : head));
  const size_t piece = chunked ? 32 * 1024 : 1 << 20;
  const std::string block = chunked ? chunk(std::string(piece, '0')) : std::string(piece, '0');
  long long left = docBytes - 9;
  while (left > 0) {
    const size_t n = static_cast<size_t>(std::min<long long>(left, static_cast<long long>(piece)));
    if (chunked && n < piece) {
      asio::write(s, asio::buffer(chunk(std::string(n, '0'))));
    } else {
      asio::write(s, asio::buffer(block));
    }
    left -= static_cast<long long>(n);
  }
  if (chunked) asio::write(s, asio::buffer(std::string("0\r\n\r\n")));
  boost::beast::flat_buffer buf;
  http::response<http::string_body> res;
  http::read(s, buf, res);
  const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
  auto m = printer::ipp::decode(res.body());
  busy = m && m->code == 0x0507;  // server-error-busy
  if (busy) return 1;
  std::printf("mbps=%.1f seconds=%.2f status=%s\n", static_cast<double>(megabytes) / secs, secs,
              m ? printer::ipp::statusName(m->code).c_str() : "undecodable");
  return m && m->code == 0 ? 0 : 1;
}

int serve(const std::string& addr, const std::string& spool) {
  printer::IPPServer server;
  server.addr = addr;
  server.spoolDir = spool;
  server.process = [](const printer::ReceivedDocument& j) -> base::Error {
    std::error_code ec;
    std::filesystem::remove(j.path, ec);
    return {};
  };
  const base::Error err = server.listenAndServe();
  std::fprintf(stderr, "%s\n", err.message().c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> a(argv + 1, argv + argc);
  try {
    if (a.size() == 3 && a[0] == "serve") return serve(a[1], a[2]);
    if (a.size() == 4 && a[0] == "gpa") return gpa(a[1], std::stoi(a[2]), std::stod(a[3]));
    if (a.size() == 3 && a[0] == "upload") return upload(a[1], std::stoll(a[2]), false);
    if (a.size() == 3 && a[0] == "upload-chunked") return upload(a[1], std::stoll(a[2]), true);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_ipp_load: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr,
               "usage: bench_ipp_load serve ADDR SPOOL | gpa URI CONNS SECONDS | upload URI MEGABYTES | upload-chunked "
               "URI MEGABYTES\n");
  return 2;
}
