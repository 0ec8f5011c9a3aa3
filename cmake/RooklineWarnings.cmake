# Compiler warnings, set on every target the project builds (never through
# the global flags, so a target brought in from elsewhere keeps its own).
# ROOKLINE_WARNINGS_AS_ERRORS makes them errors; the builds of scripts/test
# (and so CI) turn it on.
option(ROOKLINE_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

set(ROOKLINE_WARNING_OPTIONS
    -Wall
    -Wextra
    # GCC 12, when it optimises, warns of an overlapping memcpy inside
    # libstdc++'s own std::string concatenation and insert (GCC bug 105329,
    # fixed in GCC 13): "accessing 9223372036854775810 or more bytes" at
    # lines such as "." + name. It never points at our code, so only that
    # compiler goes without the warning.
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)

function(rookline_warnings target)
  target_compile_options(${target} PRIVATE ${ROOKLINE_WARNING_OPTIONS}
                                           $<$<BOOL:${ROOKLINE_WARNINGS_AS_ERRORS}>:-Werror>)
endfunction()

# Applies the warnings to every target that compiles something, in this
# folder and all below it; called once, after every folder has been added.
function(rookline_warnings_everywhere)
  set(folders ${CMAKE_CURRENT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
        rookline_warnings(${target})
      endif()
    endforeach()
    get_property(below DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${below})
  endwhile()
endfunction()
