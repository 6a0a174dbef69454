# What `cmake --install` puts where, the systemd user units, and the Debian package (cpack -G DEB).
include(GNUInstallDirs)

# gizmod's generated model assets, one directory per model.
set(TZO_MODEL_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/tzo/models)
# The sim build's client library stands in for SteamVR's: it stays in a private directory so that it
# never shadows a real libopenvr_api, and the programs find it there by their run path.
set(TZO_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/tzo)
# Every start counts toward the units' start limit (5 in 120 s), restarts after exit 75 too: 25 s
# plus RestartSec (2 s) makes five of them take longer than the interval.
set(TZO_RETRY_LATER_SEC 25)

foreach(program vitrd gizmod vrsim)
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/../${TZO_PRIVATE_LIBDIR}")
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
foreach(library openvr_api tzo_sim_gpu)
  if(TARGET ${library})
    set_target_properties(${library} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${library} LIBRARY DESTINATION ${TZO_PRIVATE_LIBDIR})
  endif()
endforeach()

# The units name the installed programs, so they are written at install time, for the prefix
# actually installed to (cmake --install --prefix, or the package's /usr).
set(TZO_UNIT_DIR lib/systemd/user)
foreach(unit vitrd gizmod)
  if(TARGET ${unit})
    install(CODE "
      set(CMAKE_INSTALL_FULL_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
      set(TZO_DOC_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}\")
      set(TZO_MODEL_DIR \"\${CMAKE_INSTALL_PREFIX}/${TZO_MODEL_INSTALL_DIR}\")
      set(TZO_RETRY_LATER_SEC ${TZO_RETRY_LATER_SEC})
      configure_file(${CMAKE_SOURCE_DIR}/packaging/systemd/${unit}.service.in
                     ${CMAKE_BINARY_DIR}/packaging/${unit}.service @ONLY)
      file(INSTALL ${CMAKE_BINARY_DIR}/packaging/${unit}.service
           DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${TZO_UNIT_DIR}\")
    ")
  endif()
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The pages and pictures the README links to, at the same relative place.
file(GLOB tzo_doc_files ${CMAKE_SOURCE_DIR}/docs/*.md ${CMAKE_SOURCE_DIR}/docs/*.png)
install(FILES ${tzo_doc_files} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
# The generated asset directory is the installed gizmod's --model.
if(TARGET gizmod_assets)
  install(DIRECTORY ${TZO_GIZMOD_ASSETS}/ DESTINATION ${TZO_MODEL_INSTALL_DIR} PATTERN ".stamp" EXCLUDE)
endif()

# The Debian package of this build's files. Its architecture is the target's, not the build
# machine's, so a cross build for the headset makes an arm64 package.
set(CPACK_PACKAGE_NAME tzo)
set(CPACK_PACKAGE_VENDOR "tzo")
set(CPACK_PACKAGE_CONTACT "tzo developers <tzo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Headset rendering daemons: vitrd (glass) and gizmod (device)")
set(CPACK_PACKAGE_VERSION 0.1.0)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" tzo_processor)
if(tzo_processor MATCHES "^(aarch64|arm64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
elseif(tzo_processor MATCHES "^(x86_64|amd64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
elseif(tzo_processor MATCHES "^arm")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
else()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${tzo_processor})
endif()
# The libraries the daemons link, by their Debian packages (bookworm's names).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.36), libstdc++6 (>= 12), libgcc-s1, libegl1, libgles2, libgbm1")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
include(CPack)
