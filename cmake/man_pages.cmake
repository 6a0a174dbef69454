# The man pages, made at build time: vitrd's and vrsim's by help2man from their --help (the help text
# is their one source), gizmod's, whose command line has no help option, by scdoc from
# packaging/man/gizmod.1.scd. Installed under share/man/man1 and so into the package.
find_program(TZO_HELP2MAN help2man)
find_program(TZO_SCDOC scdoc)
find_program(TZO_GZIP gzip REQUIRED)
if(NOT TZO_HELP2MAN OR NOT TZO_SCDOC)
  message(FATAL_ERROR "the man pages need help2man and scdoc: install them (scripts/deps.sh does)")
endif()
if(CMAKE_CROSSCOMPILING AND NOT TZO_EMULATOR)
  message(FATAL_ERROR "the man pages run the built programs' --help: a cross build needs its emulator (qemu-user-static)")
endif()

set(TZO_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(tzo_man_pages "")
set(TZO_MAN_NAME_vitrd "glass daemon: refracting glass behind the Steam client's floating panels")
set(TZO_MAN_NAME_vrsim "simulated SteamVR runtime and its control command, for machines without a headset")
foreach(program vitrd vrsim)
  if(TARGET ${program})
    tzo_program_path(path ${program})
    add_custom_command(
      OUTPUT ${TZO_MAN_DIR}/${program}.1.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${TZO_MAN_DIR}
      COMMAND ${TZO_HELP2MAN} --no-info --section 1 --version-string ${PROJECT_VERSION}
              --name ${TZO_MAN_NAME_${program}} --output ${TZO_MAN_DIR}/${program}.1 ${path}
      COMMAND ${TZO_GZIP} -9nf ${TZO_MAN_DIR}/${program}.1
      DEPENDS ${program}
      COMMENT "Writing the man page of ${program}"
      VERBATIM)
    list(APPEND tzo_man_pages ${TZO_MAN_DIR}/${program}.1.gz)
  endif()
endforeach()
if(TARGET gizmod)
  add_custom_command(
    OUTPUT ${TZO_MAN_DIR}/gizmod.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TZO_MAN_DIR}
    COMMAND sh -c "'${TZO_SCDOC}' <'${CMAKE_SOURCE_DIR}/packaging/man/gizmod.1.scd' | '${TZO_GZIP}' -9n >'${TZO_MAN_DIR}/gizmod.1.gz'"
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/man/gizmod.1.scd
    COMMENT "Writing the man page of gizmod"
    VERBATIM)
  list(APPEND tzo_man_pages ${TZO_MAN_DIR}/gizmod.1.gz)
endif()
if(tzo_man_pages)
  add_custom_target(tzo_man_pages ALL DEPENDS ${tzo_man_pages})
  install(FILES ${tzo_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
