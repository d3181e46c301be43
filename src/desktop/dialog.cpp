/*
 * Runs one sign-in form in a hidden PowerShell and turns its single output line into a FormResult.
 * winForm passes the kind and the Base64-encoded texts through environment variables, runs
 * dialogScript, and hands the output to parseDialogOutput.
 */
#include "desktop/dialog.h"

#include <fmt/format.h>

#include "base/hosts.h"
#include "base/text.h"
#include "desktop/base64.h"
#include "desktop/dialog_script.h"
#include "origins/origins.h"
#include "platform/powershell.h"

namespace desktop {

FormResult parseDialogOutput(const std::string& out) {
  FormResult r;
  // Trimming drops the line break after the script's output, so the last value decodes cleanly.
  const std::vector<std::string> pieces = base::split(base::trimSpace(out), "|");
  r.word = pieces.empty() ? "" : pieces[0];
  for (size_t i = 1; i < pieces.size(); ++i) r.values.push_back(base64Decode(pieces[i]).value_or(""));
  while (r.values.size() < 4) r.values.emplace_back();
  return r;
}

base::Result<FormResult> winForm(const std::string& kind, const std::string& message, const std::string& email) {
  auto r = platform::runPowerShellHidden(
      {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-WindowStyle", "Hidden"}, dialogScript(),
      {{"QUIRA_DLG_KIND", kind}, {"QUIRA_DLG_MSG", base64Encode(message)}, {"QUIRA_DLG_EMAIL", base64Encode(email)}});
  if (!r) return base::Error(fmt::format("{}: {}", kErrDialogFailed, r.error()), kErrDialogFailed);
  if (r->exitCode != 0)
    return base::Error(fmt::format("{}: exit status {}", kErrDialogFailed, r->exitCode), kErrDialogFailed);
  return parseDialogOutput(r->out);
}

std::string dialogScript() { return buildDialogScript(origins::portalPageURL(), portalHostName()); }

std::string portalHostName() { return base::urlAuthority(origins::builtinPortalOrigin()); }

}  // namespace desktop
