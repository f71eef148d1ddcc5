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

include(GoogleTest)

# Every GoogleTest case is a CTest test of its own (Suite.Case), unless this
# is OFF: then each test executable is one CTest test that runs all its
# cases in one process.
option(PROJECT_TEST_CASES "Register each GoogleTest case as a CTest test of its own" ON)

# A value for a generated CTest script, as one bracket argument.
function(project_ctest_quote out value)
  set(${out} "[==[${value}]==]" PARENT_SCOPE)
endfunction()

# Case names with * as wildcard ("ExplodeParallel.*") as one regular
# expression matching a whole name; empty when there are none.
function(project_case_regex out)
  set(parts "")
  foreach(pattern IN LISTS ARGN)
    string(REPLACE "." "\\." pattern "${pattern}")
    string(REPLACE "*" ".*" pattern "${pattern}")
    list(APPEND parts "${pattern}")
  endforeach()
  set(regex "")
  if(parts)
    list(JOIN parts "|" joined)
    set(regex "^(${joined})$")
  endif()
  set(${out} "${regex}" PARENT_SCOPE)
endfunction()

# project_test(NAME SOURCES src... LIBS lib... [QT] [LINUX_ONLY]
#              [LABELS label...] [SLOW case...] [THREADS case...])
# One GoogleTest executable. Each of its cases becomes a CTest test named
# Suite.Case, found by listing the executable when CTest starts (so building
# runs nothing, and a case added to a source needs no new configure run).
# Case names must be unique across the whole suite. QT tests run on the
# offscreen platform and are only defined with BUILD_GUI. In a cross build
# the cases are listed and run through CMAKE_CROSSCOMPILING_EMULATOR (Wine
# for the Windows pass).
#
# Labels, for `ctest -L` and `ctest -LE`:
#   core, window or fault  the kind of suite: window for QT suites, core for
#                          the others, unless LABELS names one of the three
#   windows-pass           the suite is also built and run in the Windows
#                          pass: every suite but the fault ones (their
#                          faults are injected through strace) and those
#                          marked LINUX_ONLY
#   slow                   the cases SLOW names (every case with LABELS slow)
#   threads                the cases THREADS names: code that runs on several
#                          threads, run again under ThreadSanitizer (scripts/tsan.sh)
# and whatever else LABELS lists. SLOW and THREADS take case names, * standing
# for any characters ("ExplodeParallel.*"). With the cases registered one by
# one, a case that GoogleTest skips (GTEST_SKIP, e.g. without strace or root)
# counts as skipped in CTest, not as passed.
#
# The tests start the programs from BIN_DIR, the build's own program folder;
# with PROJECT_TEST_CASES, TEST_BIN_DIR in CTest's environment names another
# one (scripts/tsan.sh runs the studio's folder runs against the
# ThreadSanitizer pellwick so).
function(project_test name)
  cmake_parse_arguments(T "QT;LINUX_ONLY" "" "SOURCES;LIBS;LABELS;SLOW;THREADS" ${ARGN})
  if(T_QT AND NOT BUILD_GUI)
    message(FATAL_ERROR "${name} needs Qt; define it only when BUILD_GUI is ON")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  project_warnings(${name})
  project_bin_dir(bin)
  set(env "")
  if(T_QT)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
    project_qt_offscreen(${name})
  endif()
  if(T_THREADS)
    set_property(GLOBAL APPEND PROPERTY PROJECT_THREADED_TESTS ${name})
  endif()

  set(labels ${T_LABELS})
  if(NOT ("core" IN_LIST labels OR "window" IN_LIST labels OR "fault" IN_LIST labels))
    if(T_QT)
      list(PREPEND labels window)
    else()
      list(PREPEND labels core)
    endif()
  endif()
  if(CMAKE_CROSSCOMPILING AND WIN32)
    list(APPEND labels windows-pass)
  elseif(NOT T_LINUX_ONLY AND NOT "fault" IN_LIST labels)
    list(APPEND labels windows-pass)
  endif()
  list(REMOVE_DUPLICATES labels)

  if(NOT PROJECT_TEST_CASES)
    add_test(NAME ${name} COMMAND ${name})
    list(PREPEND env "BIN_DIR=${bin}")
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" LABELS "${labels}"
                                            TIMEOUT 900)
    return()
  endif()

  # The cases are listed before the tests run (PRE_TEST); a script of our
  # own, included after that list, then gives each case its environment,
  # labels and time limit (list values do not pass through
  # gtest_discover_tests' PROPERTIES).
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       TEST_LIST ${name}_CASES)
  project_case_regex(slow ${T_SLOW})
  project_case_regex(threads ${T_THREADS})
  foreach(v bin env labels slow threads)
    project_ctest_quote(q_${v} "${${v}}")
  endforeach()
  string(CONCAT content
    "# Made by project_test (cmake/ProjectHelpers.cmake): the properties of the cases of ${name}.\n"
    "set(bin ${q_bin})\n"
    "if(DEFINED ENV{TEST_BIN_DIR})\n"
    "  set(bin \"\$ENV{TEST_BIN_DIR}\")\n"
    "endif()\n"
    "set(env \"BIN_DIR=\${bin}\")\n")
  if(env)
    string(APPEND content "list(APPEND env ${q_env})\n")
  endif()
  string(APPEND content
    "foreach(case IN LISTS ${name}_CASES)\n"
    "  set(labels ${q_labels})\n")
  foreach(label slow threads)
    if(${label})
      string(APPEND content
        "  if(case MATCHES ${q_${label}})\n"
        "    list(APPEND labels ${label})\n"
        "  endif()\n")
    endif()
  endforeach()
  string(APPEND content
    "  set_tests_properties(\"\${case}\" PROPERTIES ENVIRONMENT \"\${env}\" LABELS \"\${labels}\" TIMEOUT 900\n"
    "                      SKIP_REGULAR_EXPRESSION \"\\\\[  SKIPPED \\\\]\")\n"
    "endforeach()\n")
  # A pattern that names no case is a mistake (a case renamed), except in
  # the cross build, which leaves some cases out.
  if(NOT CMAKE_CROSSCOMPILING)
    foreach(pattern IN LISTS T_SLOW T_THREADS)
      project_case_regex(one ${pattern})
      project_ctest_quote(q_one "${one}")
      string(APPEND content
        "set(matched \${${name}_CASES})\n"
        "list(FILTER matched INCLUDE REGEX ${q_one})\n"
        "if(${name}_CASES AND NOT matched)\n"
        "  message(FATAL_ERROR \"${name}: no case matches ${pattern}\")\n"
        "endif()\n")
    endforeach()
  endif()

  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    foreach(config IN LISTS CMAKE_CONFIGURATION_TYPES)
      file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties-${config}.cmake
        CONTENT "${content}" CONDITION $<CONFIG:${config}>)
    endforeach()
    file(WRITE ${script}
      "include(\"${CMAKE_CURRENT_BINARY_DIR}/${name}_properties-\${CTEST_CONFIGURATION_TYPE}.cmake\")\n")
  else()
    file(GENERATE OUTPUT ${script} CONTENT "${content}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# The target threaded_tests builds every test executable with THREADS cases
# (and, through their dependencies, the programs they start): all that the
# ThreadSanitizer run needs.
function(project_threaded_tests_target)
  get_property(tests GLOBAL PROPERTY PROJECT_THREADED_TESTS)
  add_custom_target(threaded_tests)
  if(tests)
    add_dependencies(threaded_tests ${tests})
  endif()
endfunction()
if(BUILD_TESTS)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL project_threaded_tests_target)
endif()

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
      # One test for the whole corpus: the replay runs every input in turn.
      add_test(NAME ${replay} COMMAND ${replay} ${F_CORPUS})
      set_tests_properties(${replay} PROPERTIES TIMEOUT 900 LABELS fuzz)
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
