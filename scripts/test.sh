#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the checks of the
# installed tree and the Debian package, a sanitizer build of the suite
# (AddressSanitizer and UndefinedBehaviorSanitizer), a short run of every
# fuzz target, and last the suite on the release build with ctest, which
# also builds morva-stub.exe with mingw-w64 and runs its tests under Wine
# (in a prefix of its own, build/wine/).
# MORVA_QUICK=1 skips the sanitizer build and the fuzzing.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

ensure_packages cmake g++ make libgtest-dev ncompress clang tmux \
    g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine wine64 tzdata
ensure_packages "$(clang_runtime_package)"
echo "==> checking the layers of src/"
scripts/check_layers.sh
echo "==> building (build/)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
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

echo "==> running the tests (build/)"
ctest --test-dir build --output-on-failure --no-tests=error -j"$(nproc)"
