// The program's heavy libraries (curl, OpenSSL's libcrypto, qpdf, libharu, libpng,
// libqrencode, zlib), bound the first time a command calls one of their functions.
//
// Loading curl and qpdf with their own dependencies (some forty shared objects) took ten
// times as long as a light command itself: `version`, `tray-status` and `pending` are run by
// trays and scripts again and again and need none of them. So the Linux build links none of
// these libraries; each is opened by its file name (the ABI the program was built against,
// found through the system's library path) when a function of it is first needed. The
// Windows build links them into the one .exe (DZ_LINKED_LIBRARIES), and binding takes the
// linked functions.
//
// A user of a library lists the functions it calls once, as an X-macro, and gets a struct of
// function pointers of their exact declared types, bound once per process:
//
//   #define DZ_QRENCODE_FUNCTIONS(X) X(QRcode_encodeData) X(QRcode_free)
//   struct Qrencode { DZ_QRENCODE_FUNCTIONS(DZ_LIBRARY_FIELD) };
//
//   base::Result<Qrencode> bindQrencode() {
//     Qrencode qrencode;
//     DZ_LIBRARY_BIND_ALL(qrencode, DZ_QRENCODE_FUNCTIONS, DZ_LIBRARY_QRENCODE);
//     return qrencode;
//   }
//   ... auto qr = platform::boundOnce(bindQrencode); qr->QRcode_free(code) ...
#pragma once

#include "base/result.h"

namespace platform {

// The address of the function `name` in the shared library `file`, which is opened the
// first time (once per process, whichever thread asks, and never closed). An error names
// the library, and the function when only that is missing.
base::Result<void*> librarySymbol(const char* file, const char* name);

// For a library that the program cannot do without (libcrypto, like the C library): ends
// the program as the system's loader ends one whose library is missing, with the reason on
// standard error and exit code 127.
[[noreturn]] void endForMissingLibrary(const base::Error& reason);

template <class Function>
base::Error bindFunction(Function& slot, base::Result<void*> address) {
  if (!address) return address.error();
  slot = reinterpret_cast<Function>(*address);
  return {};
}

// What `bind` makes of a library's functions, made once per process (whichever thread asks
// first) and kept: the same functions, or the same error, every time after.
template <class Functions>
base::Result<const Functions*> boundOnce(base::Result<Functions> (*bind)()) {
  static const base::Result<Functions> kBound = bind();
  if (!kBound) return kBound.error();
  return &*kBound;
}

}  // namespace platform

// A struct member named like the library function, of its pointer type.
#define DZ_LIBRARY_FIELD(fn) decltype(&::fn) fn = nullptr;

// Sets functions.fn from the library in `file`; returns the error from the enclosing
// function when it cannot be bound.
#define DZ_LIBRARY_BIND(functions, file, fn)                                                            \
  if (base::Error dzBindError = platform::bindFunction((functions).fn, DZ_LIBRARY_ADDRESS(file, fn))) { \
    return dzBindError;                                                                                 \
  }

// DZ_LIBRARY_BIND for every function of the X-macro LIST.
#define DZ_LIBRARY_BIND_LISTED(fn) DZ_LIBRARY_BIND(dzFunctions, dzFile, fn)

#if DZ_LINKED_LIBRARIES
#define DZ_LIBRARY_ADDRESS(file, fn) base::Result<void*>(reinterpret_cast<void*>(&::fn))
#define DZ_LIBRARY_BIND_ALL(functions, LIST, file) \
  do {                                             \
    auto& dzFunctions = (functions);               \
    LIST(DZ_LIBRARY_BIND_LISTED)                   \
  } while (false)
#else
#include "platform/library_files.h"
#define DZ_LIBRARY_ADDRESS(file, fn) platform::librarySymbol(file, #fn)
#define DZ_LIBRARY_BIND_ALL(functions, LIST, file) \
  do {                                             \
    auto& dzFunctions = (functions);               \
    const char* dzFile = (file);                   \
    LIST(DZ_LIBRARY_BIND_LISTED)                   \
  } while (false)
#endif
