#include "platform/bounded_work.h"

namespace platform {

// Windows has no copy of a running process to hand the work to: it runs here, and what
// bounds the caller sets for itself (sizes, counts) are all that apply.
BoundedWorker::BoundedWorker(std::function<std::string(const std::string&)> work, WorkBounds bounds)
    : work_(std::move(work)), bounds_(bounds) {}

BoundedWorker::~BoundedWorker() = default;

void BoundedWorker::end() {}

base::Result<std::string> BoundedWorker::run(const std::string& request) { return runUnbounded(work_, request); }

}  // namespace platform
