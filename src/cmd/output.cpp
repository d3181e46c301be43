/*
 * Writes command output to standard output and reports whether it fully reached it.
 */
#include "cmd/output.h"

#include <cstdio>

namespace cmd {

bool writeOut(const std::string& text) {
  // A short write or a failed flush both count as failure, so buffered output lost at flush is
  // still reported.
  const bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  if (!ok) std::fputs("write standard output failed\n", stderr);
  return ok;
}

}  // namespace cmd
