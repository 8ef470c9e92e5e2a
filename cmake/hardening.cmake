# The hardening that users of Debian packages expect of a program, for every
# Linux build: a stack protector on functions with arrays or address-taken
# locals, a position-independent executable, and relocations resolved at
# start-up into a read-only table. The checked string and memory functions
# (_FORTIFY_SOURCE) need optimisation to know object sizes, so they are in
# the optimised builds only: Release (the test preset and the packages),
# RelWithDebInfo and MinSizeRel. Other systems' linkers have no -z options.
# Included before any target is made, so that every target is built so.
#
# With FILTERS_STATIC (the static presets) every executable is linked with
# no dynamic dependency at all, the C and C++ runtimes included, and is
# still position-independent: -static-pie in place of -pie. The two do not
# combine: -static with -pie gives an executable that is not
# position-independent, and -static-pie after -pie a dynamic one.
option(FILTERS_HARDEN "Build with the hardening flags of Debian packages" ON)

if(FILTERS_STATIC AND NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  message(FATAL_ERROR "FILTERS_STATIC: static executables are built for Linux only")
endif()

if((FILTERS_HARDEN OR FILTERS_STATIC) AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # Position-independent executables, as Debian's compiler makes them by
  # default; said here for compilers that do not. -fPIE for the programs
  # and the static libraries they are linked from; a shared or loadable
  # library (the tests' preloaded one) keeps CMake's -fPIC. Not CMake's
  # POSITION_INDEPENDENT_CODE: it would compile the cores' static libraries
  # with -fPIC, as if for a shared library, which they never go into.
  add_compile_options(
    "$<$<IN_LIST:$<TARGET_PROPERTY:TYPE>,EXECUTABLE;STATIC_LIBRARY;OBJECT_LIBRARY>:-fPIE>")
  if(FILTERS_STATIC)
    set(filters_pie_link -static-pie)
  else()
    set(filters_pie_link -pie)
  endif()
  add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:${filters_pie_link}>")
endif()

if(FILTERS_HARDEN AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_compile_options(-fstack-protector-strong)
  # -U first: a compiler that defines the macro itself would otherwise warn
  # that it is redefined.
  add_compile_options(
    "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()

if(FILTERS_STATIC)
  # A statically linked glibc cannot load the modules that the name
  # service (getpwnam and the like), iconv or dlopen need at run time, and
  # the linker warns of every call to them. Such a call would fail on the
  # machines the static programs are made for, so a warning fails the link.
  add_link_options(LINKER:--fatal-warnings)
endif()
