# Install rules and packages: the programs into bin, their manual pages into
# man1, the README, the copyright file and the changelog into the package's
# doc directory; `cpack` in the build directory makes a Debian package of
# that tree, or in a static build (FILTERS_STATIC) the static archive.
include(GNUInstallDirs)

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows/package.cmake)
  return()
endif()

# Who answers for the package: its Maintainer field and the changelog's
# signature.
set(FILTERS_MAINTAINER "Filters maintainers <maintainers@users.noreply.example>")

set(FILTERS_PROGRAMS exprnorm)
if(TARGET dpfixup)
  list(APPEND FILTERS_PROGRAMS dpfixup)
endif()

install(TARGETS ${FILTERS_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# A stripped install (cpack, `cmake --install --strip`) also drops the
# .comment section, which names the compiler, and the .note section, as
# dh_strip does for Debian's own packages; CMake's strip leaves both.
# The build ID and ABI notes (.note.*) stay.
if(CMAKE_STRIP AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  foreach(prog IN LISTS FILTERS_PROGRAMS)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(
          COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${prog}>\"
          COMMAND_ERROR_IS_FATAL ANY)
      endif()")
  endforeach()
endif()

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
    DEPENDS ${page} ${CMAKE_CURRENT_LIST_DIR}/manpage.cmake ${CMAKE_CURRENT_LIST_DIR}/gzip.cmake
    COMMENT "Making manual page ${prog}.1"
    VERBATIM)
  list(APPEND FILTERS_MAN_PAGES ${outputs})
  install(FILES ${installed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(manpages ALL DEPENDS ${FILTERS_MAN_PAGES})

if(EXISTS ${PROJECT_SOURCE_DIR}/README.md)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# The copyright file (the MIT licence of LICENSE) and the changelog (the
# releases of NEWS.md), in the forms Debian's tools read: the package's
# name, version and maintainer come from the settings below.
set(FILTERS_DOC_DIR ${PROJECT_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${FILTERS_DOC_DIR})
add_custom_command(
  OUTPUT ${FILTERS_DOC_DIR}/copyright
  COMMAND ${CMAKE_COMMAND} -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE
          -DOUT=${FILTERS_DOC_DIR}/copyright -DPACKAGE=${PROJECT_NAME}
          -P ${CMAKE_CURRENT_LIST_DIR}/copyright.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_LIST_DIR}/copyright.cmake
  COMMENT "Making the copyright file"
  VERBATIM)
set(changelog_args -DNEWS=${PROJECT_SOURCE_DIR}/NEWS.md -DOUT=${FILTERS_DOC_DIR}/changelog
    -DPACKAGE=${PROJECT_NAME} -DVERSION=${PROJECT_VERSION}
    "-DMAINTAINER=${FILTERS_MAINTAINER}")
set(changelog_outputs ${FILTERS_DOC_DIR}/changelog)
set(changelog_installed ${FILTERS_DOC_DIR}/changelog)
if(FILTERS_GZIP)
  list(APPEND changelog_args -DGZIP=${FILTERS_GZIP})
  list(APPEND changelog_outputs ${FILTERS_DOC_DIR}/changelog.gz)
  set(changelog_installed ${FILTERS_DOC_DIR}/changelog.gz)
endif()
add_custom_command(
  OUTPUT ${changelog_outputs}
  COMMAND ${CMAKE_COMMAND} ${changelog_args} -P ${CMAKE_CURRENT_LIST_DIR}/changelog.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/NEWS.md ${CMAKE_CURRENT_LIST_DIR}/changelog.cmake ${CMAKE_CURRENT_LIST_DIR}/gzip.cmake
  COMMENT "Making the changelog from NEWS.md"
  VERBATIM)
add_custom_target(package_docs ALL DEPENDS ${FILTERS_DOC_DIR}/copyright ${changelog_outputs})
install(FILES ${FILTERS_DOC_DIR}/copyright ${changelog_installed}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Packages: `cpack` in the build directory writes
# textfilters_<version>_<arch>.deb; in a static build (FILTERS_STATIC),
# the static archive in its place (static/package.cmake).
set(CPACK_PACKAGE_NAME textfilters)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Filters maintainers")
set(CPACK_PACKAGE_CONTACT "${FILTERS_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "Two small filters of text, line by line and in one pass.
exprnorm rewrites expression text into a plainer notation: parentheses for
square brackets, one '*' or '=' for a run of them, and no double quotes,
backslashes or blanks beside a point.
dpfixup makes generated fixed-form Fortran double precision: it rejoins
tokens split across lines, gives every real constant a D exponent, removes
double quotes and marks the line after an over-long line as a continuation
line.")
set(CPACK_GENERATOR DEB)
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

if(FILTERS_STATIC)
  include(${CMAKE_CURRENT_LIST_DIR}/static/package.cmake)
endif()

include(CPack)
