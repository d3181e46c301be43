// setup.exe under wine, in the smoke suite's prefix (a user whose profile path holds
// non-ASCII letters, a blank, "&" and an apostrophe): silent installs with and without a key
// file, an upgrade over an older build, silent uninstalls, and the installer's account steps
// against the sandbox's portal. tests/wine/dist-signed.sh builds what runs here.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/process.hpp>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <sstream>

#include "base/text.h"
#include "base/version.h"
#include "cli/sandbox_server.h"
#include "net/http.h"
#include "unit/support/wait.h"
#include "wine/wine_runner.h"

namespace {

namespace fs = std::filesystem;
namespace bp = boost::process;
using Env = std::vector<std::pair<std::string, std::string>>;

const std::string kProduct = "Quira Timestamping";
const std::string kUninstallKey = R"(HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\dezoz-idava)";
const std::string kRunKey = R"(HKLM\Software\Microsoft\Windows\CurrentVersion\Run)";
const fs::path kDist = INSTALLER_TEST_DIR;

wine::Runner& runner() {
  static wine::Runner r(WINE_PREFIX, WINDOWS_EXE);
  return r;
}

fs::path driveC() { return fs::path(WINE_PREFIX) / "drive_c"; }
fs::path installDir() { return driveC() / "Program Files" / kProduct; }
const std::string kInstalledExe = "C:\\Program Files\\" + kProduct + "\\bin\\dezoz-idava.exe";
fs::path startMenu() { return driveC() / "ProgramData/Microsoft/Windows/Start Menu/Programs" / kProduct; }
fs::path setupLog() { return driveC() / "ProgramData/Quira/logs/setup.log"; }
fs::path keyFile() { return runner().profile() / ".quira" / "rarezu-token"; }

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// UTF-16 LE bytes (a byte-order mark skipped) as UTF-8, and back with a byte-order mark.
std::string fromUTF16(const std::string& bytes) {
  std::string out;
  size_t i = bytes.rfind("\xFF\xFE", 0) == 0 ? 2 : 0;
  for (; i + 1 < bytes.size(); i += 2) {
    char32_t unit = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      const char32_t low = static_cast<unsigned char>(bytes[i + 2]) | static_cast<unsigned char>(bytes[i + 3]) << 8;
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    base::appendRune(out, unit);
  }
  return out;
}

std::string toUTF16(const std::string& utf8) {
  std::string out = "\xFF\xFE";
  const auto unit = [&out](char32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  for (size_t i = 0; i < utf8.size();) {
    const base::Rune r = base::decodeRune(utf8, i);
    i += r.len;
    if (r.cp >= 0x10000) {
      unit(0xD800 + ((r.cp - 0x10000) >> 10));
      unit(0xDC00 + ((r.cp - 0x10000) & 0x3FF));
    } else {
      unit(r.cp);
    }
  }
  return out;
}

// KEY=VALUE lines as a map.
std::map<std::string, std::string> pairs(const std::string& text) {
  std::map<std::string, std::string> out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (const size_t eq = line.find('='); eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

// A registry value as `reg query` prints it, or nothing when the key or value is missing.
std::optional<std::string> regValue(const std::string& key, const std::string& name) {
  const auto r = runner().run({"query", key, "/v", name}, {}, "", "reg");
  if (r.exitCode != 0) return std::nullopt;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    const std::string t = base::trimSpace(line);
    if (t.rfind(name + " ", 0) != 0) continue;
    const size_t type = t.find("REG_");
    const size_t value = t.find_first_of(" \t", type);
    return value == std::string::npos ? "" : base::trimSpace(t.substr(value));
  }
  return std::nullopt;
}

bool regKeyExists(const std::string& key) { return runner().run({"query", key}, {}, "", "reg").exitCode == 0; }

int freePort() {
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::acceptor a(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return a.local_endpoint().port();
}

bool answers(int port) {
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::socket s(ioc);
  boost::system::error_code ec;
  s.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)}, ec);
  return !ec;
}

// The Windows process id of the helper answering on the port (its plain page says it), or
// empty.
std::string helperPid(int port) {
  net::Request req;
  req.url = "http://127.0.0.1:" + std::to_string(port) + "/";
  auto r = net::exchange(req);
  if (!r || r->status != 200) return "";
  return pairs(std::regex_replace(r->body, std::regex(": "), "="))["pid"];
}

// A folder beside the prefix whose name holds awkward characters, removed with the test.
class Scratch {
 public:
  explicit Scratch(const std::string& what) {
    std::random_device rd;
    path_ = fs::path(WINE_PREFIX).parent_path() / (what + " " + std::to_string(rd()) + " & Caf\u00e9's");
    fs::create_directories(path_);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// setup.exe and the uninstaller start the print helper or stop it: their output goes to a
// file, which a helper they started may keep open long after they end, never to a pipe.
int runInstaller(const std::string& exe, const std::vector<std::string>& args, const Env& env) {
  const platform::ProcessSpec p = runner().process(args, env);
  bp::environment block;
  for (const auto& [k, v] : p.extraEnv) block[k] = v;
  std::vector<std::string> argv(p.argv.begin() + 1, p.argv.end());
  argv[0] = exe;
  const fs::path out = fs::path(WINE_PREFIX).parent_path() / "installer-run.log";
  bp::child c(bp::search_path("wine"), argv, bp::env = block, bp::start_dir = p.dir,
              bp::std_in<bp::null, (bp::std_out & bp::std_err)> out.string());
  if (!c.wait_for(std::chrono::minutes(5))) {
    c.terminate();
    ADD_FAILURE() << exe << " did not end within 5 minutes";
    return -1;
  }
  return c.exit_code();
}

// What the setup log gained since `from` bytes.
std::string logSince(size_t from) {
  const std::string all = readAll(setupLog());
  return all.size() > from ? fromUTF16(all.substr(from)) : "";
}
size_t logSize() {
  std::error_code ec;
  const auto n = fs::file_size(setupLog(), ec);
  return ec ? 0 : static_cast<size_t>(n);
}

// The quiet uninstall Apps & Features runs; it hands over to a copy of itself and returns,
// so wait until the install is gone.
void uninstall(const Env& env = {}) {
  const auto quiet = regValue(kUninstallKey, "QuietUninstallString");
  ASSERT_TRUE(quiet.has_value());
  ASSERT_EQ(*quiet, "\"C:\\Program Files\\" + kProduct + "\\uninstall.exe\" /S");
  EXPECT_EQ(runInstaller("C:\\Program Files\\" + kProduct + "\\uninstall.exe", {"/S"}, env), 0);
  EXPECT_TRUE(testsupport::waitUntil([] { return !fs::exists(installDir()) && !regKeyExists(kUninstallKey); },
                                     std::chrono::minutes(3)))
      << "still there: " << installDir();
}

class Installer : public ::testing::Test {
 protected:
  void SetUp() override {
    // What an earlier, interrupted run may have left.
    if (fs::exists(installDir() / "uninstall.exe")) uninstall();
    std::error_code ec;
    fs::remove(keyFile(), ec);
    port = freePort();
    // The key service is out of reach unless a test says otherwise: a key is then saved
    // unchecked, and a helper started with it cannot stamp (and so remove) a held job.
    env = {{"QUIRA_IPP_ADDR", "127.0.0.1:" + std::to_string(port)},
           {"QUIRA_ZAPIER_BASE", "http://127.0.0.1:9"},
           {"QUIRA_OPEN_ON_COMPLETE", "none"}};
  }
  void TearDown() override {
    if (fs::exists(installDir() / "uninstall.exe")) uninstall();
    std::error_code ec;
    fs::remove(keyFile(), ec);
  }
  int install(const std::string& setup, std::vector<std::string> args = {}) {
    args.insert(args.begin(), "/S");
    return runInstaller(wine::windowsPath(kDist / setup), args, env);
  }

  testing_cli::SandboxServer sandbox{{"rArezu-refused-key-000000=403"}};
  int port = 0;
  Env env;
};

TEST_F(Installer, SilentInstallWithAKeyFileThenSilentUninstallKeepingUserData) {
  const Scratch scratch("keyfile");
  const std::string key = "rArezu-deployed-key-0000001";
  std::ofstream(scratch.path() / "Jürgen's key.txt", std::ios::binary) << key << "\r\n";
  const size_t logStart = logSize();

  ASSERT_EQ(install("setup.exe", {"/KEYFILE=" + wine::windowsPath(scratch.path() / "Jürgen's key.txt")}), 0);
  const std::string log = logSince(logStart);

  // The layout the program expects, and it runs from there.
  for (const char* file :
       {"bin/dezoz-idava.exe", "bin/DezozIdavaPrintHelper.exe", "scripts/install-printer.ps1", "scripts/quira-tray.ps1",
        "scripts/install-tray-startup.ps1", "README.txt", "uninstall.exe"}) {
    EXPECT_TRUE(fs::is_regular_file(installDir() / file)) << file;
  }
  const auto version = runner().run({"version"}, {}, "", kInstalledExe);
  EXPECT_EQ(version.exitCode, 0) << version.err;
  EXPECT_EQ(version.out, std::string(base::kVersion) + "\n");

  // Apps & Features, the start at every sign-in, the Start menu.
  EXPECT_EQ(regValue(kUninstallKey, "DisplayName"), kProduct);
  EXPECT_EQ(regValue(kUninstallKey, "DisplayVersion"), base::kVersion);
  EXPECT_EQ(regValue(kUninstallKey, "Publisher"), "Quira");
  EXPECT_EQ(regValue(kUninstallKey, "UninstallString"), "\"C:\\Program Files\\" + kProduct + "\\uninstall.exe\"");
  const auto size = regValue(kUninstallKey, "EstimatedSize");
  ASSERT_TRUE(size.has_value());
  EXPECT_GT(std::stoul(*size, nullptr, 16), 1000u) << *size;  // KB, in hexadecimal
  EXPECT_EQ(regValue(kRunKey, "Quira Print Helper"),
            "\"C:\\Program Files\\" + kProduct + "\\bin\\DezozIdavaPrintHelper.exe\"");
  for (const char* entry : {"Held print jobs.url", "Stamped documents.lnk", "Uninstall Quira Timestamping.lnk"}) {
    EXPECT_TRUE(fs::is_regular_file(startMenu() / entry)) << entry;
  }
  EXPECT_NE(
      readAll(startMenu() / "Held print jobs.url").find("URL=http://127.0.0.1:" + std::to_string(port) + "/queue"),
      std::string::npos);

  // The helper was started and answers; the printer step failed under wine and says so.
  EXPECT_TRUE(answers(port));
  EXPECT_NE(log.find("helper: answering at 127.0.0.1:" + std::to_string(port)), std::string::npos) << log;
  EXPECT_NE(log.find("printer: 'Quira Timestamping' was not added"), std::string::npos) << log;
  EXPECT_NE(log.find("\"C:\\Program Files\\" + kProduct + "\\bin\\dezoz-idava.exe\" install-printer"),
            std::string::npos)
      << log;

  // The key file's key is the user's signing key, where the program looks for it.
  EXPECT_EQ(readAll(keyFile()), key + "\n");
  EXPECT_NE(log.find("signing key rArezu-...0001 from"), std::string::npos) << log;
  EXPECT_NE(log.find("saved for"), std::string::npos) << log;
  const auto status =
      runner().run({"tray-status", "--addr", "127.0.0.1:" + std::to_string(port)}, {}, "", kInstalledExe);
  EXPECT_NE(status.out.find("signing-key: present"), std::string::npos) << status.out << status.err;

  // The uninstaller the installer wrote carries the build's signature.
  const auto verified =
      platform::runProcess({.argv = {"osslsigncode", "verify", "-CAfile", (kDist / "signing-cert.pem").string(), "-in",
                                     (installDir() / "uninstall.exe").string()}});
  ASSERT_TRUE(verified.ok());
  EXPECT_EQ(verified->exitCode, 0) << verified->out << verified->err;

  // The user's data, which the uninstaller keeps.
  const fs::path held = runner().appData() / "Quira" / "DodurOdodu" / "pending" / "20260102-030405-a1b2c3.pdf";
  fs::create_directories(held.parent_path());
  std::ofstream(held, std::ios::binary) << "%PDF-1.4\n%%EOF\n";
  const fs::path result = runner().profile() / "Documents" / "Quira Timestamps" / "Report.quira.json";
  fs::create_directories(result.parent_path());
  std::ofstream(result, std::ios::binary) << "{}";

  const size_t beforeUninstall = logSize();
  uninstall(env);
  EXPECT_FALSE(fs::exists(startMenu()));
  EXPECT_FALSE(regValue(kRunKey, "Quira Print Helper").has_value());
  EXPECT_TRUE(testsupport::waitUntil([this] { return !answers(port); })) << "the helper still runs";
  EXPECT_TRUE(fs::exists(held));
  EXPECT_TRUE(fs::exists(result));
  EXPECT_EQ(readAll(keyFile()), key + "\n");
  EXPECT_NE(logSince(beforeUninstall).find("kept every user's stamped documents, held jobs, settings and signing key"),
            std::string::npos);
  std::error_code ec;
  fs::remove(held, ec);
  fs::remove(result, ec);
}

TEST_F(Installer, UpgradeKeepsSettingsAndHeldJobsAndRestartsTheHelper) {
  ASSERT_EQ(install("older-setup.exe"), 0);
  ASSERT_EQ(regValue(kUninstallKey, "DisplayVersion"), "0.0.1");
  const std::string oldHelper = helperPid(port);
  ASSERT_NE(oldHelper, "");
  // Settings for the machine and for the user, and a held job.
  ASSERT_EQ(runner().run({"config", "--machine", "--open-on-complete", "none"}, {}, "", kInstalledExe).exitCode, 0);
  ASSERT_EQ(runner().run({"config", "--open-on-complete", "pdf"}, {}, "", kInstalledExe).exitCode, 0);
  const fs::path machineSettings = driveC() / "ProgramData/Quira/DodurOdodu/config.json";
  const fs::path userSettings = runner().profile() / ".quira" / "config.json";
  const std::string machineBefore = readAll(machineSettings), userBefore = readAll(userSettings);
  ASSERT_NE(machineBefore, "");
  ASSERT_NE(userBefore, "");
  const fs::path held = runner().appData() / "Quira" / "DodurOdodu" / "pending" / "20260102-030405-d4e5f6";
  fs::create_directories(held.parent_path());
  std::ofstream(held.string() + ".pdf", std::ios::binary) << "%PDF-1.4\n%%EOF\n";
  std::ofstream(held.string() + ".json", std::ios::binary)
      << R"({"id":"20260102-030405-d4e5f6","title":"Plan","source":"ipp","reason":"no key","created":"2026-01-02T03:04:05Z"})";

  // A key file the service refuses: not saved, said so, and the install goes on.
  env.emplace_back("QUIRA_ZAPIER_BASE", sandbox.url());  // the later one counts
  const Scratch scratch("refused");
  std::ofstream(scratch.path() / "key.txt", std::ios::binary) << "rArezu-refused-key-000000";
  const size_t logStart = logSize();
  ASSERT_EQ(install("setup.exe", {"/KEYFILE=" + wine::windowsPath(scratch.path() / "key.txt")}), 0);
  const std::string log = logSince(logStart);

  EXPECT_EQ(regValue(kUninstallKey, "DisplayVersion"), base::kVersion);
  EXPECT_NE(log.find("over 0.0.1"), std::string::npos) << log;
  EXPECT_NE(log.find("helper: answering at 127.0.0.1:" + std::to_string(port)), std::string::npos) << log;
  const std::string newHelper = helperPid(port);
  EXPECT_NE(newHelper, "");
  EXPECT_NE(newHelper, oldHelper) << "the helper was not restarted";
  EXPECT_NE(log.find("was not saved (invalid: HTTP 403 from Quira)"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(keyFile()));
  EXPECT_EQ(readAll(machineSettings), machineBefore);
  EXPECT_EQ(readAll(userSettings), userBefore);
  const auto pending = runner().run({"pending", "--json"}, {}, "", kInstalledExe);
  EXPECT_NE(pending.out.find("20260102-030405-d4e5f6"), std::string::npos) << pending.out << pending.err;

  uninstall(env);
  // The settings and the held job outlive the program too.
  EXPECT_EQ(readAll(userSettings), userBefore);
  EXPECT_TRUE(fs::exists(held.string() + ".pdf"));
  std::error_code ec;
  fs::remove(machineSettings, ec);
  fs::remove(userSettings, ec);
  fs::remove(held.string() + ".pdf", ec);
  fs::remove(held.string() + ".json", ec);
}

TEST_F(Installer, NoStartLeavesNoHelperRunningYetStillTriesThePrinter) {
  const size_t logStart = logSize();
  ASSERT_EQ(install("setup.exe", {"/NOSTART"}), 0);
  const std::string log = logSince(logStart);
  // The printer step had a helper of its own, gone again.
  EXPECT_NE(log.find("helper: answering at 127.0.0.1:" + std::to_string(port)), std::string::npos) << log;
  EXPECT_NE(log.find("printer: 'Quira Timestamping' was not added"), std::string::npos) << log;
  EXPECT_TRUE(testsupport::waitUntil([this] { return !answers(port); }));
  EXPECT_TRUE(regValue(kRunKey, "Quira Print Helper").has_value());
}

// The account pages' steps (installer/windows/account.nsh), run by tests/wine's driver with
// what a user would type, against the sandbox's portal and key check: the program must get
// every field the step needs, and nothing may stay in the work folder.
class AccountSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(kDist / "account-driver.exe", scratch.path() / "account-driver.exe");
    std::error_code ec;
    fs::remove(keyFile(), ec);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove(keyFile(), ec);
  }

  std::map<std::string, std::string> step(const std::string& op, const std::map<std::string, std::string>& input) {
    std::string ini = "[step]\r\nop=" + op + "\r\nprogram=" + wine::windowsPath(WINDOWS_EXE) + "\r\n[input]\r\n";
    for (const auto& [k, v] : input) ini += k + "=" + v + "\r\n";
    std::ofstream(scratch.path() / "scenario.ini", std::ios::binary) << toUTF16(ini);
    std::error_code ec;
    fs::remove(scratch.path() / "outcome.txt", ec);
    const auto r = runner().run({},
                                {{"QUIRA_PORTAL_BASE", sandbox.url()},
                                 {"QUIRA_ALLOW_INSECURE_PORTAL", "1"},
                                 {"QUIRA_ZAPIER_BASE", sandbox.url()}},
                                "", wine::windowsPath(scratch.path() / "account-driver.exe"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // No request (with its password), result or minted key stays behind.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(scratch.path() / "work", ec))
      left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << op << " left " << base::join(left, ", ");
    return pairs(fromUTF16(readAll(scratch.path() / "outcome.txt")));
  }

  nlohmann::json sandboxGet(const std::string& path) {
    net::Request req;
    req.url = sandbox.url() + path;
    auto r = net::exchange(req);
    EXPECT_TRUE(r.ok() && r->status == 200) << path;
    return r ? nlohmann::json::parse(r->body, nullptr, false) : nlohmann::json();
  }

  testing_cli::SandboxServer sandbox{{"rArezu-refused-key-000000=403"}};
  Scratch scratch{"account steps"};
};

TEST_F(AccountSteps, CreateAnAccountConfirmItThenSignInWithItsPassword) {
  auto caps = step("capabilities", {});
  EXPECT_EQ(caps["result"], "ok");
  EXPECT_EQ(caps["emailVerification"], "1");
  EXPECT_EQ(caps["minLength"], "10");
  EXPECT_NE(caps["policy"].find("at least 10 characters"), std::string::npos) << caps["policy"];

  const std::string email = "juergen." + std::to_string(std::random_device{}()) + "@sandbox.example";
  // A name and password with what request files must carry as they are.
  const std::string name = "J\u00fcrgen & O'Brien", password = "P\u00e4ss=w\u00f6rd & 2024";
  auto mismatch =
      step("register", {{"Name", name}, {"Email", email}, {"Password", password}, {"Confirm", password + "x"}});
  EXPECT_EQ(mismatch["result"], "error");
  EXPECT_EQ(mismatch["detail"], "passwords do not match");

  auto reg = step("register", {{"Name", name}, {"Email", email}, {"Password", password}, {"Confirm", password}});
  ASSERT_EQ(reg["result"], "code_sent") << reg["detail"];
  EXPECT_EQ(reg["detail"], "We emailed a 6-digit code to j***@sandbox.example");
  const std::string pending = reg["pendingId"];
  ASSERT_FALSE(pending.empty());
  EXPECT_EQ(step("resend", {{"PendingID", pending}})["result"], "ok");
  const auto codes = sandboxGet("/sandbox/mail/" + email)["codes"];
  ASSERT_EQ(codes.size(), 2u);

  const std::string code = codes[1];  // the resent one
  auto wrong = step("verify", {{"PendingID", pending}, {"Code", code == "000000" ? "111111" : "000000"}});
  EXPECT_EQ(wrong["result"], "error");
  EXPECT_FALSE(fs::exists(keyFile()));
  auto verified = step("verify", {{"PendingID", pending}, {"Code", code}});
  ASSERT_EQ(verified["result"], "ok") << verified["detail"];
  EXPECT_EQ(verified["saved"], "1");
  const std::string minted = base::trimSpace(readAll(keyFile()));
  EXPECT_EQ(minted.rfind("rArezu-sbx-", 0), 0u) << minted;
  EXPECT_EQ(verified["masked"], minted.substr(0, 7) + "..." + minted.substr(minted.size() - 4));

  // The same password signs in: it reached the portal byte for byte.
  auto login = step("login", {{"Email", email}, {"Password", password}});
  ASSERT_EQ(login["result"], "ok") << login["detail"];
  EXPECT_EQ(login["saved"], "1");
  EXPECT_NE(base::trimSpace(readAll(keyFile())), minted);  // a new key for this sign-in
}

TEST_F(AccountSteps, SignInWithTheOneTimeCodeAndPasteAKey) {
  const std::map<std::string, std::string> credentials = {{"Email", "totp@sandbox.example"},
                                                          {"Password", "Sandbox-pass-2"}};
  auto first = step("login", credentials);
  EXPECT_EQ(first["result"], "totp_required");
  EXPECT_FALSE(fs::exists(keyFile()));
  auto withCode = credentials;
  withCode["Totp"] = sandboxGet("/sandbox/totp/totp@sandbox.example")["code"].get<std::string>();
  auto second = step("login", withCode);
  ASSERT_EQ(second["result"], "ok") << second["detail"];
  EXPECT_EQ(second["saved"], "1");
  const std::string signedIn = readAll(keyFile());
  EXPECT_EQ(signedIn.rfind("rArezu-sbx-", 0), 0u) << signedIn;

  struct Case {
    const char* key;
    std::string result, saved, stored;
  };
  const Case cases[] = {
      {"rArezu-refused-key-000000", "invalid", "0", signedIn},
      {"not a key", "badformat", "0", signedIn},
      {"rArezu-pasted-key-0000042", "valid", "1", "rArezu-pasted-key-0000042\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto pasted = step("paste", {{"Key", c.key}});
    EXPECT_EQ(pasted["result"], c.result) << pasted["detail"];
    EXPECT_EQ(pasted["saved"], c.saved);
    EXPECT_EQ(readAll(keyFile()), c.stored);
  }
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (const std::string err = runner().start(); !err.empty()) {
    std::fprintf(stderr, "cannot make the wine prefix: %s\n", err.c_str());
    return 1;
  }
  const int rc = RUN_ALL_TESTS();
  runner().shutDown();  // no wineserver, and so no print helper, outlives the tests
  return rc;
}
