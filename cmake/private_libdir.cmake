# TZO_PRIVATE_LIBDIR: where the installed programs' own libraries go, relative to the prefix. The
# sim build's client library stands in for SteamVR's: it stays in a private directory so that it
# never shadows a real libopenvr_api, and the programs find it there by their run path. On a
# multiarch system it sits in the architecture's directory, which ldconfig never scans.
include(GNUInstallDirs)
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(TZO_PRIVATE_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/tzo)
else()
  set(TZO_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/tzo)
endif()
