# Installation and packages.
#
#   cmake --install BUILD --prefix DIR   the programs (and on Linux their
#                                        desktop entries and icons)
#   cpack -G DEB    (native build)       a Linux .deb of the three programs
#   cpack -G ZIP    (windows-cross)      a Windows zip of the console programs
#
# Every program target of this list that exists is installed: the console
# fronts (seedwright-names, quillmere-cli) join both packages with their folder.
include(GNUInstallDirs)

if(WIN32)
  # The zip holds the programs at its top, the way players unpack them beside
  # each other.
  set(PROJECT_PROGRAM_DESTINATION .)
else()
  set(PROJECT_PROGRAM_DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(installed_programs)
foreach(program pellwick seedwright_cli quillmere-cli seedwright quillmere)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${PROJECT_PROGRAM_DESTINATION})
    list(APPEND installed_programs ${program})
  endif()
endforeach()

if(BUILD_GUI AND UNIX AND NOT APPLE)
  set(linux_files ${PROJECT_SOURCE_DIR}/packaging/linux)
  foreach(program seedwright quillmere)
    if(TARGET ${program})
      install(FILES ${linux_files}/${program}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    endif()
  endforeach()
  foreach(program ${installed_programs})
    if(EXISTS ${linux_files}/${program}.png)
      install(FILES ${linux_files}/${program}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)
    endif()
  endforeach()
endif()

set(CPACK_PACKAGE_NAME dunmarrow-toolkit)
set(CPACK_PACKAGE_VENDOR "Dunmarrow modding toolkit")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Map tool, studio and PK01 decompressor for Dunmarrow players")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Dunmarrow modding toolkit developers <toolkit@localhost>")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "seedwright, the multiplayer map tool; quillmere, the studio for textures and\n unit AI scripts; pellwick, the console decompressor for PK01 files.")
endif()
include(CPack)
