# Run by cpack after it has written the static archive
# (CPACK_POST_BUILD_SCRIPTS): packs it again so that the same sources give
# the same bytes, as ../pack.cmake packs a tree: every entry gets the time
# of the last commit (or SOURCE_DATE_EPOCH), owner and group 0, and mode
# 0755 or 0644; the entries are sorted by name; gzip stores no file name
# or time.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../pack.cmake)

function(fail message)
  message(FATAL_ERROR "repack.cmake: ${message}")
endfunction()

filters_source_date_epoch(epoch "${CPACK_FILTERS_GIT}" "${CPACK_FILTERS_SOURCE_DIR}" repack.cmake)

foreach(archive IN LISTS CPACK_PACKAGE_FILES)
  # Only the tarball: another generator asked for with -G keeps its own.
  if(NOT archive MATCHES "\\.tar\\.gz$")
    continue()
  endif()
  set(tree "${CPACK_TOPLEVEL_DIRECTORY}/repack")
  file(REMOVE_RECURSE "${tree}")
  file(MAKE_DIRECTORY "${tree}")
  execute_process(COMMAND "${CPACK_FILTERS_TAR}" -xzf "${archive}" -C "${tree}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    fail("${archive}: cannot unpack: ${status}")
  endif()
  file(GLOB top RELATIVE "${tree}" "${tree}/*")
  list(LENGTH top count)
  if(NOT count EQUAL 1)
    fail("${archive}: not one top folder: ${top}")
  endif()
  filters_pack_tree("${tree}" "${top}" "${epoch}" "${CPACK_FILTERS_TAR}" "${CPACK_FILTERS_GZIP}"
                    "${archive}.repacked" repack.cmake)
  file(RENAME "${archive}.repacked" "${archive}")
  file(REMOVE_RECURSE "${tree}")
endforeach()
