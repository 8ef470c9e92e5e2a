# The tests of the Windows build that run the .exe files under wine.
# Included by tests/CMakeLists.txt when cross-building for Windows, after
# the GoogleTest programs, which run under wine through
# CMAKE_CROSSCOMPILING_EMULATOR (tests/wine/wine-run), the vector kernels
# included. The wine prefix is made by the first program that runs; that
# takes a while, so test discovery there waits longer than its default.

# Declares a test that cannot run under wine: it is listed and reported as
# skipped, with the reason, rather than left out.
function(filters_skip_under_wine name reason)
  add_test(NAME ${name}
    COMMAND sh -c "echo \"skipped under wine: $1\"; exit 77" sh "${reason}")
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()

# The end-to-end tests of both .exe files, one CTest test per group of
# cases (see wine_e2e.sh), against the references of reference.cc.
add_executable(wine_reference ${CMAKE_CURRENT_LIST_DIR}/reference.cc
                              ${PROJECT_SOURCE_DIR}/bench/textgen.cc)
target_include_directories(wine_reference PRIVATE ${PROJECT_SOURCE_DIR}/bench)
target_link_libraries(wine_reference PRIVATE exprnorm_core dpfixup_core)

function(filters_wine_e2e group)
  add_test(NAME wine_${group}
    COMMAND bash ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/wine_e2e.sh ${group}
            ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/wine-run ${CMAKE_BINARY_DIR}/wineprefix
            $<TARGET_FILE:exprnorm> $<TARGET_FILE:dpfixup> $<TARGET_FILE:wine_reference>
            ${PROJECT_SOURCE_DIR})
  set_tests_properties(wine_${group} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
endfunction()
foreach(group differential binary operands output samefile inplace usage faults)
  filters_wine_e2e(${group})
endforeach()

# The AVX2 code is safe from the stack's 16-byte alignment: no aligned
# 32-byte move is left in either program.
if(CMAKE_OBJDUMP)
  add_test(NAME wine_no_aligned_ymm_moves
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/aligned_moves.sh ${CMAKE_OBJDUMP}
            $<TARGET_FILE:exprnorm> $<TARGET_FILE:dpfixup>)
endif()

# The tests of the native build that cannot run here.
filters_skip_under_wine(dpfixup_e2e_tests
  "runs dpfixup through a POSIX shell; wine_differential compares dpfixup.exe with the fixture and the staged reference byte for byte")
filters_skip_under_wine(generators_e2e_tests
  "runs the generators, dpfixup and the compilers through a POSIX shell on the build machine")
filters_skip_under_wine(faults_bounded_memory
  "wine's own memory would be counted in the program's peak resident size")

# The fault table against the .exe files, less the cases wine cannot run.
add_test(NAME faults
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/faults_wine.sh
          ${CMAKE_CURRENT_LIST_DIR}/wine-run ${CMAKE_BINARY_DIR}/wineprefix
          $<TARGET_FILE:exprnorm> $<TARGET_FILE:dpfixup>
          ${CMAKE_CURRENT_LIST_DIR}/../faults.sh ${PROJECT_VERSION})
set_tests_properties(faults PROPERTIES TIMEOUT 600)
