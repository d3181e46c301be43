// Where a stamp job finds the certificate build script, with an installed copy of a stamp
// job program and real node: only beside the program, never through the working folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli/harness.h"
#include "cli/sandbox_server.h"
#include "platform/fs.h"

namespace {

namespace fs = std::filesystem;
using testing_cli::Sandbox;
using testing_cli::SandboxServer;

TEST(CertificateScript, ADownloadedFolderCannotRunCodeOrPlayNode) {
  SandboxServer service;
  ASSERT_FALSE(service.url().empty());
  Sandbox sb;
  // The program as installed: bin/job_runner, with the build script beside it.
  const fs::path bin = sb.root() / "install" / "bin";
  fs::create_directories(bin);
  fs::copy_file(DEZOZ_JOB_RUNNER, bin / "job_runner");
  const std::string fixture = *platform::readFile(DEZOZ_SOURCE_DIR "/tests/fakes/certificate/build.mjs");
  sb.write("install/bin/registration-pdf/build.mjs", fixture);

  // A downloaded folder, the working folder of the run, with code wherever the older
  // search looked, and a "node" of its own reached through PATH's empty and "." entries.
  const std::string planted =
      "import fs from 'node:fs'; fs.writeFileSync('" + (sb.root() / "PLANTED").string() + "', 'ran');\n";
  const fs::path work = sb.root() / "Downloads" / "invoice";
  sb.write("Downloads/invoice/platform/registration-pdf/build.mjs", planted);
  sb.write("Downloads/platform/registration-pdf/build.mjs", planted);
  sb.write("Downloads/invoice/registration-pdf/build.mjs", planted);
  sb.write("Downloads/invoice/node", "#!/bin/sh\ntouch \"" + (sb.root() / "PLANTED-NODE").string() + "\"\n");
  fs::permissions(work / "node", fs::perms::owner_all);
  sb.setEnv("PATH", ":.:" + sb.fakes().string() + ":/usr/local/bin:/usr/bin:/bin");
  sb.setWorkDir(work);

  sb.setEnv("QUIRA_ZAPIER_BASE", service.url());
  sb.setEnv("RAREZU_TOKEN", "rArezu-installed-000000000");
  sb.setEnv("CERT_FIXTURE_MODE", "big");
  sb.setEnv("CERT_FIXTURE_RECORD", (sb.root() / "record.json").string());
  const fs::path src = sb.write("Downloads/invoice/Invoice.pdf", "%PDF-1.4 invoice\n");
  auto r = sb.run({src.string(), (sb.root() / "out").string()}, "", (bin / "job_runner").string());
  ASSERT_EQ(r.exitCode, 0) << r.err;

  EXPECT_FALSE(fs::exists(sb.root() / "PLANTED")) << "a script found through the working folder ran";
  EXPECT_FALSE(fs::exists(sb.root() / "PLANTED-NODE")) << "a node found through the working folder ran";
  const auto record = nlohmann::json::parse(*platform::readFile((sb.root() / "record.json").string()));
  EXPECT_EQ(record["script"], (bin / "registration-pdf" / "build.mjs").string());
  EXPECT_EQ(record["sawSigningKey"], false);
  // job_runner prints the copy, the certificate and the record, one per line.
  const size_t first = r.out.find('\n');
  const std::string certPath = r.out.substr(first + 1, r.out.find('\n', first + 1) - first - 1);
  const std::string certificate = *platform::readFile(certPath);
  EXPECT_EQ(certificate.rfind("%PDF-1.4\n% fixture certificate\n", 0), 0u)
      << "the installed script made the certificate";
}

}  // namespace
