// The Windows build under wine: its console commands, exit codes, and the files it reads
// and writes in a profile whose folder name is not plain ASCII.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/process.hpp>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>

#include "base/version.h"
#include "cli/sandbox_server.h"
#include "hash/hash.h"
#include "wine/wine_runner.h"

namespace {

namespace fs = std::filesystem;

// One Runner serves the whole test program and is made on the first call. main starts it before
// any test and shuts it down after the last, so every test reuses the same prefix and keeper
// console.
wine::Runner& runner() {
  static wine::Runner r(WINE_PREFIX, WINDOWS_EXE);
  return r;
}

// A fresh folder beside the prefix whose name holds the same awkward characters as the
// profile, removed again at the end of the test.
class Scratch {
 public:
  // The random number keeps folders from overlapping or left-over runs apart. The blanks, "&", "é"
  // and apostrophe mean every path built from this folder needs quoting and non-ASCII handling on
  // the Windows side.
  Scratch() {
    std::random_device rd;
    path_ = fs::path(WINE_PREFIX).parent_path() / ("smoke " + std::to_string(rd()) + " & Caf\u00e9's");
    fs::create_directories(path_);
  }
  // Errors go to ec so that the destructor never throws; a removal that fails is ignored.
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  // Binary mode writes the bytes unchanged, with no newline translation. The stream is a
  // temporary, so it is flushed and closed before the path is returned.
  fs::path write(const std::string& name, const std::string& content) const {
    std::ofstream(path_ / name, std::ios::binary) << content;
    return path_ / name;
  }

 private:
  fs::path path_;
};

// Returns the whole file as bytes. A file that cannot be opened reads as an empty string, so
// checks on it fail instead of throwing.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WindowsBuild, UsageAndExitCodes) {
  // Output and error are joined because either stream may carry the usage text.
  const auto help = runner().run({"help"});
  EXPECT_EQ(help.exitCode, 0) << help.err;
  EXPECT_NE((help.out + help.err).find("stamp"), std::string::npos) << help.out << help.err;

  // Exit code 2 is expected for an unknown command and also for an unknown flag of a known
  // command; both messages are matched word for word.
  const auto unknown = runner().run({"frobnicate"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_NE(unknown.err.find("unknown command \"frobnicate\""), std::string::npos) << unknown.err;

  const auto badFlag = runner().run({"pending", "-nope"});
  EXPECT_EQ(badFlag.exitCode, 2);
  EXPECT_NE(badFlag.err.find("dezoz-idava pending: unknown flag -nope"), std::string::npos) << badFlag.err;
}

// The manifest that lets Windows hand paths past MAX_PATH to calls that cannot take the
// \\?\ form (and asks for no elevation) is in the program that ships.
TEST(WindowsBuild, TheProgramCarriesItsManifest) {
  // The manifest text sits inside the .exe as plain bytes, so a search of the whole file finds it.
  const std::string exe = readAll(WINDOWS_EXE);
  EXPECT_NE(exe.find("<ws2:longPathAware>true</ws2:longPathAware>"), std::string::npos);
  EXPECT_NE(exe.find("requestedExecutionLevel level=\"asInvoker\""), std::string::npos);
}

TEST(WindowsBuild, VersionNamesTheLogFolder) {
  // An exact match: the version line, then the log folder line, each ending in a bare \n.
  const auto r = runner().run({"version", "-v"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, std::string(base::kVersion) + "\nlogs: C:\\ProgramData\\Quira\\logs\n");
}

TEST(WindowsBuild, ConfigWritesAndReadsTheUserFileInTheProfile) {
  const fs::path userFile = runner().profile() / ".quira" / "config.json";
  std::error_code ec;
  // Removing the file first stops a file left by an earlier run from making the checks pass; ec
  // absorbs the case where it is absent.
  fs::remove(userFile, ec);
  const auto set = runner().run({"config", "--open-on-complete", "pdf"});
  // ASSERT, because every later check depends on the set having run.
  ASSERT_EQ(set.exitCode, 0) << set.err;
  const auto show = runner().run({"config"});
  ASSERT_EQ(show.exitCode, 0) << show.err;
  EXPECT_NE(show.out.find("openOnComplete=pdf"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find("user file: C:\\users\\" + wine::kUser + "\\.quira\\config.json"), std::string::npos)
      << show.out;
  const std::string written = readAll(userFile);  // written through its UTF-16 path
  EXPECT_NE(written.find("\"openOnComplete\""), std::string::npos) << written;
  EXPECT_NE(written.find("\"pdf\""), std::string::npos) << written;
  fs::remove(userFile, ec);
}

// A folder whose path, as the Windows program sees it, is past MAX_PATH (over 300
// characters) below `base`; not made yet.
fs::path pastMaxPath(const fs::path& base) {
  // Counts UTF-8 code points: every byte except a continuation byte (10xxxxxx) starts one, so the
  // two-byte "ü" counts once.
  const auto characters = [](const std::string& utf8) {
    return std::count_if(utf8.begin(), utf8.end(),
                         [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  };
  fs::path dir = base;
  // Each level adds 40 copies of the next letter plus " ü" (42 characters) and a backslash, 43 in
  // all, until the Windows form passes 300. Example: a 60-character base reaches 275 after 5
  // levels, which is still at most 300, so a sixth level takes it to 318.
  for (char c = 'a'; characters(wine::windowsPath(dir)) <= 300; ++c) dir /= std::string(40, c) + " \u00fc";
  return dir;
}

TEST(WindowsBuild, HeldJobsAreListed) {
  const Scratch scratch;
  // Each case gives the Linux folder to fill and the variables the run needs to find it.
  // pastMaxPath is deterministic for the same base, so both calls in the second case name the same
  // folder.
  const struct {
    const char* where;
    fs::path dir;
    std::vector<std::pair<std::string, std::string>> env;
  } cases[] = {
      {"in the profile", runner().appData() / "Quira" / "DodurOdodu" / "pending", {}},
      {"in a folder past MAX_PATH",
       pastMaxPath(scratch.path()),
       {{"QUIRA_PENDING_DIR", wine::windowsPath(pastMaxPath(scratch.path()))}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    // Makes the whole chain, including the long levels, from the Linux side.
    fs::create_directories(c.dir);
    const std::string id = "20260102-030405-a1b2c3";
    std::ofstream(c.dir / (id + ".pdf"), std::ios::binary) << "%PDF-1.4\n%%EOF\n";
    std::ofstream(c.dir / (id + ".json"), std::ios::binary)
        << R"({"id":")" << id
        << R"(","title":"Caf\u00e9 & Co's plan","source":"ipp","reason":"no key","created":"2026-01-02T03:04:05Z"})";
    const auto r = runner().run({"pending", "--json"}, c.env);
    std::error_code ec;
    // Removed before the assertions so that a failed case leaves nothing behind for the next one.
    fs::remove_all(c.dir, ec);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(id), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Caf\u00e9 \\u0026 Co's plan"), std::string::npos) << r.out;
  }
}

const std::string kKey = "rArezu-wine-0123456789abcdef";

// The variables that point every remote party at the sandbox and give the signing key.
std::vector<std::pair<std::string, std::string>> serviceEnv(const testing_cli::SandboxServer& sandbox) {
  // Every base URL points at the same local sandbox, so no run reaches a remote party.
  return {{"QUIRA_ZAPIER_BASE", sandbox.url()},
          {"QUIRA_API_BASE", sandbox.url()},
          {"QUIRA_PORTAL_BASE", sandbox.url()},
          {"QUIRA_EXPLORER_BASE", sandbox.url()},
          {"RAREZU_TOKEN", kKey},
          // No viewer and no Save As dialog: the helper under test stamps straight through.
          {"QUIRA_OPEN_ON_COMPLETE", "none"},
          {"QUIRA_PROMPT_FOR_FILENAME", "false"}};
}

// Runs a Linux tool directly, not under wine. A spawn failure is recorded as a test failure, and a
// default-made result is returned so that callers can still read its fields.
platform::ProcessResult readerRun(const std::vector<std::string>& argv) {
  auto r = platform::runProcess({.argv = argv});
  EXPECT_TRUE(r.ok()) << argv[0] << ": " << r.error().message();
  return r ? *r : platform::ProcessResult{};
}

// Checks the three results a stamp printed ("Saved:" and three paths, then the receipt
// and digest lines) with the readers the Linux tests use.
void expectResults(const std::string& out, const fs::path& source) {
  // Reads the first six lines in order; if the output is shorter, the remaining strings stay
  // empty.
  std::istringstream lines(out);
  std::string saved, original, certificate, receipt, receiptLine, shaLine;
  std::getline(lines, saved);
  std::getline(lines, original);
  std::getline(lines, certificate);
  std::getline(lines, receipt);
  std::getline(lines, receiptLine);
  std::getline(lines, shaLine);
  ASSERT_EQ(saved, "Saved:") << out;
  // substr(2) drops the two-character lead of each path line. linuxPath maps the printed path
  // back, e.g. "Z:\tmp\s\a.pdf" becomes /tmp/s/a.pdf.
  const fs::path originalPath = wine::linuxPath(original.substr(2), WINE_PREFIX);
  const fs::path certificatePath = wine::linuxPath(certificate.substr(2), WINE_PREFIX);
  const fs::path receiptPath = wine::linuxPath(receipt.substr(2), WINE_PREFIX);
  // The ID and the digest follow fixed labels; cutting at the label's length keeps the rest of the
  // line.
  const std::string receiptID = receiptLine.substr(std::string("Receipt: ").size());
  const std::string sha = shaLine.substr(std::string("SHA-256: ").size());

  // The saved original must equal the source byte for byte, and the printed digest must be the
  // source's SHA-256 as computed on the Linux side.
  EXPECT_EQ(readAll(originalPath), readAll(source));
  EXPECT_EQ(sha, *hash::fileSha256(source.string()));
  const auto json = nlohmann::json::parse(readAll(receiptPath));
  EXPECT_EQ(json.at("sha256"), sha);
  EXPECT_EQ(json.at("receipt_id"), receiptID);
  // certificate_pdf holds only the file name, not a path.
  EXPECT_EQ(json.at("certificate_pdf"), certificatePath.filename().string());

  // qpdf checks the certificate's structure. pdftotext writes its text to stdout ("-"), where both
  // the ID and the digest must appear.
  EXPECT_EQ(readerRun({"qpdf", "--check", certificatePath.string()}).exitCode, 0);
  const auto text = readerRun({"pdftotext", "-layout", certificatePath.string(), "-"});
  EXPECT_NE(text.out.find(receiptID), std::string::npos) << text.out;
  EXPECT_NE(text.out.find(sha), std::string::npos) << text.out;
  // With -singlefile, pdftoppm writes <page>.png beside the certificate at 150 dpi. zbarimg then
  // decodes the QR code, which must carry the digest, and the PNG is removed afterwards.
  const fs::path page = certificatePath.parent_path() / "page";
  EXPECT_EQ(
      readerRun({"pdftoppm", "-png", "-r", "150", "-singlefile", certificatePath.string(), page.string()}).exitCode, 0);
  const auto qr = readerRun({"zbarimg", "--raw", "-q", page.string() + ".png"});
  EXPECT_NE(qr.out.find(sha), std::string::npos) << qr.out;
  fs::remove(page.string() + ".png");
}

TEST(WindowsBuild, StampWritesItsResultsWhereAskedAgainstTheSandbox) {
  const testing_cli::SandboxServer sandbox;
  const Scratch scratch;
  const fs::path pdf = scratch.path() / "Caf\u00e9 & Co's plan.pdf";
  fs::copy_file(fs::path(DEZOZ_SOURCE_DIR) / "tests/peer/data/one-page.pdf", pdf);
  auto env = serviceEnv(sandbox);
  // Points held jobs into the scratch folder so that none land in the shared profile.
  env.emplace_back("QUIRA_PENDING_DIR", wine::windowsPath(scratch.path() / "pending"));
  const auto r = runner().run({"stamp", "--channel", "zapier", "--out-dir",
                               wine::windowsPath(scratch.path() / "out \u00fc"), wine::windowsPath(pdf)},
                              env);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  expectResults(r.out, pdf);

  // verify reads the results back: the receipt, and the certificate's link through the pdf
  // library; a changed copy is caught.
  std::istringstream lines(r.out);
  // The second output line is the saved original's path; its two-character lead is dropped, as in
  // expectResults.
  std::string copy;
  std::getline(lines, copy);
  std::getline(lines, copy);
  copy = copy.substr(2);
  // The cases run in order and the damage persists, so the untouched case must come first.
  const struct {
    const char* name;
    bool damage;
    std::string verdict;
    int exitCode;
  } cases[] = {{"untouched", false, "verified", 0}, {"one byte changed", true, "document changed", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.damage) {
      // Opening with in|out overwrites the byte at offset 10 in place and keeps the rest of the
      // file.
      std::fstream f(wine::linuxPath(copy, WINE_PREFIX), std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(10);
      f.put('X');
    }
    const auto v = runner().run({"verify", copy}, {});
    EXPECT_EQ(v.exitCode, c.exitCode) << v.out << v.err;
    // rfind(x, 0) == 0 holds only when the output begins with the verdict.
    EXPECT_EQ(v.out.rfind(c.verdict, 0), 0u) << v.out << v.err;
  }
}

TEST(WindowsBuild, StampWritesAndVerifyReadsResultsInAFolderPastMaxPath) {
  const testing_cli::SandboxServer sandbox;
  const Scratch scratch;
  const fs::path pdf = scratch.path() / "plan.pdf";
  fs::copy_file(fs::path(DEZOZ_SOURCE_DIR) / "tests/peer/data/one-page.pdf", pdf);
  // The folder is not made here; stamp has to create the long path itself.
  const fs::path out = pastMaxPath(scratch.path() / "out");
  auto env = serviceEnv(sandbox);
  env.emplace_back("QUIRA_PENDING_DIR", wine::windowsPath(scratch.path() / "pending"));
  const auto r =
      runner().run({"stamp", "--channel", "zapier", "--out-dir", wine::windowsPath(out), wine::windowsPath(pdf)}, env);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  expectResults(r.out, pdf);
  std::vector<std::string> written;
  for (const auto& e : fs::directory_iterator(out)) written.push_back(e.path().filename().string());
  // After sorting, the certificate comes first because '-' (0x2D) sorts before '.' (0x2E). A count
  // of exactly three means nothing else was written.
  std::sort(written.begin(), written.end());
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[0].rfind("plan-quira-timestamp-", 0), 0u) << written[0];
  EXPECT_EQ(written[1], "plan.pdf");
  EXPECT_EQ(written[2], "plan.quira.json");

  // verify finds the receipt beside the copy, and the receipts in the folder.
  for (const fs::path& target : {out / "plan.pdf", out}) {
    const auto v = runner().run({"verify", wine::windowsPath(target)});
    EXPECT_EQ(v.exitCode, 0) << v.out << v.err;
    EXPECT_EQ(v.out.rfind("verified", 0), 0u) << v.out << v.err;
  }
}

TEST(WindowsBuild, AFileAsTheFirstWordIsStampedIntoTheProfilesDocuments) {
  const testing_cli::SandboxServer sandbox;
  const Scratch scratch;
  const fs::path pdf = scratch.path() / "Q3 R\u00e9sum\u00e9 (final).pdf";
  fs::copy_file(fs::path(DEZOZ_SOURCE_DIR) / "tests/peer/data/one-page.pdf", pdf);
  const fs::path documents = runner().profile() / "Documents" / "Quira Timestamps";
  std::error_code ec;
  // Clears earlier output so that the path check sees only this run.
  fs::remove_all(documents, ec);
  // No command word: the file path alone as the first argument stamps into the profile's
  // Documents\Quira Timestamps.
  const auto r = runner().run({wine::windowsPath(pdf)}, serviceEnv(sandbox));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("C:\\users\\" + wine::kUser + "\\Documents\\Quira Timestamps\\Q3 R\u00e9sum\u00e9 (final).pdf"),
            std::string::npos)
      << r.out;
  expectResults(r.out, pdf);
  fs::remove_all(documents, ec);
}

// Binding port 0 lets the OS pick an unused port. The acceptor closes on return, which leaves the
// port for serve to take.
int freePort() {
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::acceptor a(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return a.local_endpoint().port();
}

// `serve` under wine, ended with the test.
class Helper {
 public:
  // Takes argv and variables from Runner::process but starts wine without waiting. The spec's
  // argv[0] ("wine") is dropped because search_path supplies the program. The environment block
  // holds only the spec's extra variables, stdin is closed, and stdout and stderr go to log and
  // log.err.
  Helper(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env,
         const fs::path& log) {
    const platform::ProcessSpec proc = runner().process(args, env);
    boost::process::environment block;
    for (const auto& [k, v] : proc.extraEnv) block[k] = v;
    child_ = boost::process::child(
        boost::process::search_path("wine"), std::vector<std::string>(proc.argv.begin() + 1, proc.argv.end()),
        boost::process::env = block, boost::process::start_dir = proc.dir, boost::process::std_in.close(),
        boost::process::std_out > log.string(), boost::process::std_err > log.string() + ".err");
  }
  ~Helper() {
    std::error_code ec;
    // Ends the helper when the test leaves scope, including after a failed ASSERT.
    child_.terminate(ec);
  }
  bool running() { return child_.running(); }

 private:
  boost::process::child child_;
};

// Waits (with a generous bound) until something answers on the port.
bool answers(int port) {
  // Makes up to 600 tries 100 ms apart, about a minute, with a fresh socket each time.
  for (int i = 0; i < 600; ++i) {
    boost::asio::io_context ioc;
    boost::asio::ip::tcp::socket s(ioc);
    boost::system::error_code ec;
    s.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)}, ec);
    if (!ec) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST(WindowsBuild, ServeAnswersIppToolAndStampsAPrintJob) {
  const testing_cli::SandboxServer sandbox;
  const Scratch scratch;
  const int port = freePort();
  const std::string addr = "127.0.0.1:" + std::to_string(port);
  auto env = serviceEnv(sandbox);
  env.emplace_back("QUIRA_PENDING_DIR", wine::windowsPath(scratch.path() / "pending"));
  const fs::path documents = runner().profile() / "Documents" / "Quira Timestamps";
  std::error_code ec;
  fs::remove_all(documents, ec);
  // --no-watch keeps only the IPP listener in play.
  Helper helper({"serve", "--addr", addr, "--no-watch"}, env, scratch.path() / "serve.log");
  // ASSERT, because without a listener the IPP checks cannot run; the helper's stderr log says why
  // it did not start.
  ASSERT_TRUE(answers(port)) << readAll(scratch.path() / "serve.log.err");

  const std::string uri = "ipp://" + addr + "/ipp/print";
  // ipptool runs the standard IPP test files against the helper's /ipp/print URI, with a 30-second
  // timeout.
  const auto attrs = readerRun({"ipptool", "-tv", "-T", "30", uri, "get-printer-attributes.test"});
  EXPECT_EQ(attrs.exitCode, 0) << attrs.out << attrs.err;
  const fs::path pdf = scratch.path() / "printed.pdf";
  fs::copy_file(fs::path(DEZOZ_SOURCE_DIR) / "tests/peer/data/one-page.pdf", pdf);
  const auto print = readerRun({"ipptool", "-tv", "-T", "30", "-f", pdf.string(), uri, "print-job.test"});
  EXPECT_EQ(print.exitCode, 0) << print.out << print.err;

  // The job is stamped into the profile's Documents folder: wait for its receipt.
  bool receipt = false;
  // Polls up to 1200 times 100 ms apart, about two minutes. Until the folder exists,
  // directory_iterator sets ec and yields nothing.
  for (int i = 0; i < 1200 && !receipt; ++i) {
    for (const auto& e : fs::directory_iterator(documents, ec)) receipt |= e.path().extension() == ".json";
    if (!receipt) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(receipt) << readAll(scratch.path() / "serve.log.err");

  // A second helper on the same port fails to listen and says so.
  const auto second = runner().run({"serve", "--addr", addr, "--no-watch"}, env);
  // The second serve fails on the taken address with exit code 1, while the first helper keeps
  // running.
  EXPECT_EQ(second.exitCode, 1) << second.out << second.err;
  EXPECT_NE((second.out + second.err).find("listen tcp " + addr), std::string::npos) << second.out << second.err;
  EXPECT_TRUE(helper.running());
  fs::remove_all(documents, ec);
}

TEST(WindowsBuild, ServeStampsADocumentDroppedIntoAFolderPastMaxPath) {
  const testing_cli::SandboxServer sandbox;
  const Scratch scratch;
  const fs::path dropFolder = pastMaxPath(scratch.path() / "drop");
  fs::create_directories(dropFolder);
  auto env = serviceEnv(sandbox);
  env.emplace_back("QUIRA_PENDING_DIR", wine::windowsPath(scratch.path() / "pending"));
  // With --no-ipp the helper opens no port, so there is nothing to wait on before the drop.
  env.emplace_back("QUIRA_FALLBACK_DIR", wine::windowsPath(dropFolder));
  const fs::path documents = runner().profile() / "Documents" / "Quira Timestamps";
  std::error_code ec;
  fs::remove_all(documents, ec);
  Helper helper({"serve", "--no-ipp"}, env, scratch.path() / "serve.log");
  // The file is dropped only after the helper has started.
  fs::copy_file(fs::path(DEZOZ_SOURCE_DIR) / "tests/peer/data/one-page.pdf", dropFolder / "dropped.pdf");

  // The document is claimed from the drop folder and stamped into the profile's Documents.
  bool receipt = false;
  for (int i = 0; i < 1200 && !receipt; ++i) {
    for (const auto& e : fs::directory_iterator(documents, ec)) receipt |= e.path().extension() == ".json";
    if (!receipt) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(receipt) << readAll(scratch.path() / "serve.log.err");
  // An empty drop folder shows that the document was claimed, not just copied.
  EXPECT_TRUE(fs::is_empty(dropFolder));
  EXPECT_TRUE(helper.running());
  fs::remove_all(documents, ec);
}

TEST(WindowsBuild, ImplementationTestsPass) {
  // The shared path-joining cases spell POSIX separators, which Windows joins with "\\".
  const auto r = runner().run({"--gtest_filter=-Paths.JoinCleansAndLastElementRules"}, {}, "", WINDOWS_UNIT_TESTS);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[  PASSED  ]"), std::string::npos) << r.out;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // start makes the prefix and the keeper console. Without them no test can run, so the program
  // exits with 1 before any test.
  if (const std::string err = runner().start(); !err.empty()) {
    std::fprintf(stderr, "cannot make the wine prefix: %s\n", err.c_str());
    return 1;
  }
  const int rc = RUN_ALL_TESTS();
  runner().shutDown();  // no wineserver outlives the tests
  return rc;
}
