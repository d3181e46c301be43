// fileSha256 throughput on a large file beside `openssl dgst -sha256` on the same file in
// the same run (both use the CPU's SHA instructions through libcrypto).
//   bench_hash_throughput [SIZE_MB]   (default 512)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_support.h"
#include "hash/hash.h"
#include "platform/process.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  const long long mb = argc > 1 ? std::atoll(argv[1]) : 512;
  const std::filesystem::path file =
      std::filesystem::path(platform::tempDir()) / ("dezoz-bench-hash-" + std::to_string(platform::processId()));
  {
    std::ofstream out(file, std::ios::binary);
    std::mt19937_64 rng(42);
    std::string block(1 << 20, '\0');
    for (long long i = 0; i < mb; ++i) {
      benchsupport::fillRandom(block, rng);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  std::string ours, theirs;
  // One warm-up read puts the file in the page cache for both contenders.
  (void)hash::fileSha256(file.string());
  const double tOurs = benchsupport::bestSeconds(3, [&] { ours = *hash::fileSha256(file.string()); });
  const double tPeer = benchsupport::bestSeconds(3, [&] {
    auto r = platform::runProcess({.argv = {"openssl", "dgst", "-sha256", "-r", file.string()}});
    theirs = r ? r->out.substr(0, 64) : "";
  });
  std::filesystem::remove(file);
  const double mbOurs = static_cast<double>(mb) / tOurs, mbPeer = static_cast<double>(mb) / tPeer;
  std::printf(
      "FileSHA256 %lld MB: %.0f MB/s (%.3f s); openssl dgst -sha256: %.0f MB/s (%.3f s); ratio %.2fx (goal >= "
      "0.90x)%s\n",
      mb, mbOurs, tOurs, mbPeer, tPeer, mbOurs / mbPeer, ours == theirs ? "" : "  DIGESTS DIFFER");
  return ours == theirs ? 0 : 1;
}
