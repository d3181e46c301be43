// The print helper's job processor: what becomes of a document the printer or the drop
// folder received.
#pragma once

#include <string>

#include "helper/held_jobs.h"
#include "printer/records.h"

namespace helper {

// Turns one received document into a stamp, a held job or a failure; `outDir` may be empty
// for the default output folder. It owns the document from the moment it is called: a
// stamped document is deleted, a held one moves into the held-jobs folder, and a failed one
// stays where it was so nothing the user printed is lost.
printer::Processor makeProcessor(const std::string& outDir, const Desktop& desktop);

// Yes when the file begins with "%PDF-".
bool sniffPDF(const std::string& path);

}  // namespace helper
