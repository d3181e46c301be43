# The Linux desktop's shipped pieces that a real peer reads: the systemd user unit.
find_program(SYSTEMD_ANALYZE systemd-analyze)
if(SYSTEMD_ANALYZE)
  add_test(NAME systemd_unit_peer
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/peer/systemd-unit-peer.sh $<TARGET_FILE:dezoz-idava> ${PROJECT_SOURCE_DIR})
  set_tests_properties(systemd_unit_peer PROPERTIES LABELS peer TIMEOUT 300)
endif()
