// Desktop notifications: a balloon from a short-lived tray icon drawn by a hidden PowerShell;
// clicking it opens the print helper's queue page.
#pragma once

#include <string>

namespace desktop {

// Logs the notification, then (unless QUIRA_NO_NOTIFY is "1") starts the balloon and returns
// without waiting. Failures are silent.
void notifyUser(const std::string& title, const std::string& body);

// The queue page the balloon opens: the helper address, else QUIRA_IPP_ADDR, when loopback;
// else http://127.0.0.1:8631/queue.
std::string notifyQueueURL();
// The balloon script; the three texts enter only as single-quoted literals.
std::string notifyScript(const std::string& url, const std::string& title, const std::string& body);

}  // namespace desktop
