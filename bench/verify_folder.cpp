// Verifying a folder of stamped documents (receipts and certificates included) beside
// `sha256sum -c` over the same copies, the check a user would otherwise script, in the
// same run: wall time (best of 3, page cache warm for both) and peak memory.
//   bench_verify_folder [COUNT] [SIZE_KB]   (default 1000 documents of 100 KB)
// The documents are stamped by real stamp jobs against the sandbox service.
#include <boost/process.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_support.h"
#include "job/job.h"
#include "platform/process.h"
#include "platform/system.h"

namespace {

namespace bp = boost::process;
namespace fs = std::filesystem;

// One run as /usr/bin/time sees it: wall and processor seconds, peak resident memory.
struct Run {
  bool ok = false;
  double wall = 0, cpu = 0;
  long peakKB = 0;
};

Run timed(std::vector<std::string> argv, const std::string& dir) {
  argv.insert(argv.begin(), {"/usr/bin/time", "-f", "%e %U %S %M"});
  auto r = platform::runProcess({.argv = argv, .dir = dir});
  Run run;
  if (!r) return run;
  const size_t nl = r->err.find_last_of('\n', r->err.size() - 2);
  double user = 0, sys = 0;
  run.ok = r->exitCode == 0 && std::sscanf(r->err.c_str() + (nl == std::string::npos ? 0 : nl + 1), "%lf %lf %lf %ld",
                                           &run.wall, &user, &sys, &run.peakKB) == 4;
  run.cpu = user + sys;
  return run;
}

// The best wall and processor time and the largest peak of several runs.
struct Best {
  bool ok = true;
  double wall = 1e30, cpu = 1e30;
  long peakKB = 0;
  void add(const Run& r) {
    ok = ok && r.ok;
    wall = std::min(wall, r.wall);
    cpu = std::min(cpu, r.cpu);
    peakKB = std::max(peakKB, r.peakKB);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
  const long sizeKB = argc > 2 ? std::atol(argv[2]) : 100;
  const fs::path scratch =
      fs::path(platform::tempDir()) / ("dezoz-bench-verify-" + std::to_string(platform::processId()));
  fs::create_directories(scratch / "in");
  // A working folder with no repository above it: the built-in certificate layout.
  const fs::path saved = fs::current_path();
  fs::current_path(scratch);

  bp::opstream sandboxIn;
  bp::ipstream sandboxOut;
  bp::child sandbox(DEZOZ_SANDBOX, std::vector<std::string>{"-port", "0", "-watch-stdin"},
                    bp::std_in<sandboxIn, bp::std_out> sandboxOut);
  std::string url;
  std::getline(sandboxOut, url);

  quiraapi::Client client;
  client.zapierBase = url;
  client.rArezuToken = "rArezu-bench-000000000000";
  const fs::path out = scratch / "Quira Timestamps";
  std::string sums;
  std::mt19937_64 rng(7);
  std::string body(static_cast<size_t>(sizeKB) * 1024 - 9, '\0');
  const auto s0 = benchsupport::Clock::now();
  for (int i = 0; i < count; ++i) {
    const fs::path src = scratch / "in" / ("Document " + std::to_string(i) + ".pdf");
    benchsupport::fillRandom(body, rng);
    std::ofstream(src, std::ios::binary) << "%PDF-1.4\n" << body;
    auto r = job::run({.source = src.string(), .outDir = out.string(), .channel = auth::kZapier, .client = &client});
    if (!r) {
      std::fprintf(stderr, "stamp: %s\n", r.error().message().c_str());
      return 1;
    }
    sums += r->sha256 + "  " + fs::path(r->originalPdf).filename().string() + "\n";
  }
  const double stampSeconds = std::chrono::duration<double>(benchsupport::Clock::now() - s0).count();
  sandboxIn.pipe().close();
  sandbox.wait();
  std::ofstream(scratch / "SHA256SUMS") << sums;

  const std::vector<std::string> ours = {DEZOZ_BINARY, "verify", out.string()};
  const std::vector<std::string> peer = {"sha256sum", "-c", (scratch / "SHA256SUMS").string()};
  // Both once, so the page cache holds every file for both; then alternating rounds, so
  // both meet the same machine (wall time on a loaded machine varies; processor time less).
  (void)timed(ours, out.string());
  (void)timed(peer, out.string());
  Best o, p;
  for (int round = 0; round < 3; ++round) {
    o.add(timed(ours, out.string()));
    p.add(timed(peer, out.string()));
  }

  fs::current_path(saved);
  fs::remove_all(scratch);
  std::printf(
      "verify folder of %d stamped %ld KB documents: %.2f s wall, %.2f s cpu, peak %ld KB; "
      "sha256sum -c: %.2f s wall, %.2f s cpu, peak %ld KB; ratio %.2fx wall, %.2fx cpu (goal <= 1.00x)%s%s"
      "  [stamping them took %.1f s]\n",
      count, sizeKB, o.wall, o.cpu, o.peakKB, p.wall, p.cpu, p.peakKB, o.wall / p.wall, o.cpu / p.cpu,
      o.ok ? "" : "  VERIFY FAILED", p.ok ? "" : "  SHA256SUM FAILED", stampSeconds);
  return o.ok && p.ok ? 0 : 1;
}
