# UNICODE_DATA: base/unicode_data.inc generated from the build machine's ICU, and the target
# unicode-data that makes it, for every target whose sources include it (add_dependencies).
# In a cross build the generator is compiled with the build machine's own compiler.
set(UNICODE_DATA ${CMAKE_BINARY_DIR}/src/generated/base/unicode_data.inc)
set(UNICODE_TABLES_SOURCE ${CMAKE_CURRENT_LIST_DIR}/generate.cpp)
if(NOT TARGET unicode-data)
  if(CMAKE_CROSSCOMPILING)
    find_program(HOST_CXX NAMES c++ g++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
    add_custom_command(OUTPUT ${UNICODE_DATA}
      COMMAND ${HOST_CXX} -std=c++20 -O1 ${UNICODE_TABLES_SOURCE} -licuuc -o ${CMAKE_BINARY_DIR}/unicode-tables
      COMMAND ${CMAKE_BINARY_DIR}/unicode-tables ${UNICODE_DATA}
      DEPENDS ${UNICODE_TABLES_SOURCE} VERBATIM)
  else()
    add_executable(unicode-tables ${UNICODE_TABLES_SOURCE})
    target_link_libraries(unicode-tables PRIVATE PkgConfig::ICU)
    add_custom_command(OUTPUT ${UNICODE_DATA} COMMAND unicode-tables ${UNICODE_DATA} DEPENDS unicode-tables VERBATIM)
  endif()
  add_custom_target(unicode-data DEPENDS ${UNICODE_DATA})
endif()
