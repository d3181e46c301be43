// What a received document's first bytes say: the one check that a file is a PDF, used by
// the processor whatever format the client declared, and the short magic text the logs show.
#pragma once

#include <string>

namespace printer {

// Yes when the file begins with "%PDF-".
bool isPDF(const std::string& path);

// Up to 8 printable characters from the file's start ('.' for the others); empty when the
// file cannot be read.
std::string sniff(const std::string& path);

}  // namespace printer
