# The man pages, made at build time by scdoc from packaging/man/PROGRAM.1.scd, for the programs this
# build has, and installed under share/man/man1 (and so into the packages). A page names vrsim(1)
# only where vrsim is built beside it: the device package has no vrsim. The page's date is the
# commit's (SOURCE_DATE_EPOCH, else the last commit's time), so rebuilding a commit gives the same
# page; tests/install/man_help_test.py keeps the pages and the programs' --help in step.
find_program(TZO_SCDOC scdoc)
find_program(TZO_GZIP gzip REQUIRED)
if(NOT TZO_SCDOC)
  message(FATAL_ERROR "the man pages need scdoc: install it (scripts/deps.sh does)")
endif()

set(TZO_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(TZO_MAN_SEE_ALSO_VRSIM "")
if(TARGET vrsim)
  set(TZO_MAN_SEE_ALSO_VRSIM ", *vrsim*(1)")
endif()
set(tzo_man_pages "")
foreach(program vitrd gizmod vrsim)
  if(TARGET ${program})
    set(source ${CMAKE_SOURCE_DIR}/packaging/man/${program}.1.scd)
    configure_file(${source} ${TZO_MAN_DIR}/${program}.1.scd @ONLY)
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
  install(FILES ${tzo_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
