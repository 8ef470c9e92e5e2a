# Makes the plain-text copy of a manual page for the Windows zip, run as
#   cmake -DIN=page.1 -DOUT=page.txt -DGROFF=/usr/bin/groff -P mantext.cmake
# IN is the page with its release number filled in (manpage.cmake). It is
# formatted for a terminal of 78 columns as plain ASCII, with no bold,
# underline or escape sequences, and written with CR LF line ends, as
# Windows editors expect them. The same page gives the same bytes: the
# locale and the width are fixed, and the date is the page's own.

foreach(var IN ITEMS IN OUT GROFF)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "mantext.cmake: ${var} is not set")
  endif()
endforeach()

# -t: the pages' tables; -P-cbou: grotty writes neither SGR escapes nor
# overstrikes; -ww: a warning is an error here as in tests/man_check.sh.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C
          "${GROFF}" -t -man -Tascii -P-cbou -rLL=78n -rLT=78n -ww "${IN}"
  OUTPUT_VARIABLE text
  ERROR_VARIABLE warnings
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "mantext.cmake: ${GROFF} on ${IN}: ${status}\n${warnings}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
