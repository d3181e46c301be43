// Desktop notifications. On Windows a balloon from a short-lived tray icon drawn by a hidden
// PowerShell, whose click opens the print helper's queue page; elsewhere the session's
// freedesktop notification service through notify-send, skipped quietly without a session
// bus or without notify-send.
#pragma once

#include <string>
#include <vector>

namespace desktop {

// Logs the notification, then (unless QUIRA_NO_NOTIFY is "1") shows it and returns without
// waiting. Failures are silent.
void notifyUser(const std::string& title, const std::string& body);

// The queue page the balloon opens: the helper address, else QUIRA_IPP_ADDR, when loopback;
// else http://127.0.0.1:8631/queue.
std::string notifyQueueURL();
// The balloon script; the three texts enter only as single-quoted literals.
std::string notifyScript(const std::string& url, const std::string& title, const std::string& body);

// The notify-send command line for a notification; the body is escaped for the markup
// notification services read in it.
std::vector<std::string> notifySendCommand(const std::string& title, const std::string& body);
std::string notifyMarkupText(const std::string& text);

}  // namespace desktop
