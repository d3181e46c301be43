# The loopback printer's tests that need more than GoogleTest: libcups as the reference
# codec (linked into the unit tests only, never into the program), the printer launcher
# with a recording processor, the ipptool and CUPS peer tests, and the fuzz run.
find_library(CUPS_LIBRARY cups REQUIRED)
find_path(CUPS_INCLUDE_DIR cups/ipp.h REQUIRED)
target_include_directories(unit_tests PRIVATE ${CUPS_INCLUDE_DIR})
target_link_libraries(unit_tests PRIVATE ${CUPS_LIBRARY})

add_executable(ipp_test_printer ${CMAKE_CURRENT_SOURCE_DIR}/peer/ipp_test_printer.cpp)
target_link_libraries(ipp_test_printer PRIVATE dz_core OpenSSL::Crypto)  # it hashes what it received

add_test(NAME ipp_peer_ipptool
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/peer/ipptool-peer.sh $<TARGET_FILE:ipp_test_printer> ${PROJECT_SOURCE_DIR})
set_tests_properties(ipp_peer_ipptool PROPERTIES LABELS peer TIMEOUT 900)

add_test(NAME ipp_peer_cups
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/peer/cups-peer.sh $<TARGET_FILE:ipp_test_printer> ${PROJECT_SOURCE_DIR})
set_tests_properties(ipp_peer_cups PROPERTIES LABELS peer TIMEOUT 900)

# The fuzz targets (the decoder alone, and the whole request path) are built with clang and
# sanitizers in a project of its own, then each run for 10 seconds; run
# tests/fuzz/run-fuzz.sh by hand with more seconds for a longer search.
# The time-out covers the build, which a loaded machine can stretch to many minutes.
add_test(NAME ipp_fuzz
  COMMAND ${PROJECT_SOURCE_DIR}/tests/fuzz/run-fuzz.sh ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/ipp-fuzz 10)
set_tests_properties(ipp_fuzz PROPERTIES LABELS fuzz TIMEOUT 3600)

add_test(NAME install_printer_peer_cups
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/peer/install-printer-peer.sh $<TARGET_FILE:dezoz-idava>
          $<TARGET_FILE:ipp_test_printer> ${PROJECT_SOURCE_DIR})
set_tests_properties(install_printer_peer_cups PROPERTIES LABELS peer TIMEOUT 900)

add_test(NAME serve_peer_cups
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/peer/serve-cups-peer.sh $<TARGET_FILE:dezoz-idava>
          $<TARGET_FILE:dezoz-idava-sandbox> ${PROJECT_SOURCE_DIR})
set_tests_properties(serve_peer_cups PROPERTIES LABELS peer TIMEOUT 900)
