#!/usr/bin/env bash
# Builds morva, packs the bundled sample files into a self-extracting file
# and runs it to unpack them in a fresh directory.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

ensure_packages cmake g++ make
echo "==> building (build/)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target morva-stub morva-make >/dev/null

out=build/demo
rm -rf "$out" && mkdir -p "$out"
echo "==> packing samples/ into $out/samples.sfx"
build/morva-make -c "morva sample files" "$out/samples.sfx" samples/*
echo "==> running $out/samples.sfx in the fresh directory $out/unpacked"
mkdir "$out/unpacked"
(cd "$out/unpacked" && ../samples.sfx)
echo
echo "==> unpacked files:"
ls -l "$out/unpacked"
for f in samples/*; do cmp "$f" "$out/unpacked/$(basename "$f")"; done
echo "==> every file matches its original"
