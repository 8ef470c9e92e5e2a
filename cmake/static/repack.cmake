# Run by cpack after it has written the static archive
# (CPACK_POST_BUILD_SCRIPTS): packs it again so that the same sources give
# the same bytes. Every entry gets the time of the last commit
# (SOURCE_DATE_EPOCH when set, as reproducible builds set it), owner and
# group 0, and modes made from the owner's execute bit alone (0755 or
# 0644, whatever the umask was); the entries are sorted by name; gzip
# stores no file name or time.
cmake_minimum_required(VERSION 3.25)

function(fail message)
  message(FATAL_ERROR "repack.cmake: ${message}")
endfunction()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
elseif(CPACK_FILTERS_GIT)
  execute_process(
    COMMAND "${CPACK_FILTERS_GIT}" -C "${CPACK_FILTERS_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0)
    set(epoch "")
  endif()
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  fail("no time for the archive's entries: set SOURCE_DATE_EPOCH, or pack from a git checkout")
endif()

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
  execute_process(
    COMMAND "${CPACK_FILTERS_TAR}" --create --file=- --directory=${tree}
            --format=gnu --sort=name --owner=0 --group=0 --numeric-owner
            --mode=u=rwX,go=rX --mtime=@${epoch} -- ${top}
    COMMAND "${CPACK_FILTERS_GZIP}" -9 -n
    OUTPUT_FILE "${archive}.repacked"
    RESULTS_VARIABLE statuses)
  if(NOT statuses STREQUAL "0;0")
    fail("${archive}: packing again failed: ${statuses}")
  endif()
  file(RENAME "${archive}.repacked" "${archive}")
  file(REMOVE_RECURSE "${tree}")
endforeach()
