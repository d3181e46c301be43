/*
 * Keeps one status line on a stream, redrawn in place with carriage returns. ProgressLine's
 * drawing, erasing and writeAbove all take mu_ and keep shown_ equal to the text now on screen.
 * The padding, the erasing and the redraw throttle all depend on shown_. Ticker owns a thread that
 * redraws through showNow every second until stop() sets stopping_ and wakes it; then it erases
 * the line.
 */
#include "cmd/progress_line.h"

#include <fmt/format.h>

#include "platform/console.h"

namespace cmd {

namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr auto kTickEvery = std::chrono::seconds(1);
// 1048576 bytes; hashingText floors done to whole MB and rounds total up, so 512 MB plus one byte
// shows as 513.
constexpr long long kMB = 1024 * 1024;

}  // namespace

ProgressLine::ProgressLine() : ProgressLine(platform::stderrIsTerminal(), stderr) {}

ProgressLine::ProgressLine(bool enabled, std::FILE* out) : enabled_(enabled), out_(out) {}

ProgressLine::~ProgressLine() { clear(); }

void ProgressLine::show(const std::string& text) { draw(text, false); }

void ProgressLine::showNow(const std::string& text) { draw(text, true); }

void ProgressLine::draw(const std::string& text, bool atOnce) {
  if (!enabled_) return;
  std::lock_guard<std::mutex> lock(mu_);
  if (text == shown_) return;
  const auto now = std::chrono::steady_clock::now();
  // Only a change over a line already shown is throttled, so the first text after clear() appears
  // at once.
  if (!atOnce && !shown_.empty() && now - lastDraw_ < kRedrawEvery) return;
  // Blanks cover whatever the longer previous text left behind.
  const size_t pad = shown_.size() > text.size() ? shown_.size() - text.size() : 0;
  // Replacing six characters with three writes \r, the three new ones and three blanks, leaving
  // the cursor after the blanks.
  std::fprintf(out_, "\r%s%s", text.c_str(), std::string(pad, ' ').c_str());
  std::fflush(out_);
  shown_ = text;
  lastDraw_ = now;
}

void ProgressLine::clear() {
  if (!enabled_) return;
  std::lock_guard<std::mutex> lock(mu_);
  if (shown_.empty()) return;
  std::fprintf(out_, "\r%s\r", std::string(shown_.size(), ' ').c_str());
  std::fflush(out_);
  shown_.clear();
}

Ticker::~Ticker() { stop(); }

void Ticker::stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Set under mu_ so the thread's wait predicate cannot miss it between checking and sleeping.
    stopping_ = true;
  }
  stop_.notify_all();
  if (ticker_.joinable()) ticker_.join();
  line_.clear();
}

void Ticker::start() {
  if (!line_.shown() || ticker_.joinable()) return;
  const auto since = std::chrono::steady_clock::now();
  ticker_ = std::thread([this, since] {
    std::unique_lock<std::mutex> lock(mu_);
    // Draws at once, then waits up to a second; wait_for returns true once stopping_ is set, which
    // ends the loop.
    do {
      line_.showNow(text_(std::chrono::steady_clock::now() - since));
    } while (!stop_.wait_for(lock, kTickEvery, [this] { return stopping_; }));
  });
}

bool ProgressLine::writeAbove(const std::function<bool()>& write) {
  std::lock_guard<std::mutex> lock(mu_);
  if (enabled_ && !shown_.empty()) {
    std::fprintf(out_, "\r%s\r", std::string(shown_.size(), ' ').c_str());
    std::fflush(out_);
    shown_.clear();
  }
  return write();
}

std::string hashingText(const std::string& name, long long done, long long total) {
  // Integer percent: 230 MB of 512 MB gives 44, not 45; a zero total counts as fully done.
  const long long percent = total > 0 ? done * 100 / total : 100;
  std::string shown = name;
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return fmt::format("hashing {}: {}% ({} of {} MB)", shown, percent, done / kMB, (total + kMB - 1) / kMB);
}

std::string waitingText(std::chrono::nanoseconds waited) {
  return fmt::format("waiting for the service ({}s)", std::chrono::duration_cast<std::chrono::seconds>(waited).count());
}

}  // namespace cmd

namespace cmd {

std::string batchText(const stamping::BatchProgress& p) {
  std::string text = fmt::format("stamping: {} of {} done, {} MB hashed", p.done, p.total, p.hashedBytes / kMB);
  if (p.waiting > 0) text += fmt::format(", {} waiting for the service", p.waiting);
  return text;
}

}  // namespace cmd
