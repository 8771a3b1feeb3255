#!/usr/bin/env bash
# Builds everything and runs the whole test suite with ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

ensure_packages cmake g++ make libgtest-dev ncompress
echo "==> building (build/)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
echo "==> running the tests"
ctest --test-dir build --output-on-failure --no-tests=error -j"$(nproc)"
