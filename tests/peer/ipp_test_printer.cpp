// Runs the loopback printer for peer tests with a recording processor: every received
// document is moved into the record folder as JOBID.bin and described by one line of
// "jobs.txt": IPP job id, SHA-256, size, format and title, separated by tabs.
//   ipp_test_printer --addr 127.0.0.1:PORT --spool DIR --record DIR [--formats a,b] [--debug]
// It prints "ready" once it listens and runs until it is ended by a signal.
#include <fmt/format.h>
#include <openssl/evp.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "base/flags.h"
#include "base/text.h"
#include "platform/fs.h"
#include "printer/records.h"
#include "vlog/vlog.h"

namespace {

std::string sha256File(const std::string& path) {
  auto data = platform::readFile(path);
  if (!data) return "unreadable";
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data->data(), data->size(), md, &len, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned i = 0; i < len; ++i) hex += fmt::format("{:02x}", md[i]);
  return hex;
}

bool listening(const std::string& addr) {
  const size_t colon = addr.rfind(':');
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::socket s(ioc);
  boost::system::error_code ec;
  s.connect({boost::asio::ip::make_address(addr.substr(0, colon)),
             static_cast<unsigned short>(std::stoi(addr.substr(colon + 1)))},
            ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  std::string addr, spool, record, formats;
  bool debug = false;
  base::FlagSet flags("ipp_test_printer", base::FlagSet::OnError::kExit);
  flags.stringVar(&addr, "addr", "127.0.0.1:8631", "listen address");
  flags.stringVar(&spool, "spool", "", "spool folder");
  flags.stringVar(&record, "record", "", "folder that receives the documents and jobs.txt");
  flags.stringVar(&formats, "formats", "", "comma-separated document formats");
  flags.boolVar(&debug, "debug", false, "debug logging");
  flags.parse(std::vector<std::string>(argv + 1, argv + argc));
  vlog::setDebug(debug);

  std::filesystem::create_directories(record);
  std::mutex mu;
  printer::IPPServer server;
  server.addr = addr;
  server.spoolDir = spool;
  if (!formats.empty()) {
    for (const std::string& f : base::split(formats, ",")) server.formats.push_back(f);
  }
  server.process = [&](const printer::ReceivedDocument& j) -> base::Error {
    const std::string sum = sha256File(j.path);
    const std::string kept = record + "/" + std::to_string(j.ippJobId) + ".bin";
    std::error_code ec;
    std::filesystem::rename(j.path, kept, ec);
    if (ec) return base::errorf("keep {}: {}", j.path, ec.message());
    std::lock_guard lock(mu);
    std::ofstream(record + "/jobs.txt", std::ios::app)
        << j.ippJobId << '\t' << sum << '\t' << j.bytes << '\t' << j.format << '\t' << j.title << '\n';
    return {};
  };
  // Something else answering there would pass for this printer below: the start script
  // then tries another port.
  if (listening(addr)) {
    std::fprintf(stderr, "listen %s: another process answers there\n", addr.c_str());
    return 1;
  }
  base::Error err;
  std::atomic<bool> ended{false};
  std::thread serving([&] {
    err = server.listenAndServe();
    ended = true;
  });
  while (!ended && !listening(addr)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!ended) {
    std::printf("ready\n");
    std::fflush(stdout);
  }
  serving.join();
  std::fprintf(stderr, "%s\n", err.message().c_str());
  return 1;
}
