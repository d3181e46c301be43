// key-dialog: the sign-in dialogs on demand, for the tray and the installers.
#include "cmd/command_table.h"
#include "cmd/commands.h"
#include "desktop/signin.h"
#include "held/prompt_lock.h"
#include "platform/shell.h"
#include "vlog/vlog.h"

namespace cmd {

int runKeyDialog(const Args& args) {
  base::FlagSet flags = commandFlags("key-dialog");
  if (auto code = parseCommandFlags(flags, args)) return *code;
  vlog::init("helper", false);
  constexpr const char* kCaption = "Quira TimeStamp PDF";
  // The lock keeps a second sign-in window from opening. If another holder has it, the user gets a
  // message box and exit code 1.
  held::PromptLock lock = held::promptLock();
  if (!lock.acquired) {
    platform::messageBox(kCaption, "A Quira sign-in window is already open.");
    return 1;
  }
  const bool saved = desktop::acquireKeyInteractive(
      "Sign in to Quira to set up the signing key for the 'Quira TimeStamp PDF' printer.");
  if (saved) {
    platform::messageBox(
        kCaption, "Your Quira signing key is saved. Waiting print jobs (if any) will be timestamped within a minute.");
  }
  // The lock is released only after the confirmation box closes. Exit 0 only when a key was saved;
  // a cancelled or failed sign-in gives 1.
  lock.release();
  return saved ? 0 : 1;
}

}  // namespace cmd
