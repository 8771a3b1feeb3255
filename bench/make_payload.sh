#!/bin/sh
# make_payload.sh OUTDIR - writes OUTDIR/payload.bin, about 40 MB of real data
# from this machine for the decoder benchmarks: half decompressed man pages
# (text), half executables and shared libraries (binary). Files are taken in
# byte-sorted name order and the result is cut to an exact size, so two runs
# on the same machine produce the same bytes.
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 OUTDIR" >&2
    exit 2
fi
outdir=$1
mkdir -p "$outdir"
out="$outdir/payload.bin"

TEXT_BYTES=20971520     # 20 MiB of man pages
BIN_BYTES=20971520      # 20 MiB of binaries
export LC_ALL=C

tmp="$outdir/payload.tmp.$$"
trap 'rm -f "$tmp" "$tmp.text" "$tmp.bin"' EXIT INT TERM

# A reader that dies of SIGPIPE means head has what it needs: stop the loop.
# Any other failure (an unreadable file) is passed over.
stop_on_pipe() {
    [ "$1" -gt 128 ] && exit 0
    return 0
}

# Text: English man pages, all sections, decompressed.
find /usr/share/man/man1 /usr/share/man/man2 /usr/share/man/man3 \
     /usr/share/man/man5 /usr/share/man/man7 /usr/share/man/man8 \
     -maxdepth 1 -type f -name '*.gz' 2>/dev/null | sort |
while IFS= read -r f; do
    gzip -dc "$f" 2>/dev/null || stop_on_pipe $?
done | head -c "$TEXT_BYTES" > "$tmp.text"

# Binaries: regular (non-symlink) files from the usual program directories.
find /usr/bin /usr/sbin /usr/lib/x86_64-linux-gnu /usr/lib \
     -maxdepth 1 -type f 2>/dev/null | sort |
while IFS= read -r f; do
    cat "$f" 2>/dev/null || stop_on_pipe $?
done | head -c "$BIN_BYTES" > "$tmp.bin"

cat "$tmp.text" "$tmp.bin" > "$tmp"
size=$(wc -c < "$tmp")
if [ "$size" -lt 1048576 ]; then
    echo "$0: found only $size bytes of man pages and binaries" >&2
    exit 1
fi
mv "$tmp" "$out"
echo "$out: $size bytes"
