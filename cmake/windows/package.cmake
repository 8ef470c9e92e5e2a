# The Windows package: `cpack -G ZIP` (or `cpack --preset windows`) in the
# windows build writes textfilters-<version>-win64.zip, one folder with
# both programs, the licence, a README.txt for Windows users and the
# manual pages as plain text (exprnorm.txt, dpfixup.txt), since Windows
# has no man. Included by install.cmake in place of the Linux install
# rules.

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

# The manual pages, with the release number filled in as on Linux
# (manpage.cmake), formatted as plain text when the programs are built.
find_program(FILTERS_GROFF groff)
if(NOT FILTERS_GROFF)
  message(FATAL_ERROR "groff not found: the Windows zip carries the manual pages as text "
                      "(on Debian groff-base)")
endif()
set(FILTERS_MANTEXT)
foreach(prog IN ITEMS exprnorm dpfixup)
  set(page ${PROJECT_SOURCE_DIR}/man/${prog}.1)
  set(stamped ${FILTERS_WINDOWS_DOCS}/${prog}.1)
  set(text ${FILTERS_WINDOWS_DOCS}/${prog}.txt)
  add_custom_command(
    OUTPUT ${text}
    COMMAND ${CMAKE_COMMAND} -DIN=${page} -DOUT=${stamped} -DVERSION=${PROJECT_VERSION}
            -P ${CMAKE_CURRENT_LIST_DIR}/../manpage.cmake
    COMMAND ${CMAKE_COMMAND} -DIN=${stamped} -DOUT=${text} -DGROFF=${FILTERS_GROFF}
            -P ${CMAKE_CURRENT_LIST_DIR}/mantext.cmake
    DEPENDS ${page} ${CMAKE_CURRENT_LIST_DIR}/../manpage.cmake ${CMAKE_CURRENT_LIST_DIR}/mantext.cmake
    COMMENT "Making ${prog}.txt from the manual page"
    VERBATIM)
  list(APPEND FILTERS_MANTEXT ${text})
endforeach()
add_custom_target(mantext ALL DEPENDS ${FILTERS_MANTEXT})
install(FILES ${FILTERS_MANTEXT} DESTINATION .)

set(CPACK_PACKAGE_NAME textfilters)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Filters maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_FILE_NAME textfilters-${PROJECT_VERSION}-win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
