#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the layer check, the
# checks of the installed tree and the Debian package, a sanitizer build of
# the suite (AddressSanitizer and UndefinedBehaviorSanitizer), a short run of
# every fuzz target, and last the suite on the release build with ctest. Its
# end-to-end tests run once more against a stub cross-built for each of
# MORVA_CROSS_TARGETS (default: s390x, big-endian; i686, 32-bit, run
# directly; aarch64), through qemu-user where this machine cannot run it;
# the build also makes morva-stub.exe with mingw-w64 and runs its tests
# under Wine (in a prefix of its own, build/wine/), and morva-stub-dos.exe
# with clang and ld.lld, whose tests run in DOSBox, headless. The unit and
# end-to-end tests run once more on a build with the MS-DOS buffer sizes
# (build-dossizes/, -DMORVA_SIZES=dos).
# MORVA_QUICK=1 skips the sanitizer build and the fuzzing;
# MORVA_CROSS_TARGETS= (empty) skips the other machines.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

cross=${MORVA_CROSS_TARGETS-s390x-linux-gnu i686-linux-gnu aarch64-linux-gnu}
cross_packages=()
for triple in $cross; do
    cross_packages+=("g++-$triple")
    case $triple in
    i?86-*) [ "$(uname -m)" = x86_64 ] && cross_packages+=(libc6-i386) ;;  # its loader and libraries
    "$(uname -m)"-*) ;;
    *) cross_packages+=(qemu-user) ;;
    esac
done
ensure_packages cmake g++ make libgtest-dev ncompress clang lld dosbox tmux \
    g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine wine64 tzdata "${cross_packages[@]}"
ensure_packages "$(clang_runtime_package)"
echo "==> checking the layers of src/"
scripts/check_layers.sh
echo "==> building (build/)${cross:+, stubs for $cross}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "-DMORVA_CROSS_TARGETS=${cross// /;}" >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
echo "==> install, manual pages and Debian package (scripts/check_install.sh)"
scripts/check_install.sh build

if [ "${MORVA_QUICK:-0}" != 1 ]; then
    echo "==> sanitizer build and tests (build-asan/)"
    scripts/sanitize.sh -j"$(nproc)" >build-asan.log 2>&1 || { tail -50 build-asan.log; exit 1; }
    grep -E "tests passed" build-asan.log
    echo "==> fuzzing, 60 s per target"
    FUZZ_PARALLEL=2 fuzz/run 60
fi

echo "==> the MS-DOS buffer sizes on this host (build-dossizes/): unit and end-to-end tests"
cmake -S . -B build-dossizes -DCMAKE_BUILD_TYPE=Release -DMORVA_SIZES=dos -DMORVA_WINDOWS=OFF -DMORVA_MSDOS=OFF \
    -DMORVA_CROSS_TARGETS= >/dev/null
cmake --build build-dossizes -j"$(nproc)" --target morva-stub morva-make unit_tests e2e_tests >/dev/null
# Its paths have DOS's 64 bytes: the tests' folders go where they are short.
TMPDIR=/tmp ctest --test-dir build-dossizes --output-on-failure --no-tests=error -j"$(nproc)"

echo "==> running the tests (build/)"
ctest --test-dir build --output-on-failure --no-tests=error -j"$(nproc)"
