# The cross build for Windows takes Qt from the cache that
# scripts/qt-windows.sh fills (a static MinGW-w64 Qt, one per machine); the
# host tools moc, rcc and uic are the native ones of Debian's qt6-base-dev.
# With BUILD_GUI=AUTO (the windows-cross preset) the window programs and
# their tests are built when that Qt is there, and left out otherwise.
if(NOT (WIN32 AND CMAKE_CROSSCOMPILING))
  return()
endif()

set(WINDOWS_QT_PREFIX "" CACHE PATH "Static Qt for Windows (empty: the folder scripts/qt-windows.sh builds)")
set(windows_qt ${WINDOWS_QT_PREFIX})
if(NOT windows_qt)
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/qt-windows.sh --prefix
    OUTPUT_VARIABLE windows_qt OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0)
    set(windows_qt "")
  endif()
endif()

set(have_windows_qt FALSE)
if(windows_qt AND EXISTS ${windows_qt}/lib/cmake/Qt6/Qt6Config.cmake)
  set(have_windows_qt TRUE)
endif()

if(BUILD_GUI STREQUAL "AUTO")
  # A plain variable: it hides the cache entry, so AUTO is decided anew at
  # every configuration (the cache may have been filled since).
  set(BUILD_GUI ${have_windows_qt})
  if(have_windows_qt)
    message(STATUS "Qt for Windows: ${windows_qt}; the window programs are built")
  else()
    message(STATUS "Qt for Windows not found (scripts/qt-windows.sh builds it); the window programs are left out")
  endif()
endif()

if(BUILD_GUI AND have_windows_qt)
  list(APPEND CMAKE_PREFIX_PATH ${windows_qt})
  # The toolchain looks for packages only below its root folders.
  list(APPEND CMAKE_FIND_ROOT_PATH ${windows_qt})
  set(QT_HOST_PATH /usr CACHE PATH "Host Qt whose tools (moc, rcc, uic) the cross build runs")
  # Debian keeps the host Qt's CMake files in the multiarch folder.
  file(GLOB host_info LIST_DIRECTORIES true ${QT_HOST_PATH}/lib/*/cmake/Qt6HostInfo)
  if(host_info)
    list(GET host_info 0 host_info)
    get_filename_component(host_cmake_dir ${host_info} DIRECTORY)
    set(QT_HOST_PATH_CMAKE_DIR ${host_cmake_dir} CACHE PATH "CMake files of the host Qt")
  endif()
endif()

# For scripts/windows-pass.sh: whether this build has the window programs.
if(BUILD_GUI)
  set(BUILD_GUI_EFFECTIVE TRUE CACHE INTERNAL "")
else()
  set(BUILD_GUI_EFFECTIVE FALSE CACHE INTERNAL "")
endif()
