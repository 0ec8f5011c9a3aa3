# Installing and packaging, in the places Debian's policy gives a game:
#   games/rookline                      the program (/usr/games, /usr/local/games;
#                                       both are on Debian's default PATH)
#   share/games/rookline/               the help file and a sample phone book;
#                                       [help] shows this copy when the folder
#                                       Rookline runs in has none
#   share/man/man6/rookline.6.gz        the manual page
#   share/doc/rookline/                 copyright, changelog.gz, changelog.Debian.gz
#   share/lintian/overrides/rookline    (the package only) what lintian need not say
#   lib/systemd/system/rookline-robot@.service  the robot as a service, not enabled
# For the Debian package configure with -DCMAKE_INSTALL_PREFIX=/usr and run
# cpack in the build folder. Needs the target `rookline`.
include_guard(GLOBAL)
include(GNUInstallDirs)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/packaging/changelog)

set(ROOKLINE_GAMES_DIR games)
set(ROOKLINE_DATA_DIR ${CMAKE_INSTALL_DATADIR}/games/rookline)
target_compile_definitions(rookline PRIVATE
  "ROOKLINE_HELP_FILE_FOLDER=\"${CMAKE_INSTALL_FULL_DATADIR}/games/rookline\"")

set(CPACK_PACKAGE_CONTACT "Rookline developers <rookline@rookline.invalid>")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)

install(TARGETS rookline RUNTIME DESTINATION ${ROOKLINE_GAMES_DIR})
# Stripping (cmake --install --strip, cpack) leaves the compiler's .comment
# and the .note section, of no use in an installed program.
if(CMAKE_STRIP)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ROOKLINE_GAMES_DIR}/rookline\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endif()
install(FILES ${PROJECT_SOURCE_DIR}/rookline.hlp ${PROJECT_SOURCE_DIR}/doc/rookline.dir.sample
        DESTINATION ${ROOKLINE_DATA_DIR})

# The copyright file in Debian's machine-readable format, its licence text
# taken from LICENSE: the paragraph after the copyright line, each line
# indented by one blank and an empty line written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^.*Copyright[^\n]*\n\n" "" licence "${licence}")
string(STRIP "${licence}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
set(ROOKLINE_LICENSE_PARAGRAPH " ${licence}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in copyright @ONLY)

# The Debian changelog must name the version the package is built as.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_top LIMIT_COUNT 1)
set(package_version ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
if(NOT changelog_top MATCHES "^rookline \\(${package_version}\\) ")
  message(FATAL_ERROR "packaging/changelog does not begin with version ${package_version}")
endif()

# Manual page and changelogs, compressed as Debian keeps them (-n leaves the
# date out, so the package is the same from one build to the next).
find_program(ROOKLINE_GZIP gzip REQUIRED)
set(compressed)
foreach(pair "doc/rookline.6:rookline.6.gz" "doc/rookline-guest-setup.8:rookline-guest-setup.8.gz"
             "CHANGELOG.md:changelog.gz"
             "packaging/changelog:changelog.Debian.gz")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 output)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${output}
    COMMAND ${ROOKLINE_GZIP} -9nc ${PROJECT_SOURCE_DIR}/${source} > ${output}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} VERBATIM)
  list(APPEND compressed ${CMAKE_CURRENT_BINARY_DIR}/${output})
endforeach()
add_custom_target(rookline_install_files ALL DEPENDS ${compressed})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/rookline.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/rookline-guest-setup.8.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
              ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The robot's systemd template unit (rookline-robot@PORT), naming the
# installed program. Installed, not enabled.
set(ROOKLINE_PROGRAM ${CMAKE_INSTALL_PREFIX}/${ROOKLINE_GAMES_DIR}/rookline)
configure_file(${PROJECT_SOURCE_DIR}/packaging/rookline-robot@.service.in
               rookline-robot@.service @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/rookline-robot@.service
        DESTINATION lib/systemd/system)
# The host's set-up of a guest account for friends with only SSH, naming
# the installed program.
configure_file(${PROJECT_SOURCE_DIR}/packaging/rookline-guest-setup.in
               rookline-guest-setup @ONLY)
install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/rookline-guest-setup
        DESTINATION ${CMAKE_INSTALL_SBINDIR})
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")  # the Debian package
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME rookline)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rookline)
set(CPACK_PACKAGE_VENDOR "Rookline")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "chess for two players over a serial line or a modem")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Rookline is a text-mode chess program for two stations joined by a serial\n"
       "line and Hayes modems. Its built-in modem carries the call over TCP, so two\n"
       "terminals or two machines on a network can play as well. Both players type\n"
       "in a shared chat window; moves are given as squares, such as [e2e4].")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
find_program(ROOKLINE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(ROOKLINE_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The robot's engine; shlibdeps adds the libraries.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "stockfish")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6, libstdc++6, libgcc-s1, libncursesw6, libtinfo6, libsodium23, stockfish")
endif()
include(CPack)
