#!/bin/sh
# decode_speed.sh [BUILD_DIR] - times the stub's LZW decoder against Unix
# uncompress on the same ~40 MB of real data (man pages and binaries).
#
# The payload is packed twice with morva-make (crunch, squash); compress
# makes the matching streams: -b13 of the payload for squashed, -b12 of its
# run-length coding for crunched (made by the few lines of Python below).
# `morva-stub -T` and `uncompress -c ... >/dev/null` are timed in
# alternating rounds; the script reports the median ratio and MB/s.
set -eu

build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
work=${BENCH_DIR:-/tmp/morva-decode-bench}
mkdir -p "$work"

need() { command -v "$1" >/dev/null 2>&1; }
if ! need hyperfine || ! need compress; then
    echo "installing hyperfine and ncompress" >&2
    apt-get install -y hyperfine ncompress >/dev/null
fi

[ -f "$work/payload.bin" ] || "$here/make_payload.sh" "$work"
payload="$work/payload.bin"
size=$(wc -c < "$payload")

# Self-extracting files: one member each.
cp "$payload" "$work/PAYLOAD.BIN"
(cd "$work" && "$OLDPWD/$build/morva-make" -m squash squash.exe PAYLOAD.BIN >/dev/null)
(cd "$work" && "$OLDPWD/$build/morva-make" -m crunch crunch.exe PAYLOAD.BIN >/dev/null)
chmod +x "$work/squash.exe" "$work/crunch.exe"

# The matching compress streams. The run-length coding: a byte repeated
# 3..255 times becomes byte, 0x90, count; a literal 0x90 becomes 0x90 0x00.
compress -b13 -c < "$payload" > "$work/payload.b13.Z"
python3 - "$payload" "$work/payload.rle" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
o = bytearray(); i = 0; n = len(d)
while i < n:
    v = d[i]; j = i + 1
    while j < n and d[j] == v and j - i < 255:
        j += 1
    lit = b'\x90\x00' if v == 0x90 else bytes([v])
    o += lit + bytes([0x90, j - i]) if j - i >= 3 else lit * (j - i)
    i = j
open(sys.argv[2], 'wb').write(o)
PY
compress -b12 -c < "$work/payload.rle" > "$work/payload.b12.Z"

"$work/squash.exe" -T | grep -q Ok
"$work/crunch.exe" -T | grep -q Ok

# Seven rounds; in each, hyperfine times the stub and uncompress (3 runs
# each, after a warm-up), so the two alternate round by round and a drift in
# the machine's speed touches both. The ratio is taken per round; the
# report gives the median ratio and the median times.
run_pair() {  # name stub-file Z-file
    rm -f "$work/$1".*.json
    for round in 1 2 3 4 5 6 7; do
        hyperfine -N --warmup 1 --runs 3 --export-json "$work/$1.$round.json" \
            "$2 -T" "sh -c 'exec uncompress -c $3 >/dev/null'" >/dev/null 2>&1
    done
    python3 - "$work" "$1" "$size" <<'PY'
import glob, json, statistics, sys
work, name, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
stub, unc, ratio = [], [], []
for path in sorted(glob.glob(f"{work}/{name}.*.json")):
    r = json.load(open(path))['results']
    stub.append(r[0]['median']); unc.append(r[1]['median'])
    ratio.append(r[0]['median'] / r[1]['median'])
s, u, q = statistics.median(stub), statistics.median(unc), statistics.median(ratio)
mb = size / 1e6
print(f"{name:9s} stub {s*1e3:7.1f} ms ({mb/s:6.1f} MB/s)   "
      f"uncompress {u*1e3:7.1f} ms ({mb/u:6.1f} MB/s)   median ratio {q:.2f}")
PY
}

echo "payload: $size bytes"
run_pair squashed "$work/squash.exe" "$work/payload.b13.Z"
run_pair crunched "$work/crunch.exe" "$work/payload.b12.Z"
