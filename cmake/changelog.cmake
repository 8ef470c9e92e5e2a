# Makes the package's changelog, in Debian's format, from NEWS.md; run as
#   cmake -DNEWS=NEWS.md -DOUT=dir/changelog -DPACKAGE=name -DVERSION=x.y.z
#         "-DMAINTAINER=Name <address>" [-DGZIP=/bin/gzip] -P changelog.cmake
# Each section "## VERSION (YYYY-MM-DD)" or "## VERSION (YYYY-MM-DD HH:MM UTC)"
# of NEWS.md becomes one entry, signed by MAINTAINER at that time; its "- "
# items become the entry's "  * " items. The newest section must be
# VERSION, so that a release cannot be packaged without its notes. With
# GZIP set, OUT.gz is written as well.

cmake_minimum_required(VERSION 3.25)

foreach(var IN ITEMS NEWS OUT PACKAGE VERSION MAINTAINER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "changelog.cmake: ${var} is not set")
  endif()
endforeach()

# lintian reports a changelog line longer than this
# (debian-changelog-line-too-long).
set(max_line 80)
string(REPEAT "[^\n]" ${max_line} long_line_re)

set(day_names Sun Mon Tue Wed Thu Fri Sat)
set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)

# day_name(VAR YEAR MONTH DAY): VAR is the day of the week of that date,
# as "Tue" (Sakamoto's method).
function(day_name var y m d)
  set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR i "${m} - 1")
  list(GET month_offsets ${i} offset)
  if(m LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR w "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${d}) % 7")
  list(GET day_names ${w} name)
  set(${var} ${name} PARENT_SCOPE)
endfunction()

function(fail message)
  message(FATAL_ERROR "changelog.cmake: ${NEWS}: ${message}")
endfunction()

# The text is cut at its headings with string(FIND), not made into a CMake
# list, so that semicolons and brackets in the notes stay as they are.
file(READ "${NEWS}" news)
# The newline found in "\n${news}" stands just before the heading in news.
string(FIND "\n${news}" "\n## " start)
if(start EQUAL -1)
  fail("no section \"## VERSION (DATE)\"")
endif()
string(SUBSTRING "${news}" ${start} -1 rest)

set(changelog "")
while(NOT rest STREQUAL "")
  string(SUBSTRING "${rest}" 1 -1 after_first)
  string(FIND "${after_first}" "\n## " next)
  if(next EQUAL -1)
    set(section "${rest}")
    set(rest "")
  else()
    math(EXPR length "${next} + 2")
    string(SUBSTRING "${rest}" 0 ${length} section)
    string(SUBSTRING "${rest}" ${length} -1 rest)
  endif()

  set(date_re "([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])( ([0-9][0-9]):([0-9][0-9]) UTC)?")
  if(NOT section MATCHES "^## ([^ \n]+) \\(${date_re}\\)\n(.*)$")
    string(REGEX MATCH "^[^\n]*" heading "${section}")
    fail("not \"## VERSION (YYYY-MM-DD)\" or \"## VERSION (YYYY-MM-DD HH:MM UTC)\": ${heading}")
  endif()
  set(version ${CMAKE_MATCH_1})
  set(year ${CMAKE_MATCH_2})
  set(month ${CMAKE_MATCH_3})
  set(day ${CMAKE_MATCH_4})
  set(time "00:00")
  if(CMAKE_MATCH_5)
    set(time "${CMAKE_MATCH_6}:${CMAKE_MATCH_7}")
  endif()
  string(STRIP "${CMAKE_MATCH_8}" items)
  if(changelog STREQUAL "" AND NOT version STREQUAL "${VERSION}")
    fail("the newest section is ${version}, not the project version ${VERSION}")
  endif()
  if(items STREQUAL "")
    fail("${version}: no items")
  endif()
  if(items MATCHES "\n[ ]*\n")
    fail("${version}: an empty line between items")
  endif()
  # Every line is an item ("- ") or one of its further lines (two blanks).
  string(REGEX MATCH "\n([^- ]|-[^ ]| [^ ]|   )[^\n]*" stray "\n${items}")
  if(NOT stray STREQUAL "")
    string(STRIP "${stray}" stray)
    fail("${version}: neither a \"- \" item nor a line of one: '${stray}'")
  endif()
  string(REGEX REPLACE "\n  " "\n    " items "${items}")
  string(REGEX REPLACE "\n- " "\n  * " items "\n${items}")
  string(REGEX MATCH "\n${long_line_re}[^\n]+" long_line "${items}")
  if(NOT long_line STREQUAL "")
    string(STRIP "${long_line}" long_line)
    fail("${version}: longer than ${max_line} characters in the changelog: '${long_line}'")
  endif()

  math(EXPR month_index "${month} - 1")
  list(GET month_names ${month_index} month_name)
  day_name(weekday ${year} ${month} ${day})
  string(APPEND changelog
    "${PACKAGE} (${version}) unstable; urgency=medium\n"
    "${items}\n\n"
    " -- ${MAINTAINER}  ${weekday}, ${day} ${month_name} ${year} ${time}:00 +0000\n")
  if(NOT rest STREQUAL "")
    string(APPEND changelog "\n")
  endif()
endwhile()

file(WRITE "${OUT}" "${changelog}")

if(GZIP)
  include(${CMAKE_CURRENT_LIST_DIR}/gzip.cmake)
  filters_gzip("${OUT}" changelog.cmake)
endif()
