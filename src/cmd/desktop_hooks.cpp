/*
 * Connects the print helper's desktop hooks to the desktop module. Notifications and sign-in pass
 * straight through. The Save As prompt is wrapped with the remembered save folder, its setter and
 * the default output folder, and a declined prompt becomes an empty optional.
 */
#include "cmd/desktop_hooks.h"

#include "desktop/notify.h"
#include "desktop/signin.h"
#include "folders/folders.h"
#include "settings/settings.h"

namespace cmd {

helper::Desktop helperDesktop() {
  return helper::Desktop{
      .notify = desktop::notifyUser,
      .signIn = desktop::acquireKeyInteractive,
      .askSaveTarget = [](const vlog::JobLog& job, const std::string& title,
                          const std::string& outDir) -> std::optional<std::string> {
        desktop::SaveChoice choice = askSaveTarget(job, title, outDir);
        if (!choice.goOn) return std::nullopt;
        return std::move(choice.path);
      },
  };
}

desktop::SaveChoice askSaveTarget(const vlog::JobLog& job, const std::string& title, const std::string& outDir) {
  const desktop::SavePlaces places{settings::lastSaveDir, settings::setLastSaveDir, folders::defaultOutDir};
  return desktop::askSaveTarget(job, title, outDir, places);
}

}  // namespace cmd
