# The Linux build opens its heavy libraries on first use (src/platform/library.h) rather than
# linking them. Each is opened by its soname, the ABI the program was compiled against,
# read here from the library the build found; the names go to platform/library_files.h.
function(dz_library_soname out name)
  find_library(DZ_${out}_FILE NAMES ${name} REQUIRED)
  get_filename_component(real ${DZ_${out}_FILE} REALPATH)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${real} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
  string(REGEX MATCH "SONAME +([^\n ]+)" found "${dump}")
  if(failed OR NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "no soname in ${real}")
  endif()
  set(DZ_LIBRARY_${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

dz_library_soname(CURL curl)
dz_library_soname(CRYPTO crypto)
dz_library_soname(QPDF qpdf)
dz_library_soname(HPDF hpdf)
dz_library_soname(PNG png16)
dz_library_soname(QRENCODE qrencode)
dz_library_soname(ZLIB z)
configure_file(${CMAKE_CURRENT_LIST_DIR}/../src/platform/library_files.h.in
  ${CMAKE_BINARY_DIR}/src/generated/platform/library_files.h @ONLY)
