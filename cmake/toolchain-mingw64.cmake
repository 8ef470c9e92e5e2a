# Cross-builds the programs for 64-bit Windows with Debian's mingw-w64
# (package g++-mingw-w64-x86-64-posix). The tests run the .exe files under
# wine (package wine), through tests/wine/wine-run and a wine prefix of the
# build tree's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(FILTERS_MINGW_TARGET x86_64-w64-mingw32)
# The posix flavour: its libstdc++ has std::thread and std::mutex, which
# GoogleTest uses.
find_program(CMAKE_CXX_COMPILER NAMES ${FILTERS_MINGW_TARGET}-g++-posix REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${FILTERS_MINGW_TARGET}-gcc-posix REQUIRED) # GoogleTest asks for C
find_program(CMAKE_RC_COMPILER NAMES ${FILTERS_MINGW_TARGET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${FILTERS_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC keeps the stack only 16-byte aligned on 64-bit Windows and cannot
# realign it for 32-byte AVX values (GCC bug 54412): a spilled __m256i may
# sit at an address that is not a multiple of 32, and the aligned move
# GCC emits for it (vmovdqa) would fault. The assembler option turns every
# aligned vector move into its unaligned twin, which is as fast on aligned
# data and correct on any address.
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")

# Each .exe needs nothing beyond what every Windows has: libstdc++, libgcc
# and winpthread are linked in, not taken from DLLs. Console subsystem, so
# that cmd waits for the program and pipes work.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -mconsole")

# Test programs built here run under wine. CMAKE_BINARY_DIR is the build
# tree (inside try_compile, a scratch tree that runs nothing).
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/../tests/wine/wine-run;${CMAKE_BINARY_DIR}/wineprefix")
