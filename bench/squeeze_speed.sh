#!/bin/sh
# squeeze_speed.sh [BUILD_DIR [WORK_DIR]] - how fast the stub tests a squeezed
# member, against gzip decompressing the same data.
#
# Makes the ~40 MB payload with make_payload.sh, squeezes it into a
# self-extracting file with morva-make, compresses it with gzip -9, and times
# `FILE -T` against `gzip -dc` with hyperfine in one run, the two commands
# taking turns. Prints both times, the ratio ours/gzip (the goal is 0.8 or
# less) and our decoding speed in MB/s of output. Both commands write their
# decoded bytes nowhere: the stub tests into the null device, gzip's output
# goes to /dev/null.
#
# BUILD_DIR defaults to ./build (configured and built here when missing);
# WORK_DIR, where the payload and the archives go, defaults to a new
# temporary directory that is removed afterwards.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build}
if [ $# -ge 2 ]; then
    work=$2
    mkdir -p "$work"
else
    work=$(mktemp -d "${TMPDIR:-/tmp}/squeeze-speed.XXXXXX")
    trap 'rm -rf "$work"' EXIT INT TERM
fi

missing=
for tool in hyperfine jq; do
    command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
if [ -n "$missing" ]; then
    echo "installing$missing" >&2
    sudo=
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq >/dev/null
    # shellcheck disable=SC2086
    $sudo apt-get install -y -qq $missing >/dev/null
fi
for tool in gzip hyperfine jq; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$0: $tool is needed" >&2
        exit 1
    fi
done

if [ ! -x "$build/morva-stub" ] || [ ! -x "$build/morva-make" ]; then
    cmake -S "$root" -B "$build" -DMORVA_TESTS=OFF >/dev/null
    cmake --build "$build" -j2 --target morva-stub morva-make >/dev/null
fi

[ -f "$work/payload.bin" ] || "$here/make_payload.sh" "$work"
payload=$work/payload.bin
size=$(wc -c < "$payload")
"$build/morva-make" -m squeeze --stub "$build/morva-stub" "$work/squeezed.sfx" "$payload" >/dev/null
gzip -9 -c "$payload" > "$work/payload.gz"

# The archive must test Ok before its time means anything.
if ! (cd "$work" && ./squeezed.sfx -T) | grep -q "Testing: payload.bin   Ok"; then
    echo "$0: the squeezed payload does not test Ok" >&2
    exit 1
fi

cd "$work"
hyperfine --warmup 2 --runs 15 --style basic --export-json "$work/times.json" \
    --command-name "morva-stub -T (squeezed)" "./squeezed.sfx -T" \
    --command-name "gzip -dc (gzip -9)" "gzip -dc payload.gz"

jq -r --argjson size "$size" '
    .results as $r
    | ($r[0].median) as $ours | ($r[1].median) as $gzip
    | "payload: \($size) bytes",
      "morva-stub -T, squeezed: median \($ours * 1000 | floor) ms, \($size / $ours / 1e6 | . * 10 | floor / 10) MB/s of output",
      "gzip -dc, gzip -9:       median \($gzip * 1000 | floor) ms, \($size / $gzip / 1e6 | . * 10 | floor / 10) MB/s of output",
      "ratio ours/gzip: \($ours / $gzip | . * 1000 | floor / 1000) (goal: 0.8 or less)"
' "$work/times.json"
