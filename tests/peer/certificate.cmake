# The certificate as readers see it (qpdf, pdfinfo, pdftotext, pdffonts, pdftoppm and
# zbarimg) and the build-script contract with real node and fixture scripts.
add_executable(certificate_peer_tests ${CMAKE_CURRENT_SOURCE_DIR}/peer/certificate_peer_test.cpp)
target_include_directories(certificate_peer_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/unit)
target_link_libraries(certificate_peer_tests PRIVATE dz_core GTest::gtest GTest::gtest_main)
target_compile_definitions(certificate_peer_tests PRIVATE
  CERT_FIXTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fakes/certificate")
gtest_discover_tests(certificate_peer_tests PROPERTIES LABELS peer DISCOVERY_TIMEOUT ${DZ_DISCOVERY_TIMEOUT})
