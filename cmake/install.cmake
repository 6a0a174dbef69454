# What `cmake --install` puts where, the systemd user units, and the Debian packages (cpack -G DEB):
# tzo, the daemons, and where vrsim is built tzo-vrsim, vrsim for overlay developers (its runtime
# module, scenes, page and picture), as two install components.
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME tzo)

# gizmod's generated model assets, one directory per model.
set(TZO_MODEL_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/tzo/models)
# Every start counts toward the units' start limit (5 in 120 s), restarts after exit 75 too: 25 s
# plus RestartSec (2 s) makes five of them take longer than the interval.
set(TZO_RETRY_LATER_SEC 25)

foreach(program vitrd gizmod vrsim)
  if(TARGET ${program})
    set(component tzo)
    if(program STREQUAL "vrsim")
      set(component vrsim)
    endif()
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/../${TZO_PRIVATE_LIBDIR}")
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
  endif()
endforeach()
# The SDK's libopenvr_api, built here, goes the same way: in the sdk build beside ours, in the device
# build in place of the sim's libraries.
set(tzo_private_libraries openvr_api tzo_sim_gpu)
if(TZO_PLATFORM STREQUAL "sdk")
  list(APPEND tzo_private_libraries tzo_openvr_sdk_api)
elseif(TZO_PLATFORM STREQUAL "device")
  set(tzo_private_libraries tzo_openvr_sdk_api)
endif()
foreach(library ${tzo_private_libraries})
  if(TARGET ${library})
    set_target_properties(${library} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${library} LIBRARY DESTINATION ${TZO_PRIVATE_LIBDIR})
  endif()
endforeach()

# The runtime module (sdk build, and the sim build with the SDK's sources), where the SDK's library
# looks for it under `vrsim env`'s VR_OVERRIDE; it finds tzo_sim_gpu three directories up.
if(TARGET vrclient)
  set_target_properties(vrclient PROPERTIES INSTALL_RPATH "$ORIGIN/../../..")
  install(TARGETS vrclient LIBRARY DESTINATION ${TZO_PRIVATE_LIBDIR}/openvr-runtime/bin/${TZO_OPENVR_SDK_PLATSUBDIR}
          COMPONENT vrsim)
endif()
# vrsim's example scenes.
if(TARGET vrsim)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/sim/vrsim/scenes/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tzo/scenes COMPONENT vrsim)
endif()

# The units name the installed programs, so they are written at install time, for the prefix
# actually installed to (cmake --install --prefix, or the package's /usr).
set(TZO_UNIT_DIR lib/systemd/user)
foreach(unit vitrd gizmod)
  if(TARGET ${unit})
    install(CODE "
      include(${CMAKE_SOURCE_DIR}/cmake/systemd_escape.cmake)
      tzo_systemd_arg(TZO_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${unit}\")
      tzo_systemd_file_uri(TZO_DOC_URI \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}/README.md\")
      tzo_systemd_arg(TZO_MODEL_DIR \"\${CMAKE_INSTALL_PREFIX}/${TZO_MODEL_INSTALL_DIR}\")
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
# vrsim's page and its picture belong to vrsim's package, never to the device package.
file(GLOB tzo_doc_files ${CMAKE_SOURCE_DIR}/docs/*.md ${CMAKE_SOURCE_DIR}/docs/*.png)
file(GLOB tzo_vrsim_doc_files ${CMAKE_SOURCE_DIR}/docs/vrsim*)
list(REMOVE_ITEM tzo_doc_files ${tzo_vrsim_doc_files})
install(FILES ${tzo_doc_files} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
if(TARGET vrsim)
  install(FILES ${tzo_vrsim_doc_files} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT vrsim)
endif()
include(${CMAKE_SOURCE_DIR}/cmake/man_pages.cmake)
include(${CMAKE_SOURCE_DIR}/cmake/package_docs.cmake)
# The generated asset directory is the installed gizmod's --model.
if(TARGET gizmod_assets)
  install(DIRECTORY ${TZO_GIZMOD_ASSETS}/ DESTINATION ${TZO_MODEL_INSTALL_DIR} PATTERN ".stamp" EXCLUDE)
endif()

# The Debian package of this build's files. Its architecture is the target's, not the build
# machine's, so a cross build for the headset makes an arm64 package.
set(CPACK_PACKAGE_NAME tzo)
set(CPACK_PACKAGE_VENDOR "tzo")
set(CPACK_PACKAGE_CONTACT "tzo developers <tzo@tzo.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Headset rendering daemons: vitrd (glass) and gizmod (device)")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The long description under the summary line, its lines within 80 columns.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "vitrd draws physically styled glass behind the Steam client's
floating panels, refracting a room map it paints from the passthrough camera;
gizmod draws a small 3D music player held in the wearer's hand. Both render
with OpenGL ES 3 into DMA-buf images and hand them to SteamVR as overlay
textures; systemd user units start them in the wearer's session.")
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
# Depends comes from what the binaries link (dpkg-shlibdeps on the staged files); the libraries of
# our own private directory are the package's, found there by their run path.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_INSTALL_PREFIX}/${TZO_PRIVATE_LIBDIR})
# The binaries are stripped; their debug symbols go to tzo-dbgsym (a .ddeb beside the package)
# under /usr/lib/debug/.build-id.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SOURCE tzo)
if(TARGET vrsim)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL tzo vrsim)
  set(CPACK_DEBIAN_TZO_PACKAGE_NAME tzo)
  set(CPACK_DEBIAN_VRSIM_PACKAGE_NAME tzo-vrsim)
  set(CPACK_COMPONENT_TZO_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
  # cpack gives every package CPACK_PACKAGE_DESCRIPTION_SUMMARY: repack.sh puts tzo-vrsim's own.
  set(CPACK_TZO_SYNOPSES "tzo-vrsim=Simulated SteamVR runtime for developing headset overlays")
  set(CPACK_COMPONENT_VRSIM_DESCRIPTION "vrsim serves a simulated headset (head, controllers, the Steam client's
overlays, dashboard and passthrough camera) to OpenVR overlay applications
on a machine without a headset; vrsim ctl changes and reads it while it
runs, and vrsim env points applications built with the OpenVR SDK's own
library at it through its runtime module. With example scenes.")
  # vrsim and its runtime module run on tzo's GPU backend, in tzo's private directory.
  set(CPACK_DEBIAN_VRSIM_PACKAGE_DEPENDS "tzo (= ${PROJECT_VERSION})")
endif()
# EGL finds no driver without Mesa's EGL vendor and its DRI drivers (llvmpipe's swrast among them);
# a headset's image that brings its own driver may leave them out.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libegl-mesa0, libgl1-mesa-dri")
# cpack's archives are rewritten as dpkg-deb builds them (packaging/debian/repack.sh).
set(CPACK_TZO_SOURCE_DIR ${CMAKE_SOURCE_DIR})
set(CPACK_TZO_OBJCOPY ${CMAKE_OBJCOPY})
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/debian/repack.cmake)
include(CPack)
