# The distribution's hardening flags (Debian: dpkg-buildflags with every
# hardening feature) for the native Linux build, which the .deb is made from:
# stack protector, fortified C library calls, format checks, read-only
# relocations bound at start-up. The optimisation level and the debug
# information stay the build type's.
option(PACKAGE_HARDENING "Build with the distribution's hardening flags (dpkg-buildflags)" ON)

if(PACKAGE_HARDENING AND UNIX AND NOT APPLE AND NOT CMAKE_CROSSCOMPILING AND NOT SANITIZE
   AND NOT SANITIZE_THREAD
   AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  find_program(DPKG_BUILDFLAGS dpkg-buildflags)
  if(DPKG_BUILDFLAGS)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${DPKG_BUILDFLAGS} --get ${kind}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
      endif()
      separate_arguments(flags UNIX_COMMAND "${flags}")
      list(FILTER flags EXCLUDE REGEX "^(-g|-O[0-9sgz]?|-ffile-prefix-map=.*)$")
      set(hardening_${kind} ${flags})
    endforeach()
    add_compile_options(${hardening_CPPFLAGS} ${hardening_CXXFLAGS})
    add_link_options(${hardening_LDFLAGS})
    message(STATUS "Hardening flags: ${hardening_CPPFLAGS} ${hardening_CXXFLAGS} ${hardening_LDFLAGS}")
  endif()
endif()
