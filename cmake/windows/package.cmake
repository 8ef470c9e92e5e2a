# The Windows package: `cpack -G ZIP` (or `cpack --preset windows`) in the
# windows build writes textfilters-<version>-win64.zip, one folder with
# both programs, the licence and a README.txt for Windows users. Included
# by install.cmake in place of the Linux install rules: Windows has no
# manual pages, and each program's --help says what it does.

install(TARGETS exprnorm dpfixup RUNTIME DESTINATION .)

# Text files with CR LF line ends, as Windows editors expect them.
function(filters_windows_text in out)
  file(READ ${in} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  string(REPLACE "@PROJECT_VERSION@" "${PROJECT_VERSION}" text "${text}")
  file(WRITE ${out} "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${in})
  install(FILES ${out} DESTINATION .)
endfunction()

set(FILTERS_WINDOWS_DOCS ${PROJECT_BINARY_DIR}/windows)
filters_windows_text(${CMAKE_CURRENT_LIST_DIR}/README.txt ${FILTERS_WINDOWS_DOCS}/README.txt)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  filters_windows_text(${PROJECT_SOURCE_DIR}/LICENSE ${FILTERS_WINDOWS_DOCS}/LICENSE.txt)
endif()

set(CPACK_PACKAGE_NAME textfilters)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Filters maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_FILE_NAME textfilters-${PROJECT_VERSION}-win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
