/*
 * Finds the logo file on disk or writes the built-in logo to a temporary file, returning its path
 * with a clean-up that removes only a file made here.
 */
#include "pdfcert/logo.h"

#include "base/paths.h"
#include "pdfcert/walk.h"
#include "platform/dirs.h"
#include "platform/system.h"

namespace pdfcert {

base::Result<MaterializedFile> writeTempPNG(std::string_view png) {
  auto f = platform::createTemp(platform::tempDir(), "quira-png-*.png");
  if (!f) return f.error();
  const std::string path = f->path();
  base::Error err = f->write(png);
  // Close runs even after a failed write; a write error takes precedence, and a close error is
  // reported only when the write succeeded.
  if (base::Error closeErr = f->close(); !err) err = closeErr;
  if (err) {
    // The failed file is removed so no partial temporary file remains.
    platform::removePath(path);
    return err;
  }
  return MaterializedFile{path, [path] { platform::removePath(path); }};
}

base::Result<MaterializedFile> materializeLogo() {
  const std::string rel = base::joinPath({"assets", "QuiraFullLogo.png"});
  std::vector<std::string> candidates{rel};
  for (const std::string& dir : upwardDirs()) candidates.push_back(base::joinPath({dir, rel}));
  for (const std::string& c : candidates) {
    const auto info = platform::fileStatus(c);
    // A zero-size file is passed over; a file found on disk is not removed afterwards, so its
    // clean-up is empty.
    if (info && info->size > 0) return MaterializedFile{c, nullptr};
  }
  if (builtinLogo().empty()) return base::Error("logo not found");
  return writeTempPNG(builtinLogo());
}

}  // namespace pdfcert
