# The hardening that users of Debian packages expect of a program, for every
# Linux build: a stack protector on functions with arrays or address-taken
# locals, a position-independent executable, and relocations resolved at
# start-up into a read-only table. The checked string and memory functions
# (_FORTIFY_SOURCE) need optimisation to know object sizes, so they are in
# the optimised builds only: Release (the test preset and the packages),
# RelWithDebInfo and MinSizeRel. Other systems' linkers have no -z options.
# Included before any target is made, so that every target is built so.
option(FILTERS_HARDEN "Build with the hardening flags of Debian packages" ON)

if(FILTERS_HARDEN AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_compile_options(-fstack-protector-strong)
  # Position-independent executables, as Debian's compiler makes them by
  # default; said here for compilers that do not. -fPIE for the programs
  # and the static libraries they are linked from; a shared or loadable
  # library (the tests' preloaded one) keeps CMake's -fPIC. Not CMake's
  # POSITION_INDEPENDENT_CODE: it would compile the cores' static libraries
  # with -fPIC, as if for a shared library, which they never go into.
  add_compile_options(
    "$<$<IN_LIST:$<TARGET_PROPERTY:TYPE>,EXECUTABLE;STATIC_LIBRARY;OBJECT_LIBRARY>:-fPIE>")
  add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie>")
  # -U first: a compiler that defines the macro itself would otherwise warn
  # that it is redefined.
  add_compile_options(
    "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
