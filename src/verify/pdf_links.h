// The link targets of a pdf, read with a pdf library (qpdf, through its C interface) from the pages' link
// annotations, never by scanning bytes. This header keeps the library out of every other
// file, so a build for another system only needs the library beside this one file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace verify {

// The kUri of every link annotation with a kUri action, page by page, as the pdf stores
// it (byte for byte). The pdf is given whole in memory (the reader seeks a great deal; a
// certificate is small); `name` is for error texts. An error when the bytes are no pdf,
// or when reading them passes the bounds of a certificate (pages, links, memory, time).
base::Result<std::vector<std::string>> linkUris(std::string_view pdf, const std::string& name);

}  // namespace verify
