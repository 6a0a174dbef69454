# Cross build for the headset (arm64) with Debian's aarch64-linux-gnu compilers and the multiarch
# arm64 -dev packages (/usr/lib/aarch64-linux-gnu), no sysroot of its own:
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake
# scripts/check-arm64.sh installs what it needs. Programs built here (gizmo_assets at build time,
# the tests under ctest, help2man's runs) go through qemu-aarch64-static, which finds the arm64
# loader and libraries where multiarch put them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# pkg-config must answer with the arm64 .pc files, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The guest is confined to 4 GiB of address space (-R): left free, qemu places some of its mappings
# far beyond the +-4 GiB that an ADRP instruction reaches, and llvmpipe's generated code, whose
# ADRP targets LLVM patches without a range check, then faults (gizmod's multisampled draws).
find_program(TZO_QEMU_AARCH64 qemu-aarch64-static)
if(TZO_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TZO_QEMU_AARCH64} -R 4G)
endif()
