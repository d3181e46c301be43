# Certificate settings fixed at build time, and the built-in logo compiled into dz_core.
set(QUIRA_ISSUER_NAME "Quira" CACHE STRING "issuer name in the certificate footer")
set(QUIRA_ISSUER_HOME "https://quira.example" CACHE STRING "issuer home page linked from the certificate footer")
set(QUIRA_TOOL_SERVER_HOST "tools.quira.example" CACHE STRING
  "host of the internal tool server; lookup URLs pointing there are replaced by the public one")
configure_file(pdfcert/builtin.h.in ${CMAKE_CURRENT_BINARY_DIR}/generated/pdfcert/builtin.h @ONLY)

# The logo as a byte array, regenerated whenever the PNG changes.
set(QUIRA_LOGO_PNG ${PROJECT_SOURCE_DIR}/assets/QuiraFullLogo.png)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUIRA_LOGO_PNG})
file(READ ${QUIRA_LOGO_PNG} QUIRA_LOGO_HEX HEX)
string(LENGTH "${QUIRA_LOGO_HEX}" QUIRA_LOGO_HEX_LENGTH)
math(EXPR QUIRA_LOGO_SIZE "${QUIRA_LOGO_HEX_LENGTH} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," QUIRA_LOGO_BYTES "${QUIRA_LOGO_HEX}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n"
  QUIRA_LOGO_BYTES "${QUIRA_LOGO_BYTES}")
configure_file(pdfcert/builtin_logo.cpp.in ${CMAKE_CURRENT_BINARY_DIR}/generated/pdfcert/builtin_logo.cpp @ONLY)
target_sources(dz_core PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated/pdfcert/builtin_logo.cpp)
