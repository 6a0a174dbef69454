# Running what this build made: in a cross build (arm64 on x86-64) through the toolchain's emulator.
set(TZO_EMULATOR "")
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  set(TZO_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()
# Test programs run through it too.
set(TZO_TEST_EMULATOR ${TZO_EMULATOR})

# tzo_program_path(VAR TARGET): the path that runs TARGET's program from a command or a script. In a
# cross build that is a wrapper script that runs it through the emulator, so tests that start
# programs, and the man page generator, need no change.
function(tzo_program_path var target)
  if(TZO_EMULATOR)
    set(wrapper ${CMAKE_BINARY_DIR}/emulated/${target})
    get_property(done GLOBAL PROPERTY TZO_EMULATED_${target})
    if(NOT done)
      set_property(GLOBAL PROPERTY TZO_EMULATED_${target} TRUE)
      list(JOIN TZO_EMULATOR " " emulator)
      file(GENERATE OUTPUT ${wrapper} CONTENT "#!/bin/sh\nexec ${emulator} $<TARGET_FILE:${target}> \"$@\"\n"
           FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
    set(${var} ${wrapper} PARENT_SCOPE)
  else()
    set(${var} $<TARGET_FILE:${target}> PARENT_SCOPE)
  endif()
endfunction()
