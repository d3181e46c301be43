// A sanity check of a TrueType file before the pdf writer parses it. The writer's own
// parser trusts the file: a damaged font can crash it or make it loop, so only files
// whose structure and table checksums are intact go to it.
#pragma once

#include <string_view>

#include "base/error.h"

namespace pdfcert {

// No error when the bytes are a TrueType-outline font whose tables lie inside the file,
// whose required tables are present and whose table checksums match.
base::Error checkTrueType(std::string_view font);

}  // namespace pdfcert
