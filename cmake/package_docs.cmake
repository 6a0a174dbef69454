# What Debian asks of every package's documentation directory: the copyright file and the changelog.
# The copyright of a bundled SDK library comes from the SDK's own LICENSE file.
set(TZO_COPYRIGHT_SDK "")
if(TZO_PLATFORM STREQUAL "device" AND TARGET tzo_openvr_sdk_api AND EXISTS ${OPENVR_SDK_SOURCE_DIR}/LICENSE)
  file(STRINGS ${OPENVR_SDK_SOURCE_DIR}/LICENSE sdk_license)
  set(TZO_COPYRIGHT_SDK "\nFiles: usr/${TZO_PRIVATE_LIBDIR}/libopenvr_api.so*\nCopyright: see the licence text\nLicense: BSD-3-Clause\n")
  foreach(line IN LISTS sdk_license)
    if(line STREQUAL "")
      string(APPEND TZO_COPYRIGHT_SDK " .\n")
    else()
      string(APPEND TZO_COPYRIGHT_SDK " ${line}\n")
    endif()
  endforeach()
endif()
configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/copyright.in ${CMAKE_BINARY_DIR}/packaging/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND sh -c "gzip -9n <'${CMAKE_SOURCE_DIR}/packaging/debian/changelog' >'${CMAKE_BINARY_DIR}/packaging/changelog.gz'"
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog
  VERBATIM)
add_custom_target(tzo_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# lintian's verdicts on what the package carries on purpose (the SDK's library as it ships).
if(TZO_PLATFORM STREQUAL "device" AND TARGET tzo_openvr_sdk_api)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/lintian-overrides.device.in
                 ${CMAKE_BINARY_DIR}/packaging/lintian-overrides/tzo @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/lintian-overrides/tzo DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)
endif()
