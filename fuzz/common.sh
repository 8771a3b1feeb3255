# shellcheck shell=bash
# Shared by fuzz/run and fuzz/campaign (sourced, from the source tree's
# root): the build of the fuzz targets and each target's input size.

# shellcheck disable=SC2034  # used by the scripts that source this
fuzz_targets_all=(fuzz_run fuzz_listing fuzz_roundtrip fuzz_decoder fuzz_path_map)

# Builds the targets and the seed writer in $1 with clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, and writes the seeds to
# $1/fuzz/seeds/<target>.
fuzz_build() {
    local build=$1
    local ignore="$PWD/fuzz/coverage_ignore.txt"
    # The list's hash is in the flags, so that a change to it rebuilds all.
    local ignore_hash
    ignore_hash=$(sha1sum "$ignore" | cut -c1-12)
    echo "==> building the fuzz targets ($build/)"
    cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DMORVA_FUZZ=ON -DMORVA_SANITIZE=ON -DMORVA_TESTS=OFF \
      -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link -fsanitize-coverage-ignorelist=$ignore -DMORVA_COVERAGE_IGNORE=$ignore_hash" \
      >/dev/null
    cmake --build "$build" -j2 --target fuzz_all >/dev/null
    rm -rf "$build/fuzz/seeds"
    "$build/fuzz/fuzz_seeds" "$build/fuzz/seeds"
}

# Inputs are kept small for the whole run; the round trip takes contents
# longer than an input buffer of the MS-DOS sizes, and stretches them
# itself across the output blocks of any sizes; a path map takes lines
# longer than the longest path it may give.
fuzz_max_len() {
    case "$1" in
        fuzz_run | fuzz_listing) echo 24576 ;;
        fuzz_roundtrip) echo 65536 ;;
        fuzz_path_map) echo 8192 ;;
        *) echo 16384 ;;
    esac
}

# The options every fuzzing run takes. A hang (10 s for one input) counts as
# a finding like a crash. Inputs are chosen less often as they take longer,
# so that a few slow ones (an LZW stream that expands to megabytes) do not
# take most of the time.
fuzz_options() {
    echo -timeout=10 -rss_limit_mb=2048 -max_len="$(fuzz_max_len "$1")" -entropic_scale_per_exec_time=1 \
        -print_final_stats=1
}

fuzz_env() {
    env ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 UBSAN_OPTIONS=print_stacktrace=1 "$@"
}
