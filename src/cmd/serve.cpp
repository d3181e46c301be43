// `serve`: the resident print helper. It starts the loopback printer and the drop-folder
// watcher with one processor, retries held jobs at start and whenever a new key appears,
// and ends (exit code 1) only when the printer's listener fails.
#include "cmd/serve.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "auth/channel.h"
#include "auth/credentials.h"
#include "base/flags.h"
#include "base/paths.h"
#include "base/quote.h"
#include "base/version.h"
#include "cmd/command_table.h"
#include "cmd/commands.h"
#include "cmd/desktop_hooks.h"
#include "cmd/dispatch.h"
#include "desktop/notify.h"
#include "dropfolder/watcher.h"
#include "folders/folders.h"
#include "held/helper_addr.h"
#include "held/store.h"
#include "held/views.h"
#include "helper/held_jobs.h"
#include "helper/processor.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/system.h"
#include "settings/settings.h"
#include "stamping/stamp_file.h"
#include "statustext/statustext.h"
#include "vlog/vlog.h"

namespace cmd {

namespace {

struct ServeFlags {
  std::string addr, outDir;
  bool noIPP = false, noWatch = false, debug = false;
};

// Fills `f`; the exit code to end with after --help or a usage error, or nothing to go on.
std::optional<int> parseServeFlags(const Args& args, ServeFlags& f) {
  base::FlagSet flags = commandFlags("serve");
  flags.stringVar(&f.addr, "addr", held::configuredHelperAddr(), "IPP listen address");
  flags.boolVar(&f.noIPP, "no-ipp", false, "disable IPP loopback printer");
  flags.boolVar(&f.noWatch, "no-watch", false, "disable fallback folder watcher");
  flags.boolVar(&f.debug, "debug", false, "verbose logging (also QUIRA_DEBUG=1)");
  flags.stringVar(&f.outDir, "out-dir", "", "output dir (default Documents\\Quira Timestamps)");
  return parseCommandFlags(flags, args);
}

std::string orEmpty(const base::Result<std::string>& r) { return r ? *r : std::string(); }

std::string credentialState(const base::Result<std::string>& loaded) {
  return loaded ? "present" : "missing (" + loaded.error().message() + ")";
}

// The held-jobs views answer on the printer's port.
printer::HTTPHandler viewHook(held::HTTPReply (*view)(const held::HTTPRequest&)) {
  return [view](printer::ResponseWriter& w, printer::HTTPRequest& r) {
    const held::HTTPReply reply = view(held::HTTPRequest{r.method, r.host});
    for (const auto& [name, value] : reply.headers) w.setHeader(name, value);
    w.writeHeader(reply.status);
    if (!reply.body.empty()) (void)w.write(reply.body);
  };
}

void notifyHeldAtStart() {
  const long long held = static_cast<long long>(held::listHeld().size());
  if (held == 0) return;
  const auto [title, body] = statustext::notifyHeldJobs(held);
  desktop::notifyUser(title, held::notifyQueueHint(body));
}

// The helper has no orderly shutdown: its threads run until the process ends, so it ends
// here rather than running static destructors under their feet.
[[noreturn]] void endHelper(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace

bool debugFromRegistry() {
  platform::ProcessSpec reg;
  reg.argv = {"reg.exe", "query", "HKLM\\Software\\Quira\\DodurOdodu", "/v", "Debug"};
  auto r = platform::runProcess(reg);
  return r && r->exitCode == 0 && r->out.find("0x1") != std::string::npos;
}

void logAuthState() {
  vlog::info("auth: preferred={} rArezu-token={} jwt(auth.properties)={}", auth::preferredChannel(),
             credentialState(auth::loadRArezuToken()), credentialState(auth::loadQuiraJwt()));
}

int runServe(const Args& args) {
  ServeFlags f;
  if (auto code = parseServeFlags(args, f)) return *code;
  const settings::Settings prefs = settings::load().settings;
  if (f.debug || debugFromRegistry() || prefs.logLevel == "debug") vlog::setDebug(true);
  const std::string logPath = vlog::init("helper", !isPrintHelperExecutable());
  vlog::info("==== dezoz-idava helper {} start exe={} os={}/{} host={} home={} log={} debug={}", base::kVersion,
             base::quote(orEmpty(platform::executablePath())), platform::osName(), platform::archName(),
             orEmpty(platform::hostName()), base::quote(orEmpty(platform::homeDir())), base::quote(logPath),
             base::boolText(vlog::debugEnabled()));
  logAuthState();

  const helper::Desktop desktop = helperDesktop();
  const printer::Processor processor = helper::makeProcessor(f.outDir, desktop);
  std::thread([desktop] { helper::heldJobsOnStart(stamping::stampFile, desktop); }).detach();

  std::promise<base::Error> printerStopped;
  std::future<base::Error> printerError = printerStopped.get_future();
  if (!f.noIPP) {
    held::setHelperAddr(f.addr);
    // Lives as long as the process: its threads serve until the process ends.
    auto* printer = new printer::IPPServer();
    printer->addr = f.addr;
    printer->name = "Quira TimeStamp PDF";
    printer->spoolDir = base::joinPath({folders::helperSpoolDir(), "ipp"});
    printer->process = processor;
    printer->extraHealth = held::helperExtraHealth;
    printer->serveQueue = viewHook(held::handleQueueHTTP);
    printer->serveStatus = viewHook(held::handleStatusHTTP);
    std::thread([printer, &printerStopped] { printerStopped.set_value(printer->listenAndServe()); }).detach();
    vlog::info("status: queue http://{}/queue \u00b7 status http://{}/status (GET only; hold id \u2260 evidence)",
               f.addr, f.addr);
    notifyHeldAtStart();
  }
  if (!f.noWatch) {
    auto* watcher = new dropfolder::Watcher();
    watcher->dir = folders::dropFolderDir();
    // Made here, so that a first start has a folder to drop documents into.
    if (base::Error e = platform::mkdirAll(watcher->dir, 0700)) {
      vlog::error("watch: cannot create the drop folder {}: {} (QUIRA_FALLBACK_DIR names another)",
                  base::quote(watcher->dir), e);
    }
    watcher->workDir = base::joinPath({folders::helperSpoolDir(), "fallback"});
    watcher->process = processor;
    std::thread([watcher] { watcher->run(); }).detach();
  }
  if (f.noIPP) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  const base::Error err = printerError.get();
  vlog::error("helper exiting: {}", err);
  std::fprintf(stderr, "%s\n", err.message().c_str());
  endHelper(1);
}

}  // namespace cmd
