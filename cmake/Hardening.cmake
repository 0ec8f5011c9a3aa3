# rookline_hardening: an INTERFACE library that carries the hardening flags
# Debian builds its own packages with (dpkg-buildflags with hardening=+all):
#
#   -fstack-protector-strong     canaries in functions with arrays or addresses taken
#   -D_FORTIFY_SOURCE=2          checked string and memory functions (needs -O1 or
#                                more, so left out of Debug builds)
#   -fstack-clash-protection     no stack growth past the guard page unprobed
#   -fcf-protection              control-flow protection (x86 only)
#   -Wformat -Werror=format-security
#   -Wl,-z,relro -Wl,-z,now      full RELRO: relocations read-only after start-up
#   PIE                          a position-independent executable
#
# Every layer links it (rookline_add_layer in cmake/RooklineLayers.cmake), so
# the program and every target that links a layer are built with it.
#
# It is empty in sanitizer and fuzz builds (ROOKLINE_SANITIZE,
# ROOKLINE_BUILD_FUZZ): the sanitizers check more, and fortified functions
# would hide accesses from them. A flag the compiler or linker does not take
# is left out; doc/check-package checks the packaged program with
# hardening-check, so a missing protection does not go unseen.
include_guard(GLOBAL)
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

add_library(rookline_hardening INTERFACE)

if(NOT (ROOKLINE_SANITIZE OR ROOKLINE_BUILD_FUZZ))
  foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "ROOKLINE_CXX_HAS${flag}" supported)
    check_cxx_compiler_flag(${flag} ${supported})
    if(${supported})
      target_compile_options(rookline_hardening INTERFACE ${flag})
    endif()
  endforeach()
  target_compile_options(rookline_hardening INTERFACE -Wformat -Werror=format-security)
  # A compiler that fortifies by default is told the level, not warned of a
  # second definition.
  target_compile_options(rookline_hardening INTERFACE
    "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")

  check_linker_flag(CXX LINKER:-z,relro,-z,now ROOKLINE_LINKER_HAS_RELRO_NOW)
  if(ROOKLINE_LINKER_HAS_RELRO_NOW)
    target_link_options(rookline_hardening INTERFACE LINKER:-z,relro LINKER:-z,now)
  endif()

  check_pie_supported(LANGUAGES CXX)
  set_property(TARGET rookline_hardening PROPERTY INTERFACE_POSITION_INDEPENDENT_CODE ON)
endif()
