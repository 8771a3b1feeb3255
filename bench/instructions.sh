#!/bin/sh
# instructions.sh STUB... - counts the instructions each stub executes to test
# (-T) the same 8 MiB of real data packed by every method, under callgrind.
#
# Instruction counts do not move with the load on the machine, so two stubs
# (two builds, or one before and one after a change of flags) can be compared
# on a busy machine where timings would drown in noise. They do not see cache
# misses or branch mispredictions: a change that trades instructions for
# memory traffic needs the timings of bench/run as well.
#
# Each stub is given the archive made with its own build's morva-make when
# one lies beside it, else with build/morva-make. Environment: BENCH_DIR
# (payload and archives, default /tmp/morva-instructions), PAYLOAD_BYTES.
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 STUB..." >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
work=${BENCH_DIR:-/tmp/morva-instructions}
bytes=${PAYLOAD_BYTES:-8388608}
command -v valgrind >/dev/null 2>&1 || apt-get install -y valgrind >/dev/null
mkdir -p "$work"

if [ ! -f "$work/payload.bin" ]; then
    "$here/lib/payloads.sh" "$work"
    cat "$work/text.cat" "$work/bin.cat" > "$work/payload.bin"
fi
# Half text, half binaries, as in the full payload.
half=$((bytes / 2))
{ head -c "$half" "$work/payload.bin"; tail -c "$half" "$work/payload.bin"; } > "$work/DATA.BIN"

# Every method this tree's morva-make writes, as it names them.
methods=$("$root/build/morva-make" --methods)

printf '%-40s' "stub"
for method in $methods; do printf ' %14s' "$method"; done
printf '\n'
for stub in "$@"; do
    stub=$(cd "$(dirname "$stub")" && pwd)/$(basename "$stub")
    make=$(dirname "$stub")/morva-make
    [ -x "$make" ] || make=$root/build/morva-make
    printf '%-40s' "$stub"
    for method in $methods; do
        sfx=$work/$method.sfx
        (cd "$work" && "$make" -q --stub "$stub" -m "$method" "$sfx" DATA.BIN >/dev/null)
        (cd "$work" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$sfx" -T >out.txt 2>err.txt)
        grep -q 'DATA.BIN *Ok' "$work/out.txt" || { echo "$stub failed on $method" >&2; exit 1; }
        count=$(sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$work/err.txt")
        printf ' %14s' "$count"
    done
    printf '\n'
done
