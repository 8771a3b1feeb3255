#!/bin/sh
# payloads.sh OUTDIR - lays out the three benchmark payloads of real data
# from this machine, each a directory of members with DOS-sized names and
# the concatenation of those members (what gzip and compress are given):
#   OUTDIR/text/   40 MiB of man pages and package documentation, cut into
#                  20 members of 2 MiB (T001.TXT ...);
#   OUTDIR/bin/    40 MiB of executables and shared libraries, 20 members
#                  of 2 MiB (B001.BIN ...);
#   OUTDIR/small/  1,000 real small files: C headers from /usr/include of
#                  at most 64 KiB each (S0001.H ...).
# OUTDIR/NAME.cat is the concatenation of OUTDIR/NAME/* in name order.
# Files are taken in byte-sorted path order and cut to exact sizes, so two
# runs on the same machine lay out the same bytes. An existing payload is
# kept.
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 OUTDIR" >&2
    exit 2
fi
out=$1
mkdir -p "$out"
export LC_ALL=C

MEMBER=2097152     # 2 MiB
MEMBERS=20

# A reader that dies of SIGPIPE means head has what it needs: stop the loop.
stop_on_pipe() {
    [ "$1" -gt 128 ] && exit 0
    return 0
}

man_pages() {
    find /usr/share/man/man1 /usr/share/man/man2 /usr/share/man/man3 \
         /usr/share/man/man5 /usr/share/man/man7 /usr/share/man/man8 \
         -maxdepth 1 -type f -name '*.gz' 2>/dev/null | sort |
    while IFS= read -r f; do
        gzip -dc "$f" 2>/dev/null || stop_on_pipe $?
    done
}

# Change logs, news and read-me files that Debian packages ship compressed.
documents() {
    find /usr/share/doc -type f -name '*.gz' 2>/dev/null | sort |
    while IFS= read -r f; do
        gzip -dc "$f" 2>/dev/null || stop_on_pipe $?
    done
}

binaries() {
    find /usr/bin /usr/sbin /usr/lib/x86_64-linux-gnu /usr/lib \
         -maxdepth 1 -type f 2>/dev/null | sort |
    while IFS= read -r f; do
        cat "$f" 2>/dev/null || stop_on_pipe $?
    done
}

# split_members STREAM-FILE DIR PREFIX EXT: cut a stream into the members.
split_members() {
    mkdir -p "$2"
    i=1
    while [ "$i" -le "$MEMBERS" ]; do
        name=$(printf '%s%03d.%s' "$3" "$i" "$4")
        dd if="$1" of="$2/$name" bs="$MEMBER" skip=$((i - 1)) count=1 status=none
        i=$((i + 1))
    done
}

check_size() {  # FILE EXPECTED
    size=$(wc -c < "$1")
    if [ "$size" -ne "$2" ]; then
        echo "$0: $1 has $size bytes, expected $2 (too little data on this machine)" >&2
        exit 1
    fi
}

half=$((MEMBER * MEMBERS / 2))
total=$((MEMBER * MEMBERS))

if [ ! -f "$out/text.cat" ]; then
    rm -rf "$out/text"
    { man_pages | head -c "$half"; documents | head -c "$half"; } > "$out/text.tmp"
    check_size "$out/text.tmp" "$total"
    split_members "$out/text.tmp" "$out/text" T TXT
    mv "$out/text.tmp" "$out/text.cat"
fi

if [ ! -f "$out/bin.cat" ]; then
    rm -rf "$out/bin"
    binaries | head -c "$total" > "$out/bin.tmp"
    check_size "$out/bin.tmp" "$total"
    split_members "$out/bin.tmp" "$out/bin" B BIN
    mv "$out/bin.tmp" "$out/bin.cat"
fi

if [ ! -f "$out/small.cat" ]; then
    rm -rf "$out/small"
    mkdir -p "$out/small"
    find /usr/include -type f -size -65537c -size +0 2>/dev/null | sort | head -n 1000 > "$out/small.list"
    count=$(wc -l < "$out/small.list")
    if [ "$count" -ne 1000 ]; then
        echo "$0: found only $count small files under /usr/include" >&2
        exit 1
    fi
    i=1
    while IFS= read -r f; do
        cp "$f" "$out/small/$(printf 'S%04d.H' "$i")"
        i=$((i + 1))
    done < "$out/small.list"
    (cd "$out/small" && cat S*.H) > "$out/small.tmp"
    mv "$out/small.tmp" "$out/small.cat"
fi

for p in text bin small; do
    echo "$out/$p: $(ls "$out/$p" | wc -l) members, $(wc -c < "$out/$p.cat") bytes"
done
