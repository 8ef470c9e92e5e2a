# Makes the source archive of a release, the one that the static archives'
# README.static names: textfilters-<version>-Source.tar.gz, one folder
# textfilters-<version>-Source/ with the files git tracks at HEAD. Run in
# a git checkout as
#   cmake [-DOUT=DIR] -P cmake/source.cmake
# OUT is the folder it is written to (build/ of the checkout by default).
# It is packed as the binary archives are (pack.cmake), so the same commit
# gives the same bytes; changes not committed are not in it.
cmake_minimum_required(VERSION 3.25)

set(who source.cmake)
get_filename_component(src "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(NOT DEFINED OUT)
  set(OUT "${src}/build")
endif()
get_filename_component(OUT "${OUT}" ABSOLUTE)

find_program(FILTERS_GIT git)
find_program(FILTERS_TAR tar)
find_program(FILTERS_GZIP gzip)
foreach(tool IN ITEMS FILTERS_GIT FILTERS_TAR FILTERS_GZIP)
  if(NOT ${tool})
    message(FATAL_ERROR "${who}: ${tool}: not found")
  endif()
endforeach()
execute_process(COMMAND "${FILTERS_GIT}" -C "${src}" rev-parse --verify --quiet HEAD
                OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${who}: ${src}: not a git checkout with a commit")
endif()

# The version, from the one place that sets it.
file(READ "${src}/CMakeLists.txt" lists)
if(NOT lists MATCHES "project\\(textfilters[ \t\n]+VERSION[ \t\n]+([0-9]+\\.[0-9]+\\.[0-9]+)")
  message(FATAL_ERROR "${who}: ${src}/CMakeLists.txt: no project(textfilters VERSION x.y.z)")
endif()
set(top textfilters-${CMAKE_MATCH_1}-Source)

include(${CMAKE_CURRENT_LIST_DIR}/pack.cmake)
filters_source_date_epoch(epoch "${FILTERS_GIT}" "${src}" ${who})

# git archive writes the tracked files of HEAD; they are unpacked and
# packed again so that time, owners, modes, order and compression are those
# of the binary archives, whatever this git's own choices.
set(tree "${OUT}/${top}.tree")
file(REMOVE_RECURSE "${tree}")
file(MAKE_DIRECTORY "${tree}")
execute_process(
  COMMAND "${FILTERS_GIT}" -C "${src}" archive --format=tar --prefix=${top}/ HEAD
  COMMAND "${FILTERS_TAR}" -x -f - -C "${tree}"
  RESULTS_VARIABLE statuses)
if(NOT statuses STREQUAL "0;0")
  file(REMOVE_RECURSE "${tree}")
  message(FATAL_ERROR "${who}: git archive HEAD failed: ${statuses}")
endif()
set(archive "${OUT}/${top}.tar.gz")
filters_pack_tree("${tree}" ${top} ${epoch} "${FILTERS_TAR}" "${FILTERS_GZIP}" "${archive}" ${who})
file(REMOVE_RECURSE "${tree}")
message(STATUS "${who}: wrote ${archive}")
