# The Debian package, built by CPack from the install rules
# (scripts/package.sh): /usr/bin/loopwright10 and the rest of
# cmake/LwInstall.cmake's layout under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME loopwright10)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "${LW_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LW_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${LW_HOMEPAGE}")
# The short description (the control file's first line), then the long one:
# CPack starts each of its lines with a space there.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "music by rule: a piano section that slows as it repeats")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Loopwright 10 v2 repeats an eight-bar piano section without end and
changes its tempo from one repeat to the next by one of six processes,
picked in its window. In text mode a spoken recording plays and the music
follows it until the voice ends.
.
From a terminal it plays a process through the sound server (PipeWire,
PulseAudio or ALSA), renders it to a WAV, FLAC or Ogg file or a Standard
MIDI File, and sends its notes to another instrument through JACK MIDI.")
# The libraries' packages come from the program itself (dpkg-shlibdeps); the
# soundfont is data it opens, which no library names.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fluid-soundfont-gm")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Without debugging symbols, as Debian ships programs; only what the install
# rules lay out, with the owner and modes Debian asks for.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_SET_DESTDIR OFF)
# Installing (and so packaging) builds nothing first: scripts/package.sh
# builds the program and its documents, not every test and benchmark.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)
