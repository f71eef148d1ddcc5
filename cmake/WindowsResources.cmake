# The resources every Windows program carries: its icon, a version resource
# and an application manifest (runs as the invoking user, long paths, UTF-8
# as the ANSI code page; for window programs also per-monitor DPI awareness
# and the common controls of version 6, and the offscreen platform of a
# static Qt for headless runs).
#
#   project_windows_resources(TARGET ICON name DESCRIPTION text [WINDOW])
#
# ICON names packaging/windows/<name>.ico. Nothing happens outside Windows.
function(project_windows_resources target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(RES "WINDOW" "ICON;DESCRIPTION" "" ${ARGN})
  get_target_property(RES_NAME ${target} OUTPUT_NAME)
  if(NOT RES_NAME)
    set(RES_NAME ${target})
  endif()
  set(RES_VERSION ${PROJECT_VERSION})
  # Four numbers for the version fields: 0.1 -> 0,1,0,0 and 0.1.0.0.
  set(parts ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH} ${PROJECT_VERSION_TWEAK})
  list(TRANSFORM parts REPLACE "^$" "0")
  list(JOIN parts "," RES_VERSION_COMMAS)
  list(JOIN parts "." RES_VERSION4)
  string(TIMESTAMP RES_YEAR "%Y" UTC)
  set(RES_ICON ${PROJECT_SOURCE_DIR}/packaging/windows/${RES_ICON}.ico)
  if(NOT EXISTS ${RES_ICON})
    message(FATAL_ERROR "project_windows_resources: ${RES_ICON} does not exist")
  endif()
  set(RES_WINDOW_SETTINGS "")
  set(RES_DEPENDENCIES "")
  if(RES_WINDOW)
    project_qt_offscreen(${target})
    string(CONCAT RES_WINDOW_SETTINGS
      "      <!-- Sharp on every monitor, each with its own scale. -->\n"
      "      <dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>\n"
      "      <dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2</dpiAwareness>\n")
    string(CONCAT RES_DEPENDENCIES
      "  <!-- The current look of the system's own controls and dialogs. -->\n"
      "  <dependency>\n"
      "    <dependentAssembly>\n"
      "      <assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"\n"
      "                        processorArchitecture=\"*\" publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/>\n"
      "    </dependentAssembly>\n"
      "  </dependency>\n")
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources)
  set(RES_MANIFEST ${dir}/${RES_NAME}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest.in ${RES_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${dir}/${RES_NAME}.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/${RES_NAME}.rc)
  set_source_files_properties(${dir}/${RES_NAME}.rc PROPERTIES OBJECT_DEPENDS "${RES_ICON};${RES_MANIFEST}")
  if(MSVC)
    # The MSVC linker writes a manifest of its own and merges a listed one into it.
    target_sources(${target} PRIVATE ${RES_MANIFEST})
    set_source_files_properties(${dir}/${RES_NAME}.rc PROPERTIES COMPILE_DEFINITIONS PROJECT_MANIFEST_LINKED)
  endif()
endfunction()
