# The program's layers as build facts. Each layer (and each part of the
# platform layer) is a library whose sources see only their own folder and
# the folders of what it links: its include root is a folder of links made
# here, ROOKLINE_INCLUDE_ROOTS/<target>, holding one link a visible folder of
# src/. An include of a layer above ("node/Station.h" from tui/) is then
# "file not found", whatever the source says.
#
#   rookline_add_layer(<target>
#     [FOLDER <folder under src/, e.g. tui or platform/terminal>]
#     [ONLY <headers of FOLDER, e.g. game/GameState.h>]
#     [LINKS <layer targets below it, and other libraries it uses>]
#     [SOURCES <its .cpp files>])
#
# With ONLY, the layer sees just those headers of its folder, not the whole
# of it: a layer that shares a folder with the one above it (the game's
# pure rules, below what draws and talks to the line) cannot include the
# rest of the folder either.
#
# Without SOURCES the layer is an interface library (headers only, or a
# group of layers). Headers are never listed: a new header in a folder is
# seen at once; a new .cpp goes into its folder's SOURCES.
#
# Every layer links rookline_hardening (cmake/Hardening.cmake, included
# first), so each library, the program and whatever links a layer are built
# with the hardening flags.
set(ROOKLINE_INCLUDE_ROOTS ${PROJECT_BINARY_DIR}/include-roots)

# ROOKLINE_VISIBLE_FOLDERS: the folders under src/ a layer's sources see.
define_property(TARGET PROPERTY ROOKLINE_VISIBLE_FOLDERS
  BRIEF_DOCS "folders under src/ that a layer's sources may include"
  FULL_DOCS "its own folder and those of every layer it links")
define_property(TARGET PROPERTY ROOKLINE_INCLUDE_ROOT
  BRIEF_DOCS "the layer's include root"
  FULL_DOCS "a folder of links to the folders the layer sees")

# Makes root/<folder> a link to src/<folder>, unless it is one already.
function(_rookline_link_folder root folder)
  set(link ${root}/${folder})
  set(original ${PROJECT_SOURCE_DIR}/src/${folder})
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} current)
    if(current STREQUAL original)
      return()
    endif()
    file(REMOVE ${link})
  endif()
  get_filename_component(parent ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${original} ${link} SYMBOLIC)
endfunction()

function(rookline_add_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "FOLDER" "ONLY;LINKS;SOURCES")
  if(NOT TARGET rookline_hardening)
    message(FATAL_ERROR "include(Hardening) before the first layer")
  endif()
  set(visible ${layer_FOLDER})
  if(layer_ONLY)
    set(visible "")
  endif()
  foreach(link IN LISTS layer_LINKS)
    if(TARGET ${link})
      get_target_property(below ${link} ROOKLINE_VISIBLE_FOLDERS)
      if(below)
        list(APPEND visible ${below})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES visible)

  set(root ${ROOKLINE_INCLUDE_ROOTS}/${target})
  file(MAKE_DIRECTORY ${root})
  foreach(folder IN LISTS visible)
    _rookline_link_folder(${root} ${folder})
  endforeach()
  # A link for a single header works as one for a folder.
  foreach(header IN LISTS layer_ONLY)
    _rookline_link_folder(${root} ${header})
  endforeach()

  if(layer_SOURCES)
    add_library(${target} STATIC ${layer_SOURCES})
    target_include_directories(${target} PUBLIC ${root})
    target_link_libraries(${target} PUBLIC ${layer_LINKS} rookline_hardening)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${root})
    target_link_libraries(${target} INTERFACE ${layer_LINKS} rookline_hardening)
  endif()
  set_target_properties(${target} PROPERTIES ROOKLINE_VISIBLE_FOLDERS "${visible}"
                                             ROOKLINE_INCLUDE_ROOT ${root})
endfunction()
