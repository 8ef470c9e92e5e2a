# Packing a tree the same way every time, for the static archives
# (static/repack.cmake) and the source archive (source.cmake): the same
# files give the same bytes, whoever packs them, when and with what umask.
# Included by those -P scripts.

# filters_source_date_epoch(VAR GIT SOURCE_DIR WHO): VAR is the time every
# entry gets: SOURCE_DATE_EPOCH when set, as reproducible builds set it,
# else the time of the last commit of the checkout SOURCE_DIR (GIT is the
# git program, or empty). WHO names the script in a failure.
function(filters_source_date_epoch var git source_dir who)
  set(epoch "")
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  elseif(git)
    execute_process(
      COMMAND "${git}" -C "${source_dir}" log -1 --format=%ct
      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0)
      set(epoch "")
    endif()
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "${who}: no time for the archive's entries: "
                        "set SOURCE_DATE_EPOCH, or pack from a git checkout")
  endif()
  set(${var} ${epoch} PARENT_SCOPE)
endfunction()

# filters_pack_tree(DIR TOP EPOCH TAR GZIP OUT WHO): packs the folder TOP
# of DIR into the gzipped tarball OUT with the tar and gzip programs TAR
# and GZIP. Every entry gets the time EPOCH, owner and group 0, and a mode
# made from the owner's execute bit alone (0755 or 0644, whatever the
# umask was); the entries are sorted by name; gzip stores no file name or
# time.
function(filters_pack_tree dir top epoch tar gzip out who)
  execute_process(
    COMMAND "${tar}" --create --file=- --directory=${dir}
            --format=gnu --sort=name --owner=0 --group=0 --numeric-owner
            --mode=u=rwX,go=rX --mtime=@${epoch} -- ${top}
    COMMAND "${gzip}" -9 -n
    OUTPUT_FILE "${out}"
    RESULTS_VARIABLE statuses)
  if(NOT statuses STREQUAL "0;0")
    file(REMOVE "${out}")
    message(FATAL_ERROR "${who}: ${out}: packing failed: ${statuses}")
  endif()
endfunction()
