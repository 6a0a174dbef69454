# The OpenVR SDK's own client library, libopenvr_api, compiled from the SDK's sources into this
# build tree. The SDK's CMake writes its output into its source tree, so its files are compiled by a
# target of ours instead; the SDK tree itself is only read.
#
#   OPENVR_SDK_SOURCE_DIR  cache path: the SDK root (headers/openvr.h, src/openvr_api_public.cpp)
#   TZO_OPENVR_SDK_FOUND   ON when the SDK's sources are there and tzo_openvr_sdk_api exists
#   TZO_OPENVR_SDK_PLATSUBDIR  where the SDK looks for the runtime's client module under bin/:
#                          "linux64", or "linuxarm64" when the target processor is aarch64
#   tzo_openvr_sdk_api     shared library target, output name libopenvr_api.so, carrying the SDK's
#                          headers/ as its public include directory
set(OPENVR_SDK_SOURCE_DIR "${CMAKE_SOURCE_DIR}/../shared/openvr-sdk" CACHE PATH
    "OpenVR SDK root whose src/ builds libopenvr_api (the sdk stages are skipped without it)")

set(TZO_OPENVR_SDK_FOUND OFF)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(TZO_OPENVR_SDK_PLATSUBDIR linuxarm64)
else()
  set(TZO_OPENVR_SDK_PLATSUBDIR linux64)
endif()

if(NOT EXISTS "${OPENVR_SDK_SOURCE_DIR}/src/openvr_api_public.cpp"
   OR NOT EXISTS "${OPENVR_SDK_SOURCE_DIR}/headers/openvr.h")
  message(STATUS "OpenVR SDK: no sources at ${OPENVR_SDK_SOURCE_DIR}; the SDK library and its stages are skipped")
  return()
endif()

get_filename_component(_tzo_sdk_root "${OPENVR_SDK_SOURCE_DIR}" ABSOLUTE)
set(_tzo_sdk_src "${_tzo_sdk_root}/src")
add_library(tzo_openvr_sdk_api SHARED
  ${_tzo_sdk_src}/openvr_api_public.cpp
  ${_tzo_sdk_src}/jsoncpp.cpp
  ${_tzo_sdk_src}/vrcore/dirtools_public.cpp
  ${_tzo_sdk_src}/vrcore/envvartools_public.cpp
  ${_tzo_sdk_src}/vrcore/pathtools_public.cpp
  ${_tzo_sdk_src}/vrcore/sharedlibtools_public.cpp
  ${_tzo_sdk_src}/vrcore/hmderrors_public.cpp
  ${_tzo_sdk_src}/vrcore/vrpathregistry_public.cpp
  ${_tzo_sdk_src}/vrcore/strtools_public.cpp)
set_target_properties(tzo_openvr_sdk_api PROPERTIES
  OUTPUT_NAME openvr_api
  LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/openvr-sdk/lib"
  CXX_VISIBILITY_PRESET hidden
  CXX_STANDARD 11
  CXX_EXTENSIONS OFF)
# The same definitions the SDK's own CMake gives a Linux build.
if(TZO_OPENVR_SDK_PLATSUBDIR STREQUAL "linuxarm64")
  set(_tzo_sdk_arch LINUXARM64)
else()
  set(_tzo_sdk_arch LINUX64)
endif()
target_compile_definitions(tzo_openvr_sdk_api PRIVATE VR_API_PUBLIC VRCORE_NO_PLATFORM LINUX POSIX ${_tzo_sdk_arch})
target_include_directories(tzo_openvr_sdk_api
  PRIVATE ${_tzo_sdk_src} ${_tzo_sdk_src}/vrcore
  PUBLIC ${_tzo_sdk_root}/headers)
# Third-party code: its warnings are its own, never errors of this build.
target_compile_options(tzo_openvr_sdk_api PRIVATE -w -Wno-error)
target_link_libraries(tzo_openvr_sdk_api PRIVATE ${CMAKE_DL_LIBS})

set(TZO_OPENVR_SDK_FOUND ON)
message(STATUS "OpenVR SDK: libopenvr_api from ${_tzo_sdk_root} (runtime module under bin/${TZO_OPENVR_SDK_PLATSUBDIR}/)")
