// The program's diagnostic log: one append-only file per component and user in the
// machine-wide log folder (or the temporary folder), one line per event:
//   2025-03-14T10:15:02.047+01:00 INFO cli pid=4242 job=J20250314-101502-cli-1 message
#pragma once

#include <fmt/format.h>

#include <string>
#include <utility>

namespace vlog {

enum class Level { kInfo, kError, kDebug };

// Switches debug lines on (false leaves the switch as it is).
void setDebug(bool on);
bool debugEnabled();

// Opens COMPONENT-USER.log in folders::logDir(), else in folders::fallbackLogDir(); returns its path, or the
// empty text when neither opens (lines then go to standard error). With echo, every line
// also goes to standard error.
std::string init(const std::string& component, bool echo);

// The user tag of file names: the account name after any "\" or "/", sanitised;
// "unknown" when the current user cannot be determined.
std::string userTag();
std::string tagFromAccount(const std::string& account);
// Keeps ASCII letters, digits, "-", "." and "_"; "x" when nothing remains.
std::string sanitize(const std::string& s);

// Writes one line (trailing line feeds of the message removed).
void write(Level level, const std::string& job, std::string message);

template <class... Args>
void info(fmt::format_string<Args...> f, Args&&... args) {
  write(Level::kInfo, "", fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void error(fmt::format_string<Args...> f, Args&&... args) {
  write(Level::kError, "", fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void debug(fmt::format_string<Args...> f, Args&&... args) {
  if (debugEnabled()) write(Level::kDebug, "", fmt::format(f, std::forward<Args>(args)...));
}

// One job's log: lines written through it carry the job's id; the empty id stands for no job.
class JobLog {
 public:
  JobLog() = default;
  explicit JobLog(std::string id) : id_(std::move(id)) {}
  const std::string& id() const { return id_; }

  template <class... Args>
  void info(fmt::format_string<Args...> f, Args&&... args) const {
    write(Level::kInfo, id_, fmt::format(f, std::forward<Args>(args)...));
  }
  template <class... Args>
  void error(fmt::format_string<Args...> f, Args&&... args) const {
    write(Level::kError, id_, fmt::format(f, std::forward<Args>(args)...));
  }
  template <class... Args>
  void debug(fmt::format_string<Args...> f, Args&&... args) const {
    if (debugEnabled()) write(Level::kDebug, id_, fmt::format(f, std::forward<Args>(args)...));
  }

 private:
  std::string id_;
};

// "J" + local YYYYMMDD-HHMMSS + "-" + sanitised label + "-" + a process-wide counter.
JobLog newJobId(const std::string& label);

}  // namespace vlog
