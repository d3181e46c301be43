# The libraries of the Windows build: {fmt}, libpng, libharu, libqrencode, qpdf and its
# libjpeg-turbo cross-built by scripts/windows-deps (DEZOZ_WINDOWS_DEPS), zlib from MinGW,
# the header-only nlohmann-json and Boost of the build machine, and Windows itself for
# HTTPS (WinHTTP), digests and random bytes (BCrypt), Base64 (CryptoAPI) and sockets
# (Winsock).
set(DEZOZ_WINDOWS_DEPS "" CACHE PATH "folder with include/ and lib/ made by scripts/windows-deps")
foreach(lib fmt hpdf qrencode png qpdf jpeg)
  if(NOT EXISTS ${DEZOZ_WINDOWS_DEPS}/lib/lib${lib}.a)
    message(FATAL_ERROR "lib${lib}.a is missing from DEZOZ_WINDOWS_DEPS='${DEZOZ_WINDOWS_DEPS}'; run scripts/windows-deps")
  endif()
endforeach()

# Only these folders of the build machine's headers are visible to the cross compiler.
set(HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
foreach(dir nlohmann boost)
  if(NOT EXISTS ${HOST_HEADERS}/${dir})
    file(MAKE_DIRECTORY ${HOST_HEADERS})
    file(CREATE_LINK /usr/include/${dir} ${HOST_HEADERS}/${dir} SYMBOLIC)
  endif()
endforeach()

target_include_directories(dz_deps SYSTEM INTERFACE ${HOST_HEADERS} ${DEZOZ_WINDOWS_DEPS}/include)
# Windows 10 APIs; wide (…W) functions only; no min/max macros. The libraries are linked
# into the .exe, so their functions are bound from it (src/platform/library.h).
target_compile_definitions(dz_deps INTERFACE UNICODE _UNICODE _WIN32_WINNT=0x0A00 WINVER=0x0A00
  WIN32_LEAN_AND_MEAN NOMINMAX DZ_LINKED_LIBRARIES=1)
target_link_libraries(dz_deps INTERFACE
  ${DEZOZ_WINDOWS_DEPS}/lib/libhpdf.a ${DEZOZ_WINDOWS_DEPS}/lib/libqrencode.a ${DEZOZ_WINDOWS_DEPS}/lib/libpng.a
  ${DEZOZ_WINDOWS_DEPS}/lib/libqpdf.a ${DEZOZ_WINDOWS_DEPS}/lib/libjpeg.a ${DEZOZ_WINDOWS_DEPS}/lib/libfmt.a z winhttp bcrypt crypt32 ws2_32 mswsock shell32)
# One self-contained .exe: the C and C++ runtimes and winpthreads linked in.
target_link_options(dz_deps INTERFACE -static -s)
