# The man pages, made at build time by scdoc from packaging/man/PROGRAM.1.scd, for the programs this
# build has, and installed under share/man/man1 (and so into the packages). The daemons' pages never
# name vrsim(1): neither the device package nor tzo ships it (tzo-vrsim does). The page's date is the
# commit's (SOURCE_DATE_EPOCH, else the last commit's time), so rebuilding a commit gives the same
# page; tests/install/man_help_test.py keeps the pages and the programs' --help in step.
find_program(TZO_SCDOC scdoc)
find_program(TZO_GZIP gzip REQUIRED)
if(NOT TZO_SCDOC)
  message(FATAL_ERROR "the man pages need scdoc: install it (scripts/deps.sh does)")
endif()

set(TZO_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(tzo_man_pages "")
foreach(program vitrd gizmod vrsim)
  if(TARGET ${program})
    set(source ${CMAKE_SOURCE_DIR}/packaging/man/${program}.1.scd)
    configure_file(${source} ${TZO_MAN_DIR}/${program}.1.scd COPYONLY)
    add_custom_command(
      OUTPUT ${TZO_MAN_DIR}/${program}.1.gz
      COMMAND sh ${CMAKE_SOURCE_DIR}/packaging/man/scdoc.sh ${CMAKE_SOURCE_DIR} ${TZO_SCDOC}
              ${TZO_MAN_DIR}/${program}.1.scd ${TZO_MAN_DIR}/${program}.1.gz
      DEPENDS ${TZO_MAN_DIR}/${program}.1.scd ${CMAKE_SOURCE_DIR}/packaging/man/scdoc.sh
      COMMENT "Writing the man page of ${program}"
      VERBATIM)
    list(APPEND tzo_man_pages ${TZO_MAN_DIR}/${program}.1.gz)
  endif()
endforeach()
if(tzo_man_pages)
  add_custom_target(tzo_man_pages ALL DEPENDS ${tzo_man_pages})
  foreach(page ${tzo_man_pages})
    set(component tzo)
    if(page MATCHES "/vrsim\\.1\\.gz$")
      set(component vrsim)
    endif()
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  endforeach()
endif()
