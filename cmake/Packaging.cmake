# Installation and packages.
#
#   cmake --install BUILD --prefix DIR   the programs (and on Linux their
#                                        desktop entries, icons, manual pages,
#                                        copyright, changelog, sample maps)
#   cpack -G DEB    (native build)       a Linux .deb of the five programs
#   cpack -G ZIP    (windows-cross)      a Windows zip: the programs, README.txt,
#                                        LICENSE.txt
#   cpack -G NSIS   (windows-cross)      the Windows installer (packaging/windows/installer.nsi)
#
# Every program target of this list that exists is installed.
include(GNUInstallDirs)

set(PACKAGE_CONTACT "Dunmarrow modding toolkit developers <toolkit@dunmarrow-toolkit.example>"
  CACHE STRING "Maintainer of the packages, \"Name <address>\"")

if(WIN32)
  # The programs side by side at the top, the way players unpack them.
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

# A text file for Windows readers: CR LF line ends, .txt name.
function(project_windows_text source destination)
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${destination} "${text}")
endfunction()

if(WIN32)
  set(windows_files ${CMAKE_BINARY_DIR}/package-files)
  project_windows_text(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${windows_files}/README.txt)
  project_windows_text(${PROJECT_SOURCE_DIR}/LICENSE ${windows_files}/LICENSE.txt)
  set(windows_docs ${windows_files}/README.txt ${windows_files}/LICENSE.txt)
  if(TARGET seedwright OR TARGET quillmere)
    # The window programs carry Qt and its bundled libraries inside.
    project_windows_text(${PROJECT_SOURCE_DIR}/packaging/windows/THIRD-PARTY.txt ${windows_files}/THIRD-PARTY.txt)
    list(APPEND windows_docs ${windows_files}/THIRD-PARTY.txt)
  endif()
  install(FILES ${windows_docs} DESTINATION .)

  # The installer: the installed tree, staged, listed and packed by makensis.
  find_program(MAKENSIS makensis)
  if(MAKENSIS)
    set(stage ${CMAKE_BINARY_DIR}/installer/stage)
    set(files_nsh ${CMAKE_BINARY_DIR}/installer/files.nsh)
    set(setup ${CMAKE_BINARY_DIR}/packages/dunmarrow-toolkit-${PROJECT_VERSION}-windows-x64-setup.exe)
    add_custom_target(windows_installer
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
      COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${stage} --strip
      COMMAND ${CMAKE_COMMAND} -DSTAGE=${stage} -DOUTPUT=${files_nsh} -P ${PROJECT_SOURCE_DIR}/cmake/NsisFiles.cmake
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packages
      COMMAND ${MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DSTAGE=${stage} -DFILES=${files_nsh}
              -DICON=${PROJECT_SOURCE_DIR}/packaging/windows/seedwright.ico -DOUTFILE=${setup}
              ${PROJECT_SOURCE_DIR}/packaging/windows/installer.nsi
      DEPENDS ${installed_programs}
      COMMENT "Making the Windows installer ${setup}"
      VERBATIM)
  endif()
endif()

if(UNIX AND NOT APPLE AND NOT CMAKE_CROSSCOMPILING)
  set(linux_files ${PROJECT_SOURCE_DIR}/packaging/linux)
  set(package_files ${CMAKE_BINARY_DIR}/package-files)
  set(docdir ${CMAKE_INSTALL_DATADIR}/doc/dunmarrow-toolkit)

  if(BUILD_GUI)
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

  # The copyright file in the machine-readable form, with the licence's text.
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE licence_lines)
  set(copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
  string(APPEND copyright "Upstream-Name: dunmarrow-toolkit\n")
  string(APPEND copyright "Upstream-Contact: ${PACKAGE_CONTACT}\n\n")
  string(APPEND copyright "Files: *\n")
  string(APPEND copyright "Copyright: 2026 the Dunmarrow modding toolkit developers\n")
  string(APPEND copyright "License: Expat\n")
  # The licence's text follows its title line, each line indented, empty
  # lines as " .".
  list(POP_FRONT licence_lines)
  set(at_start TRUE)
  foreach(line IN LISTS licence_lines)
    if(at_start AND (line STREQUAL "" OR line MATCHES "^Copyright"))
      continue()
    endif()
    set(at_start FALSE)
    if(line STREQUAL "")
      string(APPEND copyright " .\n")
    else()
      string(APPEND copyright " ${line}\n")
    endif()
  endforeach()
  file(WRITE ${package_files}/copyright "${copyright}")

  # The changelog: its newest entry must name the version being built.
  file(STRINGS ${linux_files}/changelog changelog_first LIMIT_COUNT 1)
  if(NOT changelog_first MATCHES "^dunmarrow-toolkit \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/linux/changelog: the newest entry is not for version ${PROJECT_VERSION}")
  endif()
  configure_file(${linux_files}/changelog ${package_files}/changelog COPYONLY)
  execute_process(COMMAND gzip -9nf ${package_files}/changelog RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed for the changelog")
  endif()
  install(FILES ${package_files}/copyright ${package_files}/changelog.gz DESTINATION ${docdir})

  # A manual page per program, from what its --help prints.
  set(man_summary_pellwick "unpack the PK01 files of Dunmarrow")
  set(man_summary_seedwright_cli "find and replace player names in Dunmarrow map files")
  set(man_summary_quillmere-cli "convert Dunmarrow textures from the command line")
  set(man_summary_quillmere "the studio for Dunmarrow textures and unit AI scripts")
  set(man_summary_seedwright "the map tool for Dunmarrow multiplayer maps")
  set(man_pages)
  foreach(program ${installed_programs})
    if(NOT DEFINED man_summary_${program})
      continue()
    endif()
    get_target_property(name ${program} OUTPUT_NAME)
    if(NOT name)
      set(name ${program})
    endif()
    set(see_also)
    foreach(other ${installed_programs})
      if(NOT other STREQUAL program)
        get_target_property(other_name ${other} OUTPUT_NAME)
        if(NOT other_name)
          set(other_name ${other})
        endif()
        list(APPEND see_also ${other_name})
      endif()
    endforeach()
    list(JOIN see_also "\\;" see_also)
    set(page ${package_files}/man/${name}.1.gz)
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
              ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${name}
              "-DSUMMARY=${man_summary_${program}}" -DVERSION=${PROJECT_VERSION}
              "-DSEE_ALSO=${see_also}" -DOUTPUT=${page}
              -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
      DEPENDS ${program} ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
      COMMENT "Writing the manual page of ${name}")
    list(APPEND man_pages ${page})
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  # No sample maps: they are stand-ins the game cannot open, so the package
  # never puts them where a game would use them. The map tool makes its
  # demo's own ("Try the Demo", seedwright --demo).
endif()

set(CPACK_PACKAGE_NAME dunmarrow-toolkit)
set(CPACK_PACKAGE_VENDOR "Dunmarrow modding toolkit")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Map tool, studio and PK01 decompressor for Dunmarrow players")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${PACKAGE_CONTACT}")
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
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "seedwright, the multiplayer map tool; quillmere, the studio for textures and\n unit AI scripts; pellwick, the console decompressor for PK01 files.")
endif()
include(CPack)
