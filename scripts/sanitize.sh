#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# (clang, in build-asan/) and runs the whole test suite there: the unit
# tests in the platform double and the end-to-end tests, which run the
# sanitized, stamped stub as a process. A sanitizer report ends the process
# with its own exit code (ASan 86, UBSan 87), so a test that checks exit
# codes or output fails on it; leaks are checked at every normal exit of a
# test binary.
#
# Usage: scripts/sanitize.sh [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

ensure_packages cmake clang libgtest-dev ncompress tmux
ensure_packages "$(clang_runtime_package)"
build=${SANITIZE_BUILD:-build-asan}
jobs=${SANITIZE_JOBS:-2}

echo "==> building with the sanitizers ($build/)"
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVA_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null

# The stamped stub must run: its recorded start is its own length.
echo "==> checking the sanitized stub"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf 'sanitized\r\n' >"$tmp/HELLO.TXT"
"$build/morva-make" --stub "$build/morva-stub" "$tmp/check.sfx" "$tmp/HELLO.TXT" >/dev/null
chmod +x "$tmp/check.sfx"
(cd "$tmp" && ./check.sfx -T | grep -q 'Testing: HELLO.TXT     Ok') || {
    echo "the sanitized stub does not test its own archive" >&2
    exit 1
}

export ASAN_OPTIONS=exitcode=86:detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=exitcode=87:print_stacktrace=1:halt_on_error=1
# Some tests check the plain build and mean nothing here: the stub's file
# size and libraries (a sanitized stub is not stripped and carries the
# runtime), its hardening (no fortified calls under the sanitizers) and
# morva-make's peak memory (the sanitizer's shadow memory).
plain_build_only='StubBuild.(FitsItsSizeGoal|NeedsOnlyTheCLibrary|HardenedLikeDebianPrograms)|MakerStreaming.LargeInputsStreamInBoundedMemoryAndExtract'
echo "==> running the tests under the sanitizers"
ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$jobs" -E "$plain_build_only" "$@"
