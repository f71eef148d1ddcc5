# Shared build helpers: warnings, test executables, fuzz targets.

function(project_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /permissive-)
    if(WARNINGS_AS_ERRORS)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(WARNINGS_AS_ERRORS)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()

# GoogleTest: an installed package when there is one (the native build),
# else built from the sources of Debian's `googletest` package (the MinGW-w64
# cross build, which cannot use the host's libraries).
macro(project_find_gtest)
  find_package(GTest QUIET)
  if(NOT GTest_FOUND)
    set(GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources to build when no installed GoogleTest is found")
    if(NOT EXISTS ${GTEST_SOURCE_DIR}/CMakeLists.txt)
      message(FATAL_ERROR "GoogleTest not found: install it, or its sources in ${GTEST_SOURCE_DIR} (Debian: googletest)")
    endif()
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    if(NOT TARGET GTest::gtest)
      add_library(GTest::gtest ALIAS gtest)
      add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
  endif()
endmacro()

# The folder the programs land in, for tests that start them ($BIN_DIR). A
# multi-config generator adds the configuration to it, so it is taken from a
# program target rather than written out.
function(project_bin_dir out)
  if(TARGET pellwick)
    set(${out} "$<TARGET_FILE_DIR:pellwick>" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}" PARENT_SCOPE)
  endif()
endfunction()

# A static Qt links its plugins into each program: the Windows platform by
# default, and with this also the offscreen one, for headless runs and tests.
function(project_qt_offscreen target)
  if(WIN32 AND TARGET Qt6::QOffscreenIntegrationPlugin)
    qt_import_plugins(${target} INCLUDE Qt6::QOffscreenIntegrationPlugin)
  endif()
endfunction()

# project_test(NAME SOURCES src... LIBS lib... [QT])
# One GoogleTest executable registered as one CTest test. QT tests run on the
# offscreen platform and are only defined with BUILD_GUI. In a cross build the
# test runs through CMAKE_CROSSCOMPILING_EMULATOR (Wine for the Windows pass).
function(project_test name)
  cmake_parse_arguments(T "QT" "" "SOURCES;LIBS" ${ARGN})
  if(T_QT AND NOT BUILD_GUI)
    message(FATAL_ERROR "${name} needs Qt; define it only when BUILD_GUI is ON")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  project_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  project_bin_dir(bin)
  set(env "BIN_DIR=${bin}")
  if(T_QT)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
    project_qt_offscreen(${name})
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 900)
endfunction()

# project_fuzz(NAME ENTRY file.cpp SOURCES src... INCLUDES dir... CORPUS dir)
# Builds a corpus replay with ASan + UBSan (registered with CTest), and with
# BUILD_LIBFUZZER under clang also a real libFuzzer binary. The code under
# test is compiled into the target itself so that it carries the sanitizers.
function(project_fuzz name)
  cmake_parse_arguments(F "" "ENTRY;CORPUS" "SOURCES;INCLUDES;LIBS" ${ARGN})
  if(BUILD_FUZZ_REPLAY AND NOT MSVC)
    set(replay ${name}_replay)
    add_executable(${replay} ${F_ENTRY} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_include_directories(${replay} PRIVATE ${F_INCLUDES})
    target_link_libraries(${replay} PRIVATE ${F_LIBS})
    # The sanitizers check every access themselves; the fortified C library
    # calls of a hardened build would hide some from them.
    target_compile_options(${replay} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -O1 -g -U_FORTIFY_SOURCE)
    target_link_options(${replay} PRIVATE -fsanitize=address,undefined)
    set_target_properties(${replay} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    project_warnings(${replay})
    if(BUILD_TESTS)
      add_test(NAME ${replay} COMMAND ${replay} ${F_CORPUS})
      set_tests_properties(${replay} PROPERTIES TIMEOUT 900)
    endif()
  endif()
  if(BUILD_LIBFUZZER AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${name} ${F_ENTRY} ${F_SOURCES})
    target_include_directories(${name} PRIVATE ${F_INCLUDES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -g -U_FORTIFY_SOURCE)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    set_property(GLOBAL APPEND PROPERTY PROJECT_FUZZ_TARGETS "${name}\t${F_CORPUS}")
  endif()
endfunction()

# With BUILD_LIBFUZZER, configuring writes fuzz/targets.txt into the build
# folder: one line per libFuzzer target, its name and its checked-in corpus
# separated by a tab. scripts/fuzz reads it to find every target.
function(project_write_fuzz_targets)
  get_property(targets GLOBAL PROPERTY PROJECT_FUZZ_TARGETS)
  set(text "")
  foreach(line IN LISTS targets)
    string(APPEND text "${line}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz/targets.txt "${text}")
endfunction()
if(BUILD_LIBFUZZER)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL project_write_fuzz_targets)
endif()
