# How many tests ctest runs at once: as many as this machine has processors.
# ctest 3.25 cannot count them itself (its -j needs a number), so the count
# is taken here, at each configure, from nproc (the processors this process
# may use, so that under taskset it is the set given), and written as a
# resource of that many slots. The test presets name this file and allow
# far more jobs than any machine has processors; every test claims one slot
# (FILTERS_ONE_PROCESSOR, tests/CMakeLists.txt), so the slots are the limit.
execute_process(COMMAND nproc OUTPUT_VARIABLE FILTERS_PROCESSORS
  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE nproc_status)
if(NOT nproc_status EQUAL 0 OR NOT FILTERS_PROCESSORS MATCHES "^[1-9][0-9]*$")
  cmake_host_system_information(RESULT FILTERS_PROCESSORS QUERY NUMBER_OF_LOGICAL_CORES)
endif()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/processors.json CONTENT [[
{
  "version": { "major": 1, "minor": 0 },
  "local": [ { "processors": [ { "id": "all", "slots": @FILTERS_PROCESSORS@ } ] } ]
}
]] @ONLY)
set(FILTERS_ONE_PROCESSOR RESOURCE_GROUPS processors:1)
