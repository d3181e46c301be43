// The command table: every command word the program takes, what a user types after it, what
// it does and its handler. Dispatch, the usage text and each command's --help read it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/flags.h"
#include "cmd/commands.h"

namespace cmd {

using Handler = int (*)(const Args&);

struct Command {
  std::string name;
  std::vector<std::string> aliases;
  std::string synopsis;               // the flags and operands after the name, as a user types them
  std::vector<std::string> comments;  // what it does: the usage text's comment lines
  Handler handler;
  size_t maxOperands = 0;
  bool listed = true;  // in the usage text; the others are for installers and the tray
};

// In the order the usage text lists them.
const std::vector<Command>& commandTable();

// The command with this name or alias, or nothing.
const Command* findCommand(const std::string& word);

// The flag set of the command named `name`: its errors name the command as typed, its usage
// is the command's synopsis and comments, and it takes the command's number of operands.
base::FlagSet commandFlags(const std::string& name);

// Parses `args`; the exit code to end with (0 after --help, 2 after a usage error, each
// already printed), or nothing to go on.
std::optional<int> parseCommandFlags(base::FlagSet& flags, const Args& args);

// The program's usage text, with the version in its heading.
std::string usageText();

}  // namespace cmd
