// Stamp jobs for same-named documents, run at once in separate processes into one
// folder against the sandbox service: every job gets its own complete set of results.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "cli/harness.h"
#include "cli/sandbox_server.h"
#include "hash/hash.h"
#include "platform/fs.h"

namespace {

namespace fs = std::filesystem;
using testing_cli::Sandbox;
using testing_cli::SandboxServer;

// Splits at each '\n' and drops any text after the last newline. "a\nb\n" and "a\nb" give
// {"a","b"} and {"a"}; "" gives {}.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(text.substr(start, nl - start));
  return out;
}

TEST(JobConcurrency, EightProcessesNeverOverwriteEachOther) {
  SandboxServer service;
  // An empty URL means the sandbox service did not come up, so nothing below could run.
  ASSERT_FALSE(service.url().empty());
  Sandbox sb;
  sb.setEnv("QUIRA_ZAPIER_BASE", service.url());
  sb.setEnv("RAREZU_TOKEN", "rArezu-concurrency-000000");
  const fs::path out = sb.root() / "out";
  constexpr int kJobs = 8;
  std::vector<platform::ProcessResult> results(kJobs);
  std::vector<std::thread> threads;
  for (int i = 0; i < kJobs; ++i) {
    // Every job reads a file named Report.pdf from its own folder, and each file has different
    // bytes. The contents set below can then spot two jobs sharing one copy.
    const fs::path src =
        sb.write("in" + std::to_string(i) + "/Report.pdf", "%PDF-1.4 document number " + std::to_string(i) + "\n");
    // i and src are captured by value because the loop changes them. Each thread writes only
    // results[i], so no lock is needed. DEZOZ_JOB_RUNNER selects the program to run.
    threads.emplace_back([&, i, src] { results[i] = sb.run({src.string(), out.string()}, "", DEZOZ_JOB_RUNNER); });
  }
  for (auto& t : threads) t.join();

  std::set<std::string> copies, contents;
  for (int i = 0; i < kJobs; ++i) {
    ASSERT_EQ(results[i].exitCode, 0) << results[i].err;
    const auto paths = lines(results[i].out);
    // Each job prints three paths in order: copy, certificate, record.
    ASSERT_EQ(paths.size(), 3u);
    copies.insert(paths[0]);
    const std::string copy = *platform::readFile(paths[0]);
    contents.insert(copy);
    // Copy, certificate and record carry the same suffix and describe the same bytes.
    const std::string stem = fs::path(paths[0]).stem().string();
    // The certificate name must begin with the copy's stem followed by "-quira-timestamp-".
    EXPECT_EQ(fs::path(paths[1]).filename().string().rfind(stem + "-quira-timestamp-", 0), 0u) << paths[1];
    EXPECT_EQ(fs::path(paths[2]).filename().string(), stem + ".quira.json");
    const auto record = nlohmann::json::parse(*platform::readFile(paths[2]));
    EXPECT_EQ(record["sha256"], *hash::fileSha256(paths[0]));
    EXPECT_EQ(record["original_file"], fs::path(paths[0]).filename().string());
    EXPECT_EQ(record["certificate_pdf"], fs::path(paths[1]).filename().string());
    EXPECT_EQ(platform::readFile(paths[1])->rfind("%PDF-", 0), 0u);
  }
  // Eight distinct copy paths and eight distinct contents: no job overwrote another.
  EXPECT_EQ(copies.size(), static_cast<size_t>(kJobs));
  EXPECT_EQ(contents.size(), static_cast<size_t>(kJobs));
  // Exactly 3 × 8 = 24 entries, so no stray or half-written files remain.
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 3 * kJobs);
  // One job kept the plain name. Another job's record carries the suffix -8, so the same-named
  // outputs were kept apart by numbered suffixes.
  EXPECT_TRUE(fs::exists(out / "Report.pdf"));
  EXPECT_TRUE(fs::exists(out / "Report-8.quira.json"));
}

// A run that gets no receipt removes the copy it made: nothing is left without a receipt.
TEST(JobConcurrency, ServiceRefusalLeavesNothing) {
  SandboxServer service({"rArezu-refused-000000000=401"});
  Sandbox sb;
  sb.setEnv("QUIRA_ZAPIER_BASE", service.url());
  sb.setEnv("RAREZU_TOKEN", "rArezu-refused-000000000");
  const fs::path src = sb.write("in/Report.pdf", "%PDF-1.4\n");
  auto r = sb.run({src.string(), (sb.root() / "out").string()}, "", DEZOZ_JOB_RUNNER);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("HTTP 401"), std::string::npos) << r.err;
  // The token text must stay out of stderr even though the refusal is reported there.
  EXPECT_EQ(r.err.find("rArezu-refused"), std::string::npos) << "the key must not appear in errors";
  // The out folder must still exist, because directory_iterator throws otherwise, and it must hold
  // nothing once the copy is removed.
  EXPECT_EQ(std::distance(fs::directory_iterator(sb.root() / "out"), fs::directory_iterator()), 0);
}

}  // namespace
