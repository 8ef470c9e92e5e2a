# filters_gzip(FILE WHO): writes FILE.gz beside FILE with the gzip program
# GZIP, the same bytes for the same FILE every time; WHO names the script
# in a failure. Included by the -P scripts that make installed documents.
function(filters_gzip file who)
  # -n leaves the name and time out of the header; -9 is what packaged
  # documents use.
  execute_process(COMMAND "${GZIP}" -9 -n -c
                  INPUT_FILE "${file}" OUTPUT_FILE "${file}.gz"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${who}: ${GZIP} failed on ${file}: ${status}")
  endif()
endfunction()
