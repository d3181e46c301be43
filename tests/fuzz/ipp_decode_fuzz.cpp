// The IPP request decoder on its own, fed from memory: no spooling, no dispatch, so the
// search runs tens of thousands of inputs a second. Whatever decodes must encode, decode
// again to the same message, report a consumed length within the input, and dump.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "printer/ipp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t consumed = 0;
  auto req = printer::ipp::decode(input, &consumed);
  if (!req) return 0;
  if (consumed > size) __builtin_trap();

  auto bytes = printer::ipp::encode(*req);
  if (!bytes) __builtin_trap();  // whatever decodes must encode
  // Encoding always writes an operation group, so compare the groups that hold attributes.
  auto nonEmpty = [](std::vector<printer::ipp::Group> g) {
    std::erase_if(g, [](const printer::ipp::Group& x) { return x.attrs.empty(); });
    return g;
  };
  size_t againConsumed = 0;
  auto again = printer::ipp::decode(*bytes, &againConsumed);
  if (!again || againConsumed != bytes->size() || nonEmpty(again->groups) != nonEmpty(req->groups) ||
      again->code != req->code || again->requestId != req->requestId) {
    __builtin_trap();
  }
  (void)printer::ipp::dump(*req, true);
  (void)printer::ipp::opName(req->code);
  return 0;
}
