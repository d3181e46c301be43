// Every user-facing status word in one place, so the certificate banner, notifications
// and the tray and queue views say the same thing for the same state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace statustext {

// The state of a held job, in every view of the held jobs and in notifications.
inline constexpr const char* kPendingReceipt = "Pending receipt";
// The headlines of the tray, the queue and the helper's pages, and notification titles.
inline constexpr const char* kPrinterReady = "Printer ready";
inline constexpr const char* kSignInToFinish = "Sign in to finish timestamp";
inline constexpr const char* kFinalReceiptReady = "Final receipt ready";

// The label of a status key (trimmed, lower-cased); empty for an unknown key. A block
// number counts only when it is greater than zero.
std::string label(const std::string& key, std::optional<std::int64_t> block = std::nullopt);
// Keys are matched exactly here and below.
std::string notifyTitle(const std::string& key);
std::string notifyBody(const std::string& key, const std::string& documentName, const std::string& detail);
// Title and body for n held jobs.
std::pair<std::string, std::string> notifyHeldJobs(long long n);
std::string trayDetail(long long held, bool keySaved, bool printerReady);

std::string included(std::int64_t block);
std::string finalized(std::int64_t block);
// Decimal with thousands grouping; numbers below 1000 (all negatives too) unchanged.
std::string comma(std::int64_t n);

}  // namespace statustext
