// Shows a finished certificate after a stamp, as the openOnComplete setting says:
// its folder with the file selected, the pdf itself, or nothing.
#pragma once

#include <string>

#include "base/error.h"
#include "vlog/vlog.h"

namespace stamping {

// Every outcome ends as one line in the job's log; nothing here affects the stamp.
void openOnComplete(const vlog::JobLog& job, const std::string& target);

// "pdf" opens the file in its default viewer; any other mode reveals it in its folder.
base::Error openResult(const std::string& mode, const std::string& target);

}  // namespace stamping
