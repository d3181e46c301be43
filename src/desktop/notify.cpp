/*
 * Shows a desktop notification. notifyUser always logs the message first. On Windows it starts a
 * hidden PowerShell running notifyScript, whose balloon or icon click opens the queue address from
 * notifyQueueURL. Elsewhere it starts notify-send detached, but only when a session bus and the
 * program are found.
 */
#include "desktop/notify.h"

#include <string_view>

#include "held/helper_addr.h"
#include "held/views.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/powershell.h"
#include "platform/process.h"
#include "platform/system.h"
#include "printer/address.h"
#include "vlog/vlog.h"

namespace desktop {

std::string notifyQueueURL() {
  // The helper's own address comes first, then QUIRA_IPP_ADDR, then the default; a non-loopback
  // address from either of the first two is passed over.
  if (std::string a = held::helperAddr(); !a.empty() && held::isLoopbackAddr(a)) {
    return printer::queueUrl(a);
  }
  if (std::string a = platform::getEnv("QUIRA_IPP_ADDR"); !a.empty() && held::isLoopbackAddr(a)) {
    return printer::queueUrl(a);
  }
  return printer::queueUrl(printer::kDefaultAddr);
}

std::string notifyScript(const std::string& url, const std::string& title, const std::string& body) {
  std::string s;
  s += "Add-Type -AssemblyName System.Windows.Forms\n";
  s += "Add-Type -AssemblyName System.Drawing\n";
  s += "$url = " + platform::psSingleQuoted(url) + "\n";
  s += "$n = New-Object System.Windows.Forms.NotifyIcon\n";
  s += "$n.Icon = [System.Drawing.SystemIcons]::Information\n";
  s += "$n.Visible = $true\n";
  s += "$n.Text = 'Quira Timestamping'\n";
  s += "$open = { try { Start-Process $url } catch { } }\n";
  s += "$n.add_BalloonTipClicked($open)\n";
  s += "$n.add_DoubleClick($open)\n";
  s += "$n.ShowBalloonTip(8000, " + platform::psSingleQuoted(title) + ", " + platform::psSingleQuoted(body) +
       ", [System.Windows.Forms.ToolTipIcon]::Info)\n";
  s += "$sw = [System.Diagnostics.Stopwatch]::StartNew()\n";
  // The balloon asks for 8000 ms; the script keeps pumping window messages for 9 s so the balloon
  // shows and its click handlers run, then hides and disposes of the icon.
  s += "while ($sw.Elapsed.TotalSeconds -lt 9) { [System.Windows.Forms.Application]::DoEvents(); "
       "Start-Sleep -Milliseconds 120 }\n";
  s += "$n.Visible = $false\n";
  s += "$n.Dispose()\n";
  return s;
}

std::string notifyMarkupText(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      // Each character is replaced on its own, so an ampersand produced by an earlier replacement
      // is never escaped again; only the body goes through this, as notify-send reads markup in
      // the body.
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::vector<std::string> notifySendCommand(const std::string& title, const std::string& body) {
  // "--" ends the options, so a title or body that starts with "-" is shown, not parsed.
  return {"notify-send", "--app-name=Quira Timestamping", "--", title, notifyMarkupText(body)};
}

bool hasSessionBus() {
  if (!platform::getEnv("DBUS_SESSION_BUS_ADDRESS").empty()) return true;
  const std::string runtime = platform::getEnv("XDG_RUNTIME_DIR");
  // Without a bus address in the environment, the per-user socket at $XDG_RUNTIME_DIR/bus still
  // counts as a session.
  return !runtime.empty() && platform::fileStatus(runtime + "/bus").ok();
}

void notifyUser(const std::string& title, const std::string& body) {
  vlog::info("notify: {} \u2014 {}", title, body);
  // Only the exact value 1 turns notifications off; the log line above is written either way.
  if (platform::getEnv("QUIRA_NO_NOTIFY") == "1") return;
  if (std::string_view(platform::osName()) == "windows") {
    (void)platform::startPowerShellHidden({"-NoProfile", "-STA", "-WindowStyle", "Hidden"},
                                          notifyScript(notifyQueueURL(), title, body));
    return;
  }
  // Elsewhere the session's freedesktop notification service shows it; without a session
  // (a service, a cron job, ssh) or without notify-send there is nobody to tell.
  if (!hasSessionBus() || !platform::lookPath("notify-send")) return;
  (void)platform::startDetached({.argv = notifySendCommand(title, body), .discardOutput = true});
}

}  // namespace desktop
