#!/usr/bin/env bash
# bench/tree.sh - packs a real folder tree of this machine with morva-make
# -r, with zip -9 as an unzipsfx file and with makeself, and writes what
# each costs and whether each gives the tree back, as Markdown (stdout and
# bench/tree.md, followed by the notes in bench/tree-notes.md).
#
# The tree is a copy (cp -a: links, modes and times kept) of the folders
# in SOURCES, default /usr/lib/python3.11 and /usr/share/doc, side by side.
# A relative link that led out of a copied folder would dangle in the copy;
# it becomes a copy of what it led to, and the table says how many did.
# For each tool: the time to pack (one run, /usr/bin/time), the file's
# size, the time to extract (hyperfine, RUNS runs after a warm-up, each
# into an output folder that does not exist before it, so every tool makes
# it), and after one extraction `diff -r` against the tree and the type and
# permission bits of every entry (find -printf '%y %m').
#
# Environment: TREE_DIR (work folder, default bench/out/tree), BENCH_BUILD
# (build directory, default build-release), SOURCES, RUNS (default 5),
# TREE_OUT (the Markdown file, default bench/tree.md).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BENCH_BUILD:-$root/build-release}
work=${TREE_DIR:-$root/bench/out/tree}
sources=${SOURCES:-/usr/lib/python3.11 /usr/share/doc}
runs=${RUNS:-5}
result=${TREE_OUT:-$here/tree.md}
revision=$(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown)

. "$root/scripts/common.sh"
ensure_packages hyperfine time zip unzip makeself gzip cmake g++ diffutils findutils

echo "building the release stub in $build" >&2
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVA_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target morva-stub morva-make >/dev/null
stub=$build/morva-stub
make=$build/morva-make

export LC_ALL=C
umask 022
mkdir -p "$work"
src=$work/src
echo "copying $sources into $src" >&2
rm -rf "$src"
mkdir "$src"
for s in $sources; do
    cp -a "$s" "$src/"
done
materialised=0
while IFS= read -r link; do
    rel=${link#"$src"/}
    top=${rel%%/*}
    for s in $sources; do
        if [ "$(basename "$s")" = "$top" ]; then
            rm "$link"
            cp -a -L "$(dirname "$s")/$rel" "$link"
            materialised=$((materialised + 1))
        fi
    done
done < <(find "$src" -xtype l)

count() { find "$src" "$@" | wc -l; }
files=$(count -type f)
dirs=$(count -mindepth 1 -type d)
file_links=$(count -type l -xtype f)
dir_links=$(count -type l -xtype d)
bytes=$(find "$src" -type f -printf '%s\n' | awk '{ n += $1 } END { print n }')
# The bytes a tool that follows links reads: links to folders count again.
followed=$(find -L "$src" -type f | wc -l)
exec_files=$(find "$src" -type f -perm -u+x | wc -l)

secs() {  # COMMAND...: run it once, print its wall seconds
    /usr/bin/time -f %e -o "$work/time.txt" "$@" >"$work/make.log" 2>&1
    tail -n 1 "$work/time.txt"
}

echo "packing" >&2
cd "$src"
rm -f "$work"/tree-*.sfx "$work/tree.zip" "$work/tree.run"
declare -A make_s
for m in best squash; do
    make_s[$m]=$(secs "$make" -m "$m" --stub "$stub" -r "$work/tree-$m.sfx" .)
    cp "$work/make.log" "$work/make-$m.log"
done
make_s[zip]=$(secs sh -c "zip -q -r -9 '$work/tree.zip' . && cat /usr/bin/unzipsfx '$work/tree.zip' > '$work/tree-zip.sfx' && zip -q -A '$work/tree-zip.sfx' && chmod +x '$work/tree-zip.sfx'")
make_s[makeself]=$(secs makeself --quiet "$src" "$work/tree.run" "tree" true)
cd "$work"

label() {
    case $1 in
        best) echo "morva-make -r -m best" ;;
        squash) echo "morva-make -r -m squash" ;;
        zip) echo "zip -r -9 + unzipsfx" ;;
        makeself) echo "makeself (gzip -9)" ;;
    esac
}
archive() {
    case $1 in
        best|squash) echo "$work/tree-$1.sfx" ;;
        zip) echo "$work/tree-zip.sfx" ;;
        makeself) echo "$work/tree.run" ;;
    esac
}
extract_cmd() {  # TOOL DEST
    case $1 in
        best|squash) echo "$(archive "$1") $2/" ;;
        zip) echo "$(archive zip) -qq -o -d $2" ;;
        makeself) echo "$(archive makeself) --quiet --nox11 --noexec --target $2" ;;
    esac
}
tools="best squash zip makeself"

echo "checking what each gives back" >&2
listing() { (cd "$1" && find . -mindepth 1 -printf '%y %m %p\n' | sort -k3); }
listing "$src" > "$work/src.list"
declare -A diff_lines only_src only_real only_out mode_diff written
for t in $tools; do
    out=$work/x-$t
    rm -rf "$out"
    $(extract_cmd "$t" "$out") >"$work/extract-$t.log" 2>&1 || echo "$t: extraction exit $?" >&2
    diff -r "$src" "$out" > "$work/diff-$t.txt" 2>&1 || true
    diff_lines[$t]=$(wc -l < "$work/diff-$t.txt")
    only_src[$t]=$(grep -c "^Only in $src" "$work/diff-$t.txt" || true)
    # Of the paths missing from the extraction, those that are no link.
    only_real[$t]=$(grep "^Only in $src" "$work/diff-$t.txt" | sed 's/^Only in \(.*\): /\1\//' |
                    while IFS= read -r p; do [ -L "$p" ] || echo "$p"; done | tee "$work/real-$t.txt" | wc -l)
    written[$t]=$(find "$out" -type f | wc -l)
    only_out[$t]=$(grep -c "^Only in $out" "$work/diff-$t.txt" || true)
    listing "$out" > "$work/out-$t.list"
    # Entries on both sides whose type or bits differ.
    python3 - "$work/src.list" "$work/out-$t.list" > "$work/modes-$t.txt" <<'EOF'
import sys
def entries(path):
    return {line[:-1].split(" ", 2)[2]: line.split(" ", 2)[:2] for line in open(path, errors="replace")}
tree, out = entries(sys.argv[1]), entries(sys.argv[2])
for p in sorted(tree.keys() & out.keys()):
    if tree[p] != out[p]:
        print(p, " ".join(tree[p]), " ".join(out[p]))
EOF
    mode_diff[$t]=$(wc -l < "$work/modes-$t.txt")
done

echo "timing extraction: $runs runs each" >&2
dest=$work/x-timed
args=()
for t in $tools; do
    args+=(--command-name "$t" "$(extract_cmd "$t" "$dest")")
done
hyperfine -N --warmup 1 --runs "$runs" --style none --prepare "rm -rf $dest" \
    --export-json "$work/extract.json" "${args[@]}" >/dev/null
rm -rf "$dest"

map_line=$(grep -h "^path map:" "$work/make-best.log" || echo "path map: none")
# The map's row in the listing: stored name, text length, method, stored size.
read -r _ map_text _ map_stored _ < <("$work/tree-best.sfx" -V | grep '^MORVAMAP.TXT')
stub_size=$(stat -c %s "$stub")

python3 - "$work" "$runs" <<'EOF' > "$work/times.txt"
import json, statistics, sys
work, runs = sys.argv[1], sys.argv[2]
for r in json.load(open(f"{work}/extract.json"))["results"]:
    t = r["times"]
    print(r["command"], f"{statistics.median(t) * 1000:.0f}", f"{min(t) * 1000:.0f}", f"{max(t) * 1000:.0f}")
EOF

{
    echo "# A real tree: morva-make -r, zip + unzipsfx and makeself"
    echo
    echo "Made by \`bench/tree.sh\` on $(date -u +%Y-%m-%d) from revision $revision:" \
         "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(nproc) cores, Linux $(uname -r);" \
         "$(zip -v | sed -n 's/^This is Zip \([^ ]*\).*/Zip \1/p'), $(unzip -v | sed -n '1s/^UnZip \([^ ]*\).*/UnZip \1/p')," \
         "makeself $(makeself --version | sed 's/.*version //'), hyperfine $(hyperfine --version | cut -d' ' -f2)."
    echo
    echo "The tree: a copy (\`cp -a\`) of $(echo $sources | sed 's/ /, /g'): $files files" \
         "($(numfmt --grouping "$bytes") bytes, $exec_files with an execute bit), $dirs folders," \
         "$file_links links to files and $dir_links links to folders; $materialised relative" \
         "links that led out of it copied as files. Through the links, $followed files."
    echo
    echo "Pack: one run, in the tree, of \`morva-make -m M -r OUT .\`, \`zip -q -r -9 OUT .\` then" \
         "\`cat unzipsfx\`, \`zip -A\`, and \`makeself DIR OUT tree true\`." \
         "Extract: hyperfine, median (min–max) of $runs runs after a warm-up, each into an output" \
         "folder the tool makes: \`SFX DEST/\`, \`SFX -qq -o -d DEST\`," \
         "\`RUN --quiet --nox11 --noexec --target DEST\`."
    echo
    echo "| tool | pack (s) | file (bytes) | ÷ tree | extract (ms) | files written | diff -r | entries with other type or bits |"
    echo "|---|---:|---:|---:|---:|---:|---|---:|"
    for t in $tools; do
        size=$(stat -c %s "$(archive "$t")")
        read -r _ med lo hi < <(grep "^$t " "$work/times.txt")
        if [ "${diff_lines[$t]}" -eq 0 ]; then
            d="equal"
        else
            d="${only_src[$t]} only in the tree (${only_real[$t]} no link), ${only_out[$t]} only extracted, $(grep -cE '^(diff -r|Binary files|Files? )' "$work/diff-$t.txt" || true) other"
        fi
        echo "| $(label "$t") | ${make_s[$t]} | $(numfmt --grouping "$size") |" \
             "$(awk -v a="$size" -v b="$bytes" 'BEGIN { printf "%.1f%%", 100 * a / b }') |" \
             "$med ($lo–$hi) | $(numfmt --grouping "${written[$t]}") | $d | ${mode_diff[$t]} |"
    done
    echo
    echo "The path map of \`-m best\` (morva-make's summary: \`$map_line\`): its text" \
         "$(numfmt --grouping "$map_text") bytes, stored as $(numfmt --grouping "$map_stored") bytes," \
         "$(awk -v a="$map_stored" -v b="$(stat -c %s "$work/tree-best.sfx")" 'BEGIN { printf "%.2f%%", 100 * a / b }')" \
         "of the file (stub $(numfmt --grouping "$stub_size") bytes included)."
    echo
    for t in $tools; do
        if [ "$t" = squash ] && cmp -s <(sed "s|x-squash|x-|" "$work/diff-squash.txt") <(sed "s|x-best|x-|" "$work/diff-best.txt") &&
            cmp -s "$work/modes-squash.txt" "$work/modes-best.txt"; then
            echo "$(label squash): the same differences as -m best."
            echo
            continue
        fi
        if [ "${diff_lines[$t]}" -ne 0 ] || [ "${mode_diff[$t]}" -ne 0 ]; then
            echo "$(label "$t"), the first differences (\`diff -r\`, then path, type and bits in the tree and extracted):"
            echo
            echo '```'
            head -n 8 "$work/diff-$t.txt" | sed "s|$work/||g"
            head -n 8 "$work/modes-$t.txt"
            echo '```'
            echo
            if [ "${only_real[$t]}" -ne 0 ]; then
                echo "Missing from its extraction and no link in the tree (files and folders):"
                echo
                echo '```'
                sed "s|$src/||" "$work/real-$t.txt" | while IFS= read -r p; do
                    if [ -d "$src/$p" ]; then echo "$p/ ($(find "$src/$p" -type f | wc -l) files)"; else echo "$p"; fi
                done
                echo '```'
                echo
            fi
        fi
    done
    # The warnings by kind: the text after the path, counted, one example.
    grep -h "^morva-make: warning: " "$work/make-best.log" | sed 's/^morva-make: warning: //' |
        awk -F': ' '{ k = substr($0, length($1) + 3); n[k]++; if (!(k in e)) e[k] = $1 }
                    END { for (k in n) printf "%6d %s (e.g. %s)\n", n[k], k, e[k] }' | sort -rn > "$work/warnings.txt"
    if [ -s "$work/warnings.txt" ]; then
        echo "morva-make -m best warned, by kind:"
        echo
        echo '```'
        cat "$work/warnings.txt"
        echo '```'
        echo
    fi
    # The reading of the figures is written by hand and kept beside them.
    [ -f "$here/tree-notes.md" ] && cat "$here/tree-notes.md"
} | tee "$result"
echo "written to $result" >&2
