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

# lintian's verdicts on what the package carries on purpose: the models, and the SDK's library as it
# ships.
set(TZO_LINTIAN_OVERRIDES_SDK "")
if(TZO_PLATFORM STREQUAL "device" AND TARGET tzo_openvr_sdk_api)
  # The SDK's libopenvr_api is built from the SDK's own sources, which carry their copy of jsoncpp;
  # the library is the SDK's as it ships, not relinked against Debian's libjsoncpp.
  set(TZO_LINTIAN_OVERRIDES_SDK "tzo: embedded-library libjsoncpp [usr/${TZO_PRIVATE_LIBDIR}/libopenvr_api.so]")
endif()
configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/lintian-overrides.in
               ${CMAKE_BINARY_DIR}/packaging/lintian-overrides/tzo @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/lintian-overrides/tzo DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)
