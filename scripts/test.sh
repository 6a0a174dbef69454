#!/usr/bin/env bash
# Everything from a fresh machine to a tested tree: packages, the Release builds of what ships and
# of the tests and benchmarks, the fuzz build (bounded fuzzing), the sanitizer build (unit tests), the
# ThreadSanitizer build of the capture's tests, the sdk build's end-to-end tests, then the normal
# build with every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)

# The device build against the public SDK header, where a copy of it sits beside the project.
if [[ -f ../shared/openvr-sdk/headers/openvr.h ]]; then
  echo "== device build check (the SDK's OpenVR header)"
  scripts/check-device-build.sh ../shared/openvr-sdk/headers
fi

echo "== Release build of what ships (warnings as errors at -O3)"
scripts/build.sh build-release -DCMAKE_BUILD_TYPE=Release -DTZO_TESTS=OFF

# The benchmarks' figures are taken in Release, and GCC's -O3 warnings differ from -O2's: every
# test and benchmark must build there too (all of them, which costs about 30 s more than the
# benchmarks alone). A directory of its own keeps the shipped build free of the tests' GL checks.
echo "== Release build of every test and benchmark"
scripts/build.sh build-release-tests -DCMAKE_BUILD_TYPE=Release

echo "== fuzz build (libFuzzer, ASan, UBSan)"
CC=clang CXX=clang++ BUILD_TARGET=tests_fuzz scripts/build.sh build-fuzz -DTZO_FUZZ=ON -DTZO_TESTS=OFF
ctest --test-dir build-fuzz -L fuzz --output-on-failure -j "$jobs"

echo "== sanitizer build (ASan, UBSan): unit tests"
# -O1: the sanitizers need no more, and it compiles in half the time of -O2.
BUILD_TARGET=tests_unit scripts/build.sh build-asan -DTZO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1"
ctest --test-dir build-asan -L unit --output-on-failure -j "$jobs"

echo "== ThreadSanitizer build: the capture's tests"
CC=clang CXX=clang++ BUILD_TARGET=tests_capture scripts/build.sh build-tsan -DTZO_TSAN=ON -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1"
TSAN_OPTIONS="halt_on_error=1" ctest --test-dir build-tsan -R '^feed_(test|threads_test)$' --output-on-failure -j "$jobs"

# The daemons as they ship on the OpenVR side: the SDK's libopenvr_api, built from its sources,
# loading vrsim's runtime module; only the tests that run there are built.
sdk=${OPENVR_SDK_SOURCE_DIR:-../shared/openvr-sdk}
if [[ -f $sdk/src/openvr_api_public.cpp ]]; then
  echo "== sdk build (the SDK's libopenvr_api and header, vrsim as its runtime): end-to-end tests"
  BUILD_TARGET=tests_sdk scripts/build.sh build-sdk -DTZO_PLATFORM=sdk -DOPENVR_SDK_SOURCE_DIR="$(cd "$sdk" && pwd)"
  ctest --test-dir build-sdk --output-on-failure -j "$jobs"
else
  echo "== sdk build skipped: no OpenVR SDK sources at $sdk"
fi

echo "== ODR check (both daemons' libraries in one program, link-time optimised with -Wodr)"
BUILD_TARGET=tests_odr scripts/build.sh build-odr -DTZO_ODR_CHECK=ON

echo "== build: every test"
scripts/build.sh build
ctest --test-dir build --output-on-failure -j "$jobs"
