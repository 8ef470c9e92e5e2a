# Makes the installed copy of a manual page, run as
#   cmake -DIN=page.1 -DOUT=dir/page.1 -DVERSION=x.y.z [-DGZIP=/bin/gzip] -P manpage.cmake
# The page in the source tree names the package without a release number,
# so that it reads well as it stands; the copy gets the release number on
# its .TH line. With GZIP set, OUT.gz is written as well.

foreach(var IN ITEMS IN OUT VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "manpage.cmake: ${var} is not set")
  endif()
endforeach()

file(READ "${IN}" page)
# .TH NAME SECTION DATE SOURCE MANUAL: SOURCE is "textfilters".
string(REGEX REPLACE "(\n\\.TH [^ \n]+ [^ \n]+ [^ \n]+ )textfilters " "\\1\"textfilters ${VERSION}\" "
       stamped "${page}")
if(stamped STREQUAL page)
  message(FATAL_ERROR "manpage.cmake: ${IN}: no .TH line with the source \"textfilters\"")
endif()
file(WRITE "${OUT}" "${stamped}")

if(GZIP)
  include(${CMAKE_CURRENT_LIST_DIR}/gzip.cmake)
  filters_gzip("${OUT}" manpage.cmake)
endif()
