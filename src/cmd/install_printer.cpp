// install-printer: on Windows the shipped PowerShell script adds the loopback printer through
// Windows' own IPP class driver; where CUPS is the print system, lpadmin adds the helper's
// printer as an IPP Everywhere queue.
#include <fmt/format.h>

#include <cstdio>
#include <string>

#include "base/flags.h"
#include "base/paths.h"
#include "base/text.h"
#include "cmd/command_table.h"
#include "cmd/commands.h"
#include "cmd/output.h"
#include "cmd/repo_files.h"
#include "folders/folders.h"
#include "held/helper_addr.h"
#include "held/views.h"
#include "platform/powershell.h"
#include "platform/process.h"
#include "platform/system.h"
#include "vlog/vlog.h"

namespace cmd {

namespace {

constexpr const char* kCUPSQueue = "Quira-Timestamp";

base::Error runPrinterScript() {
  // Only the executable's own folder may supply the script, never the working folder.
  const std::string dir = exeDir();
  if (dir == ".") return base::Error("the program's own folder is unknown");
  const std::string ps = platform::windowsPowerShellPath();
  if (ps.empty()) return base::Error("WINDIR is not set");
  auto status = platform::runPowerShellFile(ps, base::joinPath({dir, "..", "scripts", "install-printer.ps1"}), {});
  return status ? platform::exitStatusError(*status) : status.error();
}

int installPrinterCUPS(const std::string& addr) {
  auto lpadmin = platform::lookPath("lpadmin");
  if (!lpadmin) {
    std::fprintf(stderr,
                 "install-printer: CUPS is not installed (no lpadmin); install CUPS, start the helper "
                 "(dezoz-idava serve --addr %s), then run dezoz-idava install-printer again\n",
                 addr.c_str());
    return 1;
  }
  // CUPS asks the printer for its attributes while it adds the queue, so the helper must be up.
  if (!held::probeHelper(addr)) {
    std::fprintf(stderr,
                 "install-printer: no print helper answers at %s; start it (dezoz-idava serve --addr %s), "
                 "then run dezoz-idava install-printer --addr %s again\n",
                 addr.c_str(), addr.c_str(), addr.c_str());
    return 1;
  }
  const std::string uri = "ipp://" + addr + "/ipp/print";
  auto run = platform::runProcess({.argv = {*lpadmin, "-p", kCUPSQueue, "-E", "-v", uri, "-m", "everywhere"}});
  base::Error failed = run ? platform::exitStatusError(run->exitCode) : run.error();
  if (failed) {
    const std::string said = run ? base::trimSpace(run->err + run->out) : "";
    std::fprintf(stderr, "install-printer: lpadmin failed: %s%s%s; is CUPS running (lpstat -r)?\n",
                 failed.message().c_str(), said.empty() ? "" : ": ", said.c_str());
    return 1;
  }
  const bool shown = writeOut(fmt::format(
      "Added the CUPS printer {} (IPP Everywhere) for the print helper at {}\nPrint to it: lp -d {} FILE.pdf\n",
      kCUPSQueue, uri, kCUPSQueue));
  return shown ? 0 : 1;
}

}  // namespace

int runInstallPrinterWindows() {
  if (base::Error e = runPrinterScript()) {
    std::fprintf(stderr, "install-printer failed: %s (run elevated; see %s)\n", e.message().c_str(),
                 folders::logDir().c_str());
    return 1;
  }
  return 0;
}

int runInstallPrinter(const Args& args) {
  base::FlagSet fs = commandFlags("install-printer");
  std::string addr;
  fs.stringVar(&addr, "addr", held::configuredHelperAddr(), "the print helper's loopback address (not on Windows)");
  if (auto code = parseCommandFlags(fs, args)) return *code;
  if (std::string(platform::osName()) == "windows") return runInstallPrinterWindows();
  return installPrinterCUPS(addr);
}

}  // namespace cmd
