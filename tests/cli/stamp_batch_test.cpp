// Many documents in one stamp command, against the sandbox service: what each document
// gets, the summary and exit code, documents stamped before, folders, an interrupted run
// finished by a second one, and a refused key.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "cli/background.h"
#include "cli/harness.h"
#include "cli/sandbox_server.h"
#include "hash/hash.h"
#include "unit/support/slurp.h"
#include "unit/support/wait.h"

namespace {

namespace fs = std::filesystem;
using testing_cli::Sandbox;
using testing_cli::SandboxServer;
using testsupport::slurp;

constexpr const char* kGood = "rArezu-good-000000000";
constexpr const char* kSlow = "rArezu-slow-000000000";
constexpr const char* kRevoked = "rArezu-revoked-000000";

class StampBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(service.url().empty());
    sb.useService(service.url());
    saveKey(kGood);
  }
  void saveKey(const std::string& key) { sb.write("home/.quira/rarezu-token", key + "\n"); }
  // A small PDF whose bytes differ by `tag`.
  fs::path pdf(const std::string& relative, const std::string& tag) {
    return sb.write(relative, slurp(fs::path(DEZOZ_SOURCE_DIR) / "tests/peer/data/one-page.pdf") + "%" + tag + "\n");
  }
  // How many receipt records in `dir` are for each SHA-256.
  std::map<std::string, int> recordsBySha(const fs::path& dir) {
    std::map<std::string, int> by;
    const std::regex sha("\"sha256\": \"([0-9a-f]{64})\"");
    for (const auto& rec : testing_cli::filesContaining(dir, ".quira.json")) {
      std::smatch m;
      const std::string text = slurp(rec);
      if (std::regex_search(text, m, sha)) ++by[m[1].str()];
    }
    return by;
  }
  static std::string shaOf(const fs::path& p) {
    auto sha = hash::fileSha256(p.string());
    return sha ? *sha : "?";
  }

  Sandbox sb;
  SandboxServer service{{std::string(kRevoked) + "=401", std::string(kSlow) + "=delay=300ms"}};
};

TEST_F(StampBatch, EachDocumentGetsWhatASingleStampWritesAndAFailingOneFailsTheRun) {
  const fs::path a = pdf("a.pdf", "a"), b = pdf("b.pdf", "b"), c = pdf("c.pdf", "c");
  auto r = sb.run({"stamp", "--out-dir", "out", "a.pdf", "b.pdf", "missing.pdf", "c.pdf"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const std::regex lines(
      "a\\.pdf: stamped: out/a-quira-timestamp-\\S+\\.pdf \\(receipt \\S+\\)\n"
      "b\\.pdf: stamped: out/b-quira-timestamp-\\S+\\.pdf \\(receipt \\S+\\)\n"
      "c\\.pdf: stamped: out/c-quira-timestamp-\\S+\\.pdf \\(receipt \\S+\\)\n"
      "4 documents: 3 stamped, 0 held, 1 failed, 0 skipped\n");
  EXPECT_TRUE(std::regex_match(r.out, lines)) << r.out;
  EXPECT_EQ(r.err.rfind("missing.pdf: failed: ", 0), 0u) << r.err;

  const fs::path out = sb.root() / "out";
  for (const auto& [doc, stem] : {std::pair{a, "a"}, {b, "b"}, {c, "c"}}) {
    EXPECT_EQ(slurp(out / (std::string(stem) + ".pdf")), slurp(doc));
    EXPECT_EQ(testing_cli::filesContaining(out, std::string(stem) + "-quira-timestamp-").size(), 1u);
    EXPECT_EQ(recordsBySha(out)[shaOf(doc)], 1) << stem;
  }
  EXPECT_EQ(testing_cli::filesContaining(out, "").size(), 9u);  // nothing for the missing one

  // The program named with files and no command word stamps them all the same way.
  const fs::path d = pdf("d.pdf", "d"), e = pdf("e.pdf", "e");
  r = sb.run({"d.pdf", "e.pdf"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("2 documents: 2 stamped, 0 held, 0 failed, 0 skipped\n"), std::string::npos) << r.out;
  const fs::path docs = sb.home() / "Documents/Quira Timestamps";
  EXPECT_EQ(recordsBySha(docs)[shaOf(d)] + recordsBySha(docs)[shaOf(e)], 2);
}

TEST_F(StampBatch, DocumentsStampedBeforeAreSkippedUnlessAskedAgain) {
  pdf("a.pdf", "a");
  pdf("b.pdf", "b");
  const fs::path c = pdf("c.pdf", "c");
  ASSERT_EQ(sb.run({"stamp", "--out-dir", "out", "a.pdf", "b.pdf"}).exitCode, 0);

  auto r = sb.run({"stamp", "--out-dir", "out", "a.pdf", "b.pdf", "c.pdf"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(std::regex_search(r.out, std::regex("^a\\.pdf: already stamped: .*/out/a\\.pdf \\(receipt \\S+\\)\n")))
      << r.out;
  EXPECT_NE(r.out.find("3 documents: 1 stamped, 0 held, 0 failed, 2 skipped\n"), std::string::npos) << r.out;
  EXPECT_EQ(recordsBySha(sb.root() / "out").size(), 3u);

  // A copy whose receipt is gone no longer counts as stamped.
  fs::remove(sb.root() / "out/b.quira.json");
  r = sb.run({"stamp", "--out-dir", "out", "--again", "a.pdf", "b.pdf", "c.pdf"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("3 documents: 3 stamped, 0 held, 0 failed, 0 skipped\n"), std::string::npos) << r.out;
  EXPECT_EQ(recordsBySha(sb.root() / "out")[shaOf(c)], 2);
}

TEST_F(StampBatch, AFolderGivesItsPDFsButNotLinksHiddenFilesOrTheResults) {
  pdf("in/a.pdf", "a");
  pdf("in/sub/b.PDF", "b");
  sb.write("in/notes.txt", "not a pdf");
  pdf("in/.partial.pdf", "hidden");
  fs::create_symlink(sb.root() / "in/a.pdf", sb.root() / "in/link.pdf");
  fs::create_directory_symlink(sb.root() / "in/sub", sb.root() / "in/linked-folder");

  auto r = sb.run({"stamp", "-r", "--out-dir", "in/out", "in"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(std::regex_match(r.out, std::regex("in/a\\.pdf: stamped: .*\nin/sub/b\\.PDF: stamped: .*\n"
                                                 "2 documents: 2 stamped, 0 held, 0 failed, 0 skipped\n")))
      << r.out;
  // The results now inside the folder are not documents of the next run.
  r = sb.run({"stamp", "-r", "--out-dir", "in/out", "in"});
  EXPECT_NE(r.out.find("2 documents: 0 stamped, 0 held, 0 failed, 2 skipped\n"), std::string::npos) << r.out;

  // A folder without -r, alone or among documents, or as the first word: refused, nothing asked.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"stamp", "--out-dir", "in/out", "in", "in/a.pdf"},
        std::vector<std::string>{"stamp", "in"}, std::vector<std::string>{"in", "--out-dir", "in/out"}}) {
    r = sb.run(args);
    EXPECT_EQ(r.exitCode, 2) << args.back();
    EXPECT_EQ(r.err, "stamp: \"in\" is a folder: stamp -r \"in\" stamps the PDFs in it\n") << args.back();
  }
}

TEST_F(StampBatch, AnInterruptedRunIsFinishedByTheNextWithOneReceiptPerDocument) {
  saveKey(kSlow);
  std::vector<fs::path> docs;
  std::vector<std::string> args = {"stamp", "--out-dir", "out"};
  for (int i = 0; i < 24; ++i) {
    docs.push_back(pdf("in/d" + std::to_string(i) + ".pdf", std::to_string(i)));
    args.push_back("in/d" + std::to_string(i) + ".pdf");
  }
  {
    testing_cli::Background first(sb, args, "first");
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return testing_cli::filesContaining(sb.root() / "out", ".quira.json").size() >= 3; }));
    first.kill();
  }
  const size_t before = testing_cli::filesContaining(sb.root() / "out", ".quira.json").size();
  ASSERT_LT(before, docs.size()) << "the first run ended before it was interrupted";

  auto r = sb.run(args);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string summary = "24 documents: " + std::to_string(docs.size() - before) + " stamped, 0 held, 0 failed, " +
                              std::to_string(before) + " skipped\n";
  EXPECT_NE(r.out.find(summary), std::string::npos) << before << " records after the kill\n" << r.out;
  const auto bySha = recordsBySha(sb.root() / "out");
  for (const auto& d : docs) EXPECT_EQ(bySha.count(shaOf(d)) ? bySha.at(shaOf(d)) : 0, 1) << d;
}

TEST_F(StampBatch, ARefusedKeyHoldsEveryDocumentAndTheRunSucceeds) {
  saveKey(kRevoked);
  pdf("a.pdf", "a");
  pdf("b.pdf", "b");
  pdf("c.pdf", "c");
  auto r = sb.run({"stamp", "--skip-setup", "a.pdf", "b.pdf", "c.pdf"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(std::regex_search(r.out, std::regex("^a\\.pdf: held \\(pending \\S+\\) until the key is accepted\n")))
      << r.out;
  EXPECT_NE(r.out.find("3 documents: 0 stamped, 3 held, 0 failed, 0 skipped\n"), std::string::npos) << r.out;
  EXPECT_EQ(testing_cli::filesContaining(sb.root() / "pending", ".json").size(), 3u);
  EXPECT_EQ(slurp(sb.root() / "a.pdf").empty(), false);  // the user's files stay
}

TEST_F(StampBatch, AConsoleSeesOneProgressLineForTheWholeRunAndAPipeNone) {
  saveKey(kSlow);
  pdf("a.pdf", "a");
  pdf("b.pdf", "b");
  const std::string cmd = std::string(DEZOZ_BINARY) + " stamp --out-dir out a.pdf b.pdf";
  auto tty = sb.run({"-qec", cmd, "/dev/null"}, "", "/usr/bin/script");
  ASSERT_EQ(tty.exitCode, 0) << tty.out;
  EXPECT_NE(tty.out.find("\rstamping: 1 of 2 done, 0 MB hashed, 1 waiting for the service"), std::string::npos)
      << tty.out;
  EXPECT_TRUE(std::regex_search(tty.out, std::regex("\r +\ra\\.pdf: stamped: "))) << tty.out;
  EXPECT_NE(tty.out.find("2 documents: 2 stamped"), std::string::npos) << tty.out;

  auto plain = sb.run({"stamp", "--again", "--out-dir", "out", "a.pdf", "b.pdf"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(plain.err, "");
}

}  // namespace
