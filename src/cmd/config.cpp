// `config`: writes the preferences and prints the effective values.
#include <fmt/format.h>

#include <cstdio>

#include "base/flags.h"
#include "cmd/command_table.h"
#include "cmd/commands.h"
#include "cmd/output.h"
#include "folders/folders.h"
#include "settings/settings.h"
#include "vlog/vlog.h"

namespace cmd {

// Each preference flag left empty means "leave unchanged". Writes happen before the load, so the
// printed values already include them. When the second write fails, the first has already been
// saved.
int runConfig(const Args& args) {
  std::string openOnComplete, file, promptForFilename;
  bool machine = false;
  base::FlagSet flags = commandFlags("config");
  flags.stringVar(&openOnComplete, "open-on-complete", "", "folder | pdf | none");
  flags.stringVar(&file, "file", "", "config file to update (default ~/.quira/config.json)");
  flags.stringVar(&promptForFilename, "prompt-for-filename", "", "true | false: show a Save As dialog for each print");
  flags.boolVar(&machine, "machine", false, "update the all-users default file instead");
  if (auto code = parseCommandFlags(flags, args)) return *code;

  // The target is chosen by precedence: --file, then --machine, then the user's file.
  const std::string target = !file.empty() ? file
                             : machine     ? folders::machineSettingsFile()
                                           : folders::userSettingsFile();
  if (!openOnComplete.empty()) {
    if (base::Error e = settings::setOpenOnComplete(target, openOnComplete)) {
      std::fprintf(stderr, "%s\n", e.message().c_str());
      return 1;
    }
    // Logging starts only when a preference was actually written, so a plain `config` that only
    // shows values leaves no log.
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
  // The load resolves the effective settings across the files. "from" names where openOnComplete's
  // value came from.
  const settings::Loaded loaded = settings::load();
  const bool shown =
      writeOut(fmt::format("openOnComplete={} (from {})\npromptForFilename={}\nuser file: {}\nmachine file: {}\n",
                           loaded.settings.openOnComplete, loaded.source, settings::prompt(loaded.settings),
                           folders::userSettingsFile(), folders::machineSettingsFile()));
  // If the report cannot be written, the command fails even though any writes above succeeded.
  return shown ? 0 : 1;
}

}  // namespace cmd
