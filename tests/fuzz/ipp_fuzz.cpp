// Feeds arbitrary bytes to the printer as the body of an IPP POST: the decoder reads the
// message from a stream, anything after it is the document, and a decoded request goes
// through dispatch (jobs are spooled and processed). A decoded message must also survive
// an encode/decode round trip unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/system.h"
#include "printer/ipp.h"
#include "printer/records.h"
#include "vlog/vlog.h"

namespace {

printer::IPPServer& server() {
  static printer::IPPServer* s = [] {
    const auto dir =
        std::filesystem::temp_directory_path() / ("dezoz-ipp-fuzz-" + std::to_string(platform::processId()));
    platform::setEnv("ProgramData", (dir / "pd").string());
    vlog::init("fuzz", false);  // lines go to a file, not the fuzzer's output
    auto* srv = new printer::IPPServer();
    srv->spoolDir = (dir / "spool").string();
    srv->process = [](const printer::ReceivedDocument& j) -> base::Error {
      std::error_code ec;
      std::filesystem::remove(j.path, ec);
      return {};
    };
    if (srv->start()) std::abort();
    return srv;
  }();
  return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  printer::IPPServer& srv = server();
  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t pos = 0;
  printer::HTTPRequest r;
  r.method = "POST";
  r.path = "/ipp/print";
  r.body = [&](char* buf, size_t n) -> base::Result<size_t> {
    const size_t k = std::min(n, input.size() - pos);
    std::memcpy(buf, input.data() + pos, k);
    pos += k;
    return k;
  };
  auto req = printer::ipp::decode(r.body);
  if (!req) return 0;

  auto bytes = printer::ipp::encode(*req);
  if (!bytes) __builtin_trap();  // whatever decodes must encode
  // Encoding always writes an operation group, so compare the groups that hold attributes.
  auto nonEmpty = [](std::vector<printer::ipp::Group> g) {
    std::erase_if(g, [](const printer::ipp::Group& x) { return x.attrs.empty(); });
    return g;
  };
  auto again = printer::ipp::decode(*bytes);
  if (!again || nonEmpty(again->groups) != nonEmpty(req->groups) || again->code != req->code ||
      again->requestId != req->requestId) {
    __builtin_trap();
  }
  (void)printer::ipp::dump(*req, true);

  const printer::ipp::Message resp = srv.dispatch(*req, r);
  if (!printer::ipp::encode(resp)) __builtin_trap();
  return 0;
}
