# Install rules and packages: the programs into bin, their manual pages into
# man1, the README into the package's doc directory; `cpack` in the build
# directory makes a Debian package and a tarball of the same tree.
include(GNUInstallDirs)

set(FILTERS_PROGRAMS exprnorm)
if(TARGET dpfixup)
  list(APPEND FILTERS_PROGRAMS dpfixup)
endif()

install(TARGETS ${FILTERS_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages. Each installed copy is made from the page in man/ with the
# release number filled in, and compressed when gzip is at hand, as manual
# pages are usually installed.
find_program(FILTERS_GZIP gzip)
set(FILTERS_MAN_DIR ${PROJECT_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${FILTERS_MAN_DIR})
set(FILTERS_MAN_PAGES)
foreach(prog IN LISTS FILTERS_PROGRAMS)
  set(page ${PROJECT_SOURCE_DIR}/man/${prog}.1)
  set(stamped ${FILTERS_MAN_DIR}/${prog}.1)
  set(args -DIN=${page} -DOUT=${stamped} -DVERSION=${PROJECT_VERSION})
  if(FILTERS_GZIP)
    list(APPEND args -DGZIP=${FILTERS_GZIP})
    set(outputs ${stamped} ${stamped}.gz)
    set(installed ${stamped}.gz)
  else()
    set(outputs ${stamped})
    set(installed ${stamped})
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} ${args} -P ${CMAKE_CURRENT_LIST_DIR}/manpage.cmake
    DEPENDS ${page} ${CMAKE_CURRENT_LIST_DIR}/manpage.cmake
    COMMENT "Making manual page ${prog}.1"
    VERBATIM)
  list(APPEND FILTERS_MAN_PAGES ${outputs})
  install(FILES ${installed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(manpages ALL DEPENDS ${FILTERS_MAN_PAGES})

if(EXISTS ${PROJECT_SOURCE_DIR}/README.md)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# Packages: `cpack` in the build directory writes
# textfilters_<version>_<arch>.deb and textfilters-<version>-Linux.tar.gz.
set(CPACK_PACKAGE_NAME textfilters)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Filters maintainers")
set(CPACK_PACKAGE_CONTACT "Filters maintainers <maintainers@users.noreply.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "Two small filters from standard input to standard output.
exprnorm rewrites expression text into a plainer notation: parentheses for
square brackets, one '*' or '=' for a run of them, and no double quotes,
backslashes or blanks beside a point.
dpfixup makes generated fixed-form Fortran double precision: it rejoins
tokens split across lines, gives every real constant a D exponent, removes
double quotes and marks the line after an over-long line as a continuation
line.")
set(CPACK_GENERATOR "DEB;TGZ")
# Values reach CPack as written here, quotes and newlines included.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends is worked out from the programs' shared libraries (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# A source tarball (cpack --config CPackSourceConfig.cmake) leaves out the
# build trees and the repository.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\.git/")

include(CPack)
