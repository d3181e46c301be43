/*
 * Draws a throttled progress line that erases itself, and builds the text it shows. show and clear
 * share shownWidth_ and last_ under mu_. show pads over a longer earlier line, and clear blanks
 * it. progressText produces the name, percentage and megabytes that show draws.
 */
#include "cmd/progress.h"

#include <fmt/format.h>

#include "base/text.h"
#include "platform/console.h"

namespace cmd {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr size_t kNameWidth = 40;

// The number of characters, which is what the line takes on the terminal for the texts
// drawn here.
size_t runeCount(const std::string& s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i += base::decodeRune(s, i).len) ++n;
  return n;
}

}  // namespace

ProgressLine::ProgressLine() : ProgressLine(stderr, platform::stderrIsConsole()) {}

ProgressLine::ProgressLine(std::FILE* out, bool enabled) : out_(out), enabled_(enabled) {}

void ProgressLine::show(const std::string& text) {
  if (!enabled_) return;
  std::lock_guard<std::mutex> lock(mu_);
  const auto now = std::chrono::steady_clock::now();
  // The first drawing after a clear is never throttled. Later calls within 100 ms are dropped, not
  // queued, so the newest text may go unshown.
  if (shownWidth_ > 0 && now - last_ < kRedrawInterval) return;
  last_ = now;
  const size_t width = runeCount(text);
  std::string line = "\r" + text;
  // After a 30-character line, a 25-character one gets 5 blanks so no old characters remain.
  if (width < shownWidth_) line.append(shownWidth_ - width, ' ');
  std::fputs(line.c_str(), out_);
  std::fflush(out_);
  // Empty text records width 1, so the line still counts as shown and clear still erases it.
  shownWidth_ = width > 0 ? width : 1;
}

void ProgressLine::clear() {
  std::lock_guard<std::mutex> lock(mu_);
  if (shownWidth_ == 0) return;
  std::fputs(("\r" + std::string(shownWidth_, ' ') + "\r").c_str(), out_);
  std::fflush(out_);
  shownWidth_ = 0;
}

std::string progressText(const std::string& name, long long done, long long total) {
  std::string shortName;
  size_t count = 0;
  // count tracks characters while i advances by byte length, so at most 40 characters are copied
  // whatever their encoding.
  for (size_t i = 0; i < name.size() && count < kNameWidth; ++count) {
    const base::Rune r = base::decodeRune(name, i);
    // Control characters would move the cursor; they are shown as "?".
    if (r.valid && base::isPrint(r.cp)) {
      shortName.append(name, i, r.len);
    } else {
      shortName += '?';
    }
    i += r.len;
  }
  if (runeCount(name) > kNameWidth) shortName += "\u2026";
  // A zero or negative total shows 100%. Integer division rounds down: 241172480 of 536870912
  // bytes gives 44%.
  const long long pct = total > 0 ? done * 100 / total : 100;
  constexpr double kMB = 1024.0 * 1024.0;
  return fmt::format("{} {}% ({:.0f} of {:.0f} MB)", shortName, pct, done / kMB, total / kMB);
}

}  // namespace cmd
