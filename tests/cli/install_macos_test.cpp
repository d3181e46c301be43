// install-macos end to end: the two pdf Services bundles in a temporary home, and their
// runner scripts run by bash against a stand-in program whose path needs quoting.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "cli/harness.h"
#include "platform/process.h"
#include "unit/support/slurp.h"

namespace {

namespace fs = std::filesystem;
using testing_cli::Sandbox;

using testsupport::slurp;

unsigned modeOf(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

class InstallMacOS : public ::testing::Test {
 protected:
  fs::path services() const { return sb.home() / "Library/PDF Services"; }
  fs::path bundle(const std::string& name) const { return services() / (name + ".app/Contents"); }

  // Runs a runner script with bash in the sandbox's environment.
  platform::ProcessResult runRunner(const fs::path& runner, const std::vector<std::string>& args) const {
    std::vector<std::string> all{runner.string()};
    all.insert(all.end(), args.begin(), args.end());
    return sb.run(all, "", "/bin/bash");
  }

  Sandbox sb;
  // A stand-in program that records its arguments, in a folder whose name the shell would
  // otherwise expand, split or end a quote at.
  const fs::path fakeDir = sb.root() / "Apps/My $HOME `id` it's \"here\"";
  const fs::path fake = fakeDir / "dezoz idava";
};

TEST_F(InstallMacOS, WritesBothBundlesAndRewritesThemInPlace) {
  fs::create_directories(services());
  fs::permissions(services(), fs::perms::owner_all);
  for (int i = 0; i < 2; ++i) {
    auto r = sb.run({"install-macos", "-bin", fake.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string want = "Installed: " + (services() / "Timestamp with Quira.app").string() + "\n" +
                             "Installed: " + (services() / "Timestamp with Quira (Zapier).app").string() + "\n" +
                             "Print \u2192 PDF \u2192 Timestamp with Quira  (or Zapier)\nBinary: " + fake.string() +
                             "\n";
    EXPECT_EQ(r.out, want);
    // A runner left without its execute bit is made runnable again by the second run.
    if (i == 0) {
      fs::permissions(bundle("Timestamp with Quira") / "MacOS/runner", fs::perms::owner_read | fs::perms::owner_write);
    }
  }
  EXPECT_EQ(
      slurp(bundle("Timestamp with Quira (Zapier)") / "Info.plist"),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n"
      "<dict>\n"
      "\t<key>CFBundleExecutable</key>\n\t<string>runner</string>\n"
      "\t<key>CFBundleIdentifier</key>\n\t<string>com.quira.dezoz-idava.print.zapier</string>\n"
      "\t<key>CFBundleName</key>\n\t<string>Timestamp with Quira (Zapier)</string>\n"
      "\t<key>CFBundlePackageType</key>\n\t<string>APPL</string>\n"
      "\t<key>CFBundleShortVersionString</key>\n\t<string>0.3.6</string>\n"
      "</dict>\n"
      "</plist>\n");
  EXPECT_NE(
      slurp(bundle("Timestamp with Quira") / "Info.plist").find("<string>com.quira.dezoz-idava.print.quira</string>"),
      std::string::npos);
  EXPECT_EQ(modeOf(services()), 0700u);  // an existing folder keeps its mode
  EXPECT_EQ(modeOf(bundle("Timestamp with Quira") / "Info.plist"), 0644u);
  EXPECT_EQ(modeOf(bundle("Timestamp with Quira") / "MacOS/runner"), 0755u);
  EXPECT_EQ(modeOf(bundle("Timestamp with Quira (Zapier)") / "MacOS"), 0755u);
}

TEST_F(InstallMacOS, RunnerHandsThePrintedPDFToTheProgramWhateverItsPath) {
  sb.write("Apps/My $HOME `id` it's \"here\"/dezoz idava",
           "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n");
  fs::permissions(fake, fs::perms::owner_all);
  ASSERT_EQ(sb.run({"install-macos", "--bin", fake.string()}).exitCode, 0);
  const fs::path zapier = bundle("Timestamp with Quira (Zapier)") / "MacOS/runner";
  const fs::path quira = bundle("Timestamp with Quira") / "MacOS/runner";
  const fs::path pdf = sb.write("spool/x.PDF", "%PDF-1.4\n");
  const fs::path log = sb.home() / "Library/Logs/dezoz-idava.log";

  auto r = runRunner(zapier, {"My title", "copies=1", pdf.string()});
  EXPECT_EQ(r.exitCode, 0) << slurp(log);
  EXPECT_EQ(slurp(fakeDir / "args.txt"), "stamp\n-channel\nzapier\n-open\n" + pdf.string() + "\n");
  // One log line per run: minute-precision UTC time, channel and the arguments.
  const std::string logged = slurp(log);
  ASSERT_EQ(logged.size() > 18 ? logged.substr(16, 2) : "", "Z ") << logged;
  EXPECT_EQ(logged.substr(18), "channel=zapier args: My title copies=1 " + pdf.string() + "\n");

  // Without a .pdf argument the first argument is the pdf.
  fs::remove(fakeDir / "args.txt");
  const fs::path plain = sb.write("spool/job-17", "%PDF-1.4\n");
  r = runRunner(quira, {plain.string(), "other"});
  EXPECT_EQ(r.exitCode, 0) << slurp(log);
  EXPECT_EQ(slurp(fakeDir / "args.txt"), "stamp\n-channel\nquira\n-open\n" + plain.string() + "\n");

  // Nothing to stamp: no program run, a notification attempt and exit code 1.
  fs::remove(fakeDir / "args.txt");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {(sb.root() / "missing.pdf").string()}, {sb.root().string()}}) {
    r = runRunner(quira, args);
    EXPECT_EQ(r.exitCode, 1) << slurp(log);
  }
  EXPECT_FALSE(fs::exists(fakeDir / "args.txt"));
  EXPECT_NE(slurp(log).find("channel=quira args: \n"), std::string::npos) << slurp(log);
}

TEST_F(InstallMacOS, FailuresAndUsage) {
  sb.write("home/Library", "a file where the folder should be");
  auto r = sb.run({"install-macos"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Library"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;

  r = sb.run({"install-macos", "-nonsense"});
  EXPECT_EQ(r.exitCode, 2);
  r = sb.run({"install-macos", "-h"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.err.find("path to dezoz-idava binary (default: this executable)"), std::string::npos) << r.err;
}

}  // namespace
