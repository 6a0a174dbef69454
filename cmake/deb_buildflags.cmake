# Debian's build flags with every hardening feature (dpkg-buildflags: the stack protector, fortified
# calls, relro and now, the build path mapped out of the binaries), added to an optimised build as
# Debian's own packages are built, for the target's architecture in a cross build. Off in sanitized, fuzzing
# and unoptimised builds, where fortified calls would only warn; -DTZO_DEB_BUILDFLAGS=OFF turns them
# off everywhere.
find_program(TZO_DPKG_BUILDFLAGS dpkg-buildflags)
set(tzo_deb_flags_default OFF)
if(TZO_DPKG_BUILDFLAGS AND NOT (TZO_SANITIZE OR TZO_TSAN OR TZO_FUZZ) AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$")
  set(tzo_deb_flags_default ON)
endif()
option(TZO_DEB_BUILDFLAGS "Build with dpkg-buildflags' flags" ${tzo_deb_flags_default})
if(TZO_DEB_BUILDFLAGS)
  set(tzo_deb_env "")
  if(CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE STREQUAL "aarch64-linux-gnu")
    set(tzo_deb_env DEB_HOST_ARCH=arm64)
  endif()
  foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
    # From the source directory: its path is the one the flags map to ".".
    execute_process(COMMAND env ${tzo_deb_env} DEB_BUILD_MAINT_OPTIONS=hardening=+all ${TZO_DPKG_BUILDFLAGS} --get ${kind}
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(tzo_deb_${kind} UNIX_COMMAND "${flags}")
  endforeach()
  # -g and -O2 come from the build type already.
  list(REMOVE_ITEM tzo_deb_CFLAGS -g -O2)
  list(REMOVE_ITEM tzo_deb_CXXFLAGS -g -O2)
  set(TZO_DEB_COMPILE_OPTIONS ${tzo_deb_CPPFLAGS})
  foreach(language C CXX)
    foreach(flag ${tzo_deb_${language}FLAGS})
      list(APPEND TZO_DEB_COMPILE_OPTIONS "$<$<COMPILE_LANGUAGE:${language}>:${flag}>")
    endforeach()
  endforeach()
  add_compile_options(${TZO_DEB_COMPILE_OPTIONS})
  add_link_options(${tzo_deb_LDFLAGS})
endif()

# The tests are never packaged: the directories added after this compile them without the flags
# (fortified calls make every ignored result an error there).
function(tzo_deb_buildflags_end)
  if(NOT TZO_DEB_COMPILE_OPTIONS)
    return()
  endif()
  get_property(options DIRECTORY PROPERTY COMPILE_OPTIONS)
  list(REMOVE_ITEM options ${TZO_DEB_COMPILE_OPTIONS})
  set_property(DIRECTORY PROPERTY COMPILE_OPTIONS ${options})
endfunction()

# The build tree's run paths relative to the binaries ($ORIGIN): installing rewrites a run path in
# place, so an absolute one would leave the build directory's length in the packaged binaries.
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
