// `config`: writes the preferences and prints the effective values.
#include <cstdio>

#include "base/flags.h"
#include "cmd/commands.h"
#include "folders/folders.h"
#include "settings/settings.h"
#include "vlog/vlog.h"

namespace cmd {

int runConfig(const Args& args) {
  std::string openOnComplete, file, promptForFilename;
  bool machine = false;
  base::FlagSet flags("config", base::FlagSet::OnError::kReturn);
  flags.stringVar(&openOnComplete, "open-on-complete", "", "folder | pdf | none");
  flags.stringVar(&file, "file", "", "config file to update (default ~/.quira/config.json)");
  flags.stringVar(&promptForFilename, "prompt-for-filename", "", "true | false: show a Save As dialog for each print");
  flags.boolVar(&machine, "machine", false, "update the all-users default file instead");
  if (flags.parse(args) != base::FlagSet::Outcome::kOk) return 2;

  const std::string target = !file.empty() ? file
                             : machine     ? folders::machineSettingsFile()
                                           : folders::userSettingsFile();
  if (!openOnComplete.empty()) {
    if (base::Error e = settings::setOpenOnComplete(target, openOnComplete)) {
      std::fprintf(stderr, "%s\n", e.message().c_str());
      return 1;
    }
    vlog::init("cli", false);
    vlog::info("config: openOnComplete={} written to {}", settings::normalizeOpen(openOnComplete), target);
  }
  if (!promptForFilename.empty()) {
    if (base::Error e = settings::setPromptForFilename(target, promptForFilename)) {
      std::fprintf(stderr, "%s\n", e.message().c_str());
      return 1;
    }
    vlog::init("cli", false);
    vlog::info("config: promptForFilename={} written to {}", promptForFilename, target);
  }
  const settings::Loaded loaded = settings::load();
  std::printf("openOnComplete=%s (from %s)\npromptForFilename=%s\nuser file: %s\nmachine file: %s\n",
              loaded.settings.openOnComplete.c_str(), loaded.source.c_str(),
              settings::prompt(loaded.settings) ? "true" : "false", folders::userSettingsFile().c_str(),
              folders::machineSettingsFile().c_str());
  return 0;
}

}  // namespace cmd
