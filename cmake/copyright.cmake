# Makes the package's copyright file, in Debian's machine-readable format,
# from LICENSE; run as
#   cmake -DLICENSE=LICENSE -DOUT=dir/copyright -DPACKAGE=name -P copyright.cmake
# LICENSE is the MIT licence: a title, the line "Copyright (c) YEARS HOLDERS"
# and the permission notice, which the copyright file gives as the Expat
# licence (Debian's name for this MIT licence).
cmake_minimum_required(VERSION 3.25)

foreach(var IN ITEMS LICENSE OUT PACKAGE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "copyright.cmake: ${var} is not set")
  endif()
endforeach()

file(READ "${LICENSE}" text)
if(NOT text MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(Permission is hereby granted[^\n]*\n.*)$")
  message(FATAL_ERROR "copyright.cmake: ${LICENSE}: no line \"Copyright (c) ...\" before the MIT permission notice")
endif()
set(holders "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" notice)
# In a field's further lines each line starts with a blank, and an empty
# line is written as " .".
string(REPLACE "\n\n" "\n.\n" notice "${notice}")
string(REPLACE "\n" "\n " notice "${notice}")

file(WRITE "${OUT}"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: ${PACKAGE}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${holders}\n"
  "License: Expat\n"
  " ${notice}\n")
