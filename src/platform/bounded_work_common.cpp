// The work run in this process, where no copy of it can carry the work.
#include <new>

#include "platform/bounded_work.h"

namespace platform {

base::Result<std::string> runUnbounded(const std::function<std::string(const std::string&)>& work,
                                       const std::string& request) {
  try {
    return work(request);
  } catch (const std::bad_alloc&) {
    return base::Error("ran out of memory");
  } catch (...) {
    return base::Error("failed");
  }
}

}  // namespace platform
