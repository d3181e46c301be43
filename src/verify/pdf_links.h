// The link targets of a PDF, read with a PDF library (qpdf) from the pages' link
// annotations, never by scanning bytes. This header keeps the library out of every other
// file, so a build for another system only needs the library beside this one file.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace verify {

// The URI of every link annotation with a URI action, page by page, as the PDF stores
// it (byte for byte). An error when the file cannot be read or parsed as a PDF.
base::Result<std::vector<std::string>> LinkURIs(const std::string& pdfPath);

}  // namespace verify
