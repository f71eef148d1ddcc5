# Lists the installed tree of the Windows build for the installer
# (packaging/windows/installer.nsi): a File line per file for the install
# section, a Delete line per file for the uninstall section, HAS_<PROGRAM>
# for each window program present and SIZE_KB for the apps list.
#   cmake -DSTAGE=<installed tree> -DOUTPUT=<files.nsh> -P NsisFiles.cmake
# The tree is flat: the programs and documents sit side by side.
foreach(var STAGE OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "NsisFiles.cmake: ${var} is not set")
  endif()
endforeach()

file(GLOB entries LIST_DIRECTORIES true RELATIVE "${STAGE}" "${STAGE}/*")
list(SORT entries)
set(install_lines "")
set(uninstall_lines "")
set(defines "")
set(bytes 0)
foreach(name IN LISTS entries)
  if(IS_DIRECTORY "${STAGE}/${name}")
    message(FATAL_ERROR "NsisFiles.cmake: ${STAGE}/${name} is a folder; the installer takes files only")
  endif()
  file(SIZE "${STAGE}/${name}" size)
  math(EXPR bytes "${bytes} + ${size}")
  string(APPEND install_lines "  File \"${STAGE}/${name}\"\n")
  string(APPEND uninstall_lines "  Delete \"$INSTDIR\\${name}\"\n")
  if(name MATCHES "^(seedwright|quillmere)\\.exe$")
    string(TOUPPER "${CMAKE_MATCH_1}" program)
    string(APPEND defines "!define HAS_${program}\n")
  endif()
endforeach()
if(install_lines STREQUAL "")
  message(FATAL_ERROR "NsisFiles.cmake: ${STAGE} holds no files")
endif()
math(EXPR kilobytes "(${bytes} + 1023) / 1024")

file(WRITE "${OUTPUT}"
  "; Written by cmake/NsisFiles.cmake from ${STAGE}.\n"
  "!ifndef SIZE_KB\n${defines}!define SIZE_KB ${kilobytes}\n!endif\n"
  "!ifdef INSTALL_FILES\n${install_lines}!endif\n"
  "!ifdef UNINSTALL_FILES\n${uninstall_lines}!endif\n")
