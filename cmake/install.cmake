# Installing and packaging. `cmake --install` lays out <prefix>/bin and <prefix>/share; CPack
# makes a .deb and a .tar.gz of the same tree (scripts/package.sh builds both into out/). The
# programs find their media in <prefix>/share/lumenfair from <prefix>/bin, so the tree can be
# installed under any prefix.
include(GNUInstallDirs)

target_compile_definitions(lumenfair PRIVATE LUMENFAIR_VERSION="${PROJECT_VERSION}")

set(LF_PACKAGE_BUILD ${CMAKE_BINARY_DIR}/packaging)
set(LF_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/lumenfair)

# Manual pages and the changelog, compressed as Debian does (gzip -9n: no name, no time stamp).
set(LF_MAN_PAGES lumenfair.6 lumenfair-capture.1 lumenfair-jpeg.1 lumenfair-3ds.1)
set(LF_GZIPPED)
foreach(page ${LF_MAN_PAGES} changelog.in)
  string(REGEX REPLACE "\\.in$" "" name ${page})
  configure_file(${CMAKE_SOURCE_DIR}/packaging/${page} ${LF_PACKAGE_BUILD}/${name} @ONLY)
  add_custom_command(OUTPUT ${LF_PACKAGE_BUILD}/${name}.gz
    COMMAND gzip -9n -c ${LF_PACKAGE_BUILD}/${name} > ${LF_PACKAGE_BUILD}/${name}.gz
    DEPENDS ${LF_PACKAGE_BUILD}/${name} VERBATIM)
  list(APPEND LF_GZIPPED ${LF_PACKAGE_BUILD}/${name}.gz)
endforeach()

# The desktop icon, scaled from the logo, at the sizes of the hicolor theme's menus, panels and
# launchers, and drawn as shapes for any other size.
set(LF_ICON_SIZES 16 24 32 48 64 128 256)
set(LF_ICONS)
foreach(size ${LF_ICON_SIZES})
  set(icon ${LF_PACKAGE_BUILD}/icons/${size}x${size}/lumenfair.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${LF_PACKAGE_BUILD}/icons/${size}x${size}
    COMMAND lumenfair-media --icon ${size} ${icon} ${CMAKE_SOURCE_DIR}/assets
    DEPENDS lumenfair-media ${CMAKE_SOURCE_DIR}/assets/textures/lumenfair.jpg VERBATIM)
  list(APPEND LF_ICONS ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(install-extras ALL DEPENDS ${LF_GZIPPED} ${LF_ICONS})

install(TARGETS lumenfair lumenfair-capture lumenfair-jpeg lumenfair-3ds
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/music ${CMAKE_SOURCE_DIR}/assets/textures
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lumenfair)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lumenfair.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${LF_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${LF_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(page ${LF_MAN_PAGES})
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page})
  install(FILES ${LF_PACKAGE_BUILD}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${LF_PACKAGE_BUILD}/changelog.gz
  ${CMAKE_SOURCE_DIR}/packaging/lumenfair.nfo ${CMAKE_SOURCE_DIR}/packaging/file_id.diz
  DESTINATION ${LF_DOC_DIR})

# Packages
set(CPACK_PACKAGE_NAME lumenfair)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Lumenfair developers")
set(CPACK_PACKAGE_CONTACT "Lumenfair developers <lumenfair@lumenfair.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "invitation intro to the Lumenfair 2005 demo party")
set(CPACK_PACKAGE_DESCRIPTION
  "A real-time audiovisual show of about two minutes, drawn with OpenGL and\n"
  "timed by its music: a flight along glowing paths through green fog, with\n"
  "light streaks, tumbling flakes and the lines of the invitation typed in\n"
  "pairs.\n"
  "\n"
  "Also contains lumenfair-capture, which renders the show frame-exactly into\n"
  "PNG pictures and an MP4 video, and two tools that run the engine's JPEG\n"
  "decoder and 3DS importer on a file.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_FILE_NAME lumenfair-${PROJECT_VERSION}-linux-x86_64)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # lumenfair_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION video)  # "games" would mean /usr/games
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # the libraries' packages, found by dpkg-shlibdeps
# SDL opens libGL.so.1 only when it makes the window, out of dpkg-shlibdeps' sight.
set(CPACK_DEBIAN_PACKAGE_DEPENDS libgl1)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ffmpeg)  # lumenfair-capture --video
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/cpack_generators.cmake)
include(CPack)
