// The certificate's logo and temporary PNG files.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace pdfcert {

// A file that a call made for the writer; cleanup (when set) deletes it.
struct MaterializedFile {
  std::string path;
  std::function<void()> cleanup;
};

// The logo built into the program: a 620x230 RGBA PNG (assets/QuiraFullLogo.png).
std::string_view builtinLogo();

// A new "quira-png-*.png" in the temporary folder holding `png`, and its clean-up.
base::Result<MaterializedFile> writeTempPNG(std::string_view png);

// The logo file: assets/QuiraFullLogo.png relative to the working folder, else in the
// folders walked up from it (ending at the repository root); the first that is not
// empty wins and needs no clean-up. Otherwise the built-in logo in a temporary file.
base::Result<MaterializedFile> materializeLogo();

}  // namespace pdfcert
