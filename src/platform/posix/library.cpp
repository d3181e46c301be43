#include "platform/library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace platform {

namespace {

struct Opened {
  void* handle = nullptr;
  std::string error;  // why it could not be opened
};

}  // namespace

base::Result<void*> librarySymbol(const char* file, const char* name) {
  static std::mutex mu;
  static std::map<std::string, Opened> opened;
  void* handle = nullptr;
  {
    const std::lock_guard<std::mutex> lock(mu);
    auto [it, isNew] = opened.try_emplace(file);
    if (isNew) {
      // Bound now, so a missing function shows here rather than at a later call; local, so
      // one library's names never stand in for another's.
      it->second.handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
      if (!it->second.handle) it->second.error = dlerror();
    }
    if (!it->second.handle) return base::Error("cannot load " + std::string(file) + ": " + it->second.error);
    handle = it->second.handle;
  }
  dlerror();
  void* address = dlsym(handle, name);
  if (!address) return base::Error("cannot load " + std::string(file) + ": it has no " + name);
  return address;
}

void endForMissingLibrary(const base::Error& reason) {
  std::fprintf(stderr, "dezoz-idava: %s\n", reason.message().c_str());
  std::_Exit(127);
}

}  // namespace platform
