/*
 * Shows the queue in the browser: the live URL when the helper is up, otherwise a freshly rendered
 * copy written to a new file in the temporary folder, which is then opened.
 */
#include "held/open_queue.h"

#include <fmt/format.h>

#include "base/paths.h"
#include "held/queue_page.h"
#include "held/store.h"
#include "platform/crypto.h"
#include "platform/fs.h"
#include "platform/shell.h"
#include "platform/system.h"

namespace held {

base::Error openTrayQueue(const TraySnap& s) {
  if (s.helperUp && !s.queueUrl.empty()) return platform::openDetached(s.queueUrl);
  const std::string page = renderHeldHTML(listHeld(), s);
  // Each attempt names the file with 6 random bytes as 12 hex digits. The exclusive 0600 create
  // fails on an existing name, and only that error retries, for at most eleven attempts in all;
  // any other error returns at once.
  for (int attempt = 0;; ++attempt) {
    unsigned char b[6];
    if (base::Error e = platform::randomBytes(b, sizeof b)) return e;
    std::string name = "quira-queue-";
    for (unsigned char c : b) name += fmt::format("{:02x}", c);
    const std::string path = base::joinPath({platform::tempDir(), name + ".html"});
    auto f = platform::File::open(path, platform::File::Mode::kCreateExclusive, 0600);
    if (!f) {
      if (platform::isExistError(f.error()) && attempt < 10) continue;
      return f.error();
    }
    // The close result is discarded so that the write error is the one returned.
    if (base::Error e = f->write(page)) {
      (void)f->close();
      return e;
    }
    if (base::Error e = f->close()) return e;
    return platform::openDetached(path);
  }
}

}  // namespace held
