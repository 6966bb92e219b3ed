# Where everything goes when installed, under any prefix (/usr/local by
# `cmake --install`, /usr in the Debian package):
#   lib/loopwright10/bin/loopwright10     the program, beside
#   lib/loopwright10/Resources/           its recording, found from the program
#   bin/loopwright10                      a relative link to the program
#   share/applications, share/icons/hicolor, share/metainfo
#   share/man/man1/loopwright10.1.gz, share/bash-completion/completions
#   share/doc/loopwright10/               copyright, changelog.gz
# The program's folder is lib/, not the multiarch library folder: it holds a
# program and its data, not libraries.
include(GNUInstallDirs)
set(LW_INSTALL_HOME lib/loopwright10)
set(LW_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/loopwright10)
set(LW_GENERATED ${CMAKE_BINARY_DIR}/generated/install)

install(TARGETS loopwright10 RUNTIME DESTINATION ${LW_INSTALL_HOME}/bin)
install(FILES ${CMAKE_SOURCE_DIR}/resources/loopwright_10_with_text.mp3 DESTINATION ${LW_INSTALL_HOME}/Resources)
install(CODE "
  set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/loopwright10\")
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(REMOVE \"\${link}\")
  file(CREATE_LINK \"../${LW_INSTALL_HOME}/bin/loopwright10\" \"\${link}\" SYMBOLIC)
  message(STATUS \"Installing: \${link}\")
")

# The menu entry and the icon: the drawing, and the fixed sizes that
# scripts/make-icons.sh draws from it (resources/icons/loopwright10-SIZE.png).
install(FILES ${CMAKE_SOURCE_DIR}/resources/loopwright10.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/loopwright10.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
file(GLOB lw_icons ${CMAKE_SOURCE_DIR}/resources/icons/loopwright10-*.png)
foreach(icon IN LISTS lw_icons)
  string(REGEX REPLACE ".*-([0-9]+)\\.png$" "\\1" size ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME loopwright10.png)
endforeach()

# The software centre's entry, the manual page and the changelog carry the
# version and the release date given in the top CMakeLists.txt.
configure_file(${CMAKE_SOURCE_DIR}/resources/loopwright10.metainfo.xml.in
               ${LW_GENERATED}/${LW_APP_ID}.metainfo.xml @ONLY)
install(FILES ${LW_GENERATED}/${LW_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

execute_process(COMMAND date -u -R -d "${LW_RELEASE_DATE} 12:00:00"
                OUTPUT_VARIABLE LW_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${CMAKE_SOURCE_DIR}/docs/loopwright10.1.in ${LW_GENERATED}/loopwright10.1 @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/resources/changelog.in ${LW_GENERATED}/changelog @ONLY)
# Debian's manual pages and changelogs are compressed, with no name or time
# in the header (-n), so that the package is the same from build to build.
find_program(LW_GZIP gzip REQUIRED)
foreach(doc loopwright10.1 changelog)
  add_custom_command(OUTPUT ${LW_GENERATED}/${doc}.gz
    COMMAND ${LW_GZIP} -9nc ${LW_GENERATED}/${doc} > ${LW_GENERATED}/${doc}.gz
    DEPENDS ${LW_GENERATED}/${doc})
endforeach()
add_custom_target(lw_install_docs ALL DEPENDS ${LW_GENERATED}/loopwright10.1.gz ${LW_GENERATED}/changelog.gz)
install(FILES ${LW_GENERATED}/loopwright10.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${LW_GENERATED}/changelog.gz ${CMAKE_SOURCE_DIR}/resources/copyright DESTINATION ${LW_DOC_DIR})

install(FILES ${CMAKE_SOURCE_DIR}/resources/loopwright10.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME loopwright10)
