/*
 * Hands targets to the desktop opener chosen at build time (open on macOS, xdg-open elsewhere) as
 * argument vectors through the process layer, so no shell ever reads the path; only shellOpen
 * waits for the opener and checks its exit code, while the others start it detached.
 */
#include "platform/shell.h"

#include <fmt/format.h>

#include <cstdio>

#include "base/paths.h"
#include "platform/process.h"

namespace platform {

namespace {

#ifdef __APPLE__
constexpr const char* kOpener = "open";
#else
constexpr const char* kOpener = "xdg-open";
#endif

}  // namespace

base::Error openDetached(const std::string& target) { return startDetached({.argv = {kOpener, target}}).error(); }

base::Error shellOpen(const std::string& path) {
  auto r = runProcess({.argv = {kOpener, path}});
  if (!r) return r.error();
  // Starting the opener is not enough on its own: a non-zero exit such as 2 becomes "open returned
  // 2".
  if (r->exitCode != 0) return base::errorf("open returned {}", r->exitCode);
  return {};
}

base::Error revealInFolder(const std::string& path) {
#ifdef __APPLE__
  return startDetached({.argv = {"open", "-R", path}}).error();
#else
  // Here the containing folder itself is opened, so the file is not singled out within it.
  return startDetached({.argv = {kOpener, base::dirName(path)}}).error();
#endif
}

void messageBox(const std::string& caption, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
}

}  // namespace platform
