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
// stays where it was so nothing the user printed is lost. A printed document is stamped only
// when its bytes are a PDF, whatever format the client declared; a dropped one only when it
// was declared a PDF or its bytes are one.
printer::Processor makeProcessor(const std::string& outDir, const Desktop& desktop);

}  // namespace helper
