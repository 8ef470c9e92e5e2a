# The static archive: `cpack` (or `cpack --preset static`) in a static
# build (FILTERS_STATIC) writes textfilters-<version>-linux-<arch>.tar.gz,
# one folder textfilters-<version>-linux-<arch>/ with the install tree as
# `cmake --install` lays it out. Included by install.cmake, and made in
# place of the .deb: the static programs are for the systems that the
# .deb, which depends on Debian's libraries, does not serve.
#
# What is linked in besides this project's code is installed with it:
# glibc, under the LGPL 2.1, with its licence, Debian's list of the
# licences of its parts, a README beside them that names the glibc
# version linked in, and a note (README.static) that names the glibc and
# GCC versions and where the sources are, so that a user can relink.
# libstdc++ and libgcc come under the GCC Runtime Library Exception and
# put no condition on the programs.

set(FILTERS_STATIC_DOCS ${PROJECT_BINARY_DIR}/static)
file(MAKE_DIRECTORY ${FILTERS_STATIC_DOCS})

# The glibc that the compiler links: its version from its own header, the
# file libc.a from the compiler's search path.
file(WRITE ${FILTERS_STATIC_DOCS}/glibc_version.cc "#include <features.h>\n")
execute_process(
  COMMAND ${CMAKE_CXX_COMPILER} -dM -E ${FILTERS_STATIC_DOCS}/glibc_version.cc
  OUTPUT_VARIABLE macros
  COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "#define __GLIBC__ ([0-9]+)" glibc_major "${macros}")
set(glibc_major ${CMAKE_MATCH_1})
string(REGEX MATCH "#define __GLIBC_MINOR__ ([0-9]+)" glibc_minor "${macros}")
set(glibc_minor ${CMAKE_MATCH_1})
if(glibc_major STREQUAL "" OR glibc_minor STREQUAL "")
  message(FATAL_ERROR "FILTERS_STATIC: ${CMAKE_CXX_COMPILER} does not use glibc")
endif()
set(FILTERS_GLIBC_VERSION ${glibc_major}.${glibc_minor})

execute_process(
  COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libc.a
  OUTPUT_VARIABLE libc_a OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
file(REAL_PATH "${libc_a}" libc_a)
if(NOT EXISTS "${libc_a}")
  message(FATAL_ERROR "FILTERS_STATIC: no static C library (libc.a) for ${CMAKE_CXX_COMPILER}: "
                      "on Debian it is in libc6-dev, for arm64 in libc6-dev-arm64-cross")
endif()

# The Debian package that holds libc.a, and the source package it is made
# from: where glibc's sources with Debian's changes are.
find_program(FILTERS_DPKG_QUERY dpkg-query REQUIRED)
execute_process(
  COMMAND ${FILTERS_DPKG_QUERY} -S ${libc_a}
  OUTPUT_VARIABLE owner OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE ":.*" "" glibc_package "${owner}")
execute_process(
  COMMAND ${FILTERS_DPKG_QUERY} -W "-f=\${Version}\n\${source:Package}\n\${source:Version}" ${glibc_package}
  OUTPUT_VARIABLE fields
  COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" fields "${fields}")
list(GET fields 0 glibc_package_version)
list(GET fields 1 glibc_source_package)
list(GET fields 2 glibc_source_version)

set(glibc_copyright /usr/share/doc/${glibc_package}/copyright)
set(lgpl /usr/share/common-licenses/LGPL-2.1)
foreach(f IN ITEMS ${glibc_copyright} ${lgpl})
  if(NOT EXISTS ${f})
    message(FATAL_ERROR "FILTERS_STATIC: ${f}: not found; the static archive must carry glibc's licence")
  endif()
endforeach()

# The preset that makes this build, for the note's commands.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  set(FILTERS_STATIC_PRESET static-arm64)
else()
  set(FILTERS_STATIC_PRESET static)
endif()
set(FILTERS_ARCHIVE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/README.static.in ${FILTERS_STATIC_DOCS}/README.static @ONLY)
install(FILES ${FILTERS_STATIC_DOCS}/README.static DESTINATION ${CMAKE_INSTALL_DOCDIR})
# glibc/README comes first in the folder of glibc's licence files: it names
# the version linked in, which Debian's copyright file, as its package
# installs it, does not.
configure_file(${CMAKE_CURRENT_LIST_DIR}/glibc-README.in ${FILTERS_STATIC_DOCS}/glibc/README @ONLY)
install(FILES ${FILTERS_STATIC_DOCS}/glibc/README ${lgpl} ${glibc_copyright}
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/glibc)

set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_FILE_NAME ${FILTERS_ARCHIVE_NAME})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

# CPack's archive holds each file's own time and owner, modes that depend
# on the umask, and a time in its gzip header: repack.cmake packs it again
# from what CPack wrote, so that the same sources give the same bytes.
find_program(FILTERS_TAR tar REQUIRED)
if(NOT FILTERS_GZIP)
  message(FATAL_ERROR "FILTERS_STATIC: gzip not found: the archive is packed with it")
endif()
find_package(Git QUIET)
set(CPACK_FILTERS_TAR ${FILTERS_TAR})
set(CPACK_FILTERS_GZIP ${FILTERS_GZIP})
set(CPACK_FILTERS_GIT "${GIT_EXECUTABLE}")
set(CPACK_FILTERS_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/repack.cmake)
