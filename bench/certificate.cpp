// Certificates per second with the built-in layout on one core (no build script, the
// built-in logo, a realistic record), printed beside the time fileSha256 takes for a
// 10 MB file in the same run, for scale.
//   bench_certificate [SECONDS]   (default 3)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench_support.h"
#include "hash/hash.h"
#include "pdfcert/build.h"
#include "pdfcert/digests.h"
#include "platform/system.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

pdfcert::CertificateInput record() {
  pdfcert::CertificateInput in;
  in.documentName = "Quarterly report 2025 (final).pdf";
  in.sha256 = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
  in.multihash = pdfcert::contentMultihash(in.sha256);
  in.receiptId = "bafkreie7q3iidccmpvszul7kudcvvuavuo7u6gzlbobczuk5nqk3b4akba";
  in.createdAt = "2025-03-14T09:15:02Z";
  in.merkle = "1234567";
  in.scope = "global";
  in.sizeBytes = 482113;
  return in;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  const fs::path scratch =
      fs::path(platform::tempDir()) / ("dezoz-bench-cert-" + std::to_string(platform::processId()));
  fs::create_directories(scratch);
  // A working folder with no repository above it: no build script, the built-in logo.
  const fs::path saved = fs::current_path();
  fs::current_path(scratch);

  const pdfcert::CertificateInput in = record();
  size_t bytes = 0;
  long count = 0;
  const auto t0 = Clock::now();
  double elapsed = 0;
  while (elapsed < seconds) {
    auto pdf = pdfcert::build(in);
    if (!pdf) {
      std::fprintf(stderr, "certificate: %s\n", pdf.error().message().c_str());
      return 1;
    }
    bytes = pdf->size();
    ++count;
    elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
  }

  const fs::path file = scratch / "ten-mb";
  {
    std::ofstream out(file, std::ios::binary);
    std::mt19937_64 rng(42);
    std::string block(1 << 20, '\0');
    for (int i = 0; i < 10; ++i) {
      benchsupport::fillRandom(block, rng);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  (void)hash::fileSha256(file.string());  // into the page cache
  const double hashBest = benchsupport::bestSeconds(5, [&] { (void)hash::fileSha256(file.string()); });

  fs::current_path(saved);
  fs::remove_all(scratch);
  const double perSecond = static_cast<double>(count) / elapsed;
  std::printf(
      "built-in certificate: %.0f per second on one core (%.2f ms each, %zu bytes); "
      "FileSHA256 of 10 MB: %.2f ms; one certificate = %.2fx a 10 MB hash\n",
      perSecond, 1e3 / perSecond, bytes, hashBest * 1e3, (1.0 / perSecond) / hashBest);
  return 0;
}
