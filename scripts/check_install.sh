#!/usr/bin/env bash
# Checks the build as users receive it: the manual pages render without a
# warning; `cmake --install` into a temporary prefix gives the expected
# files, and the installed morva-make, found on PATH, makes a self-extracting
# file that unpacks the samples; the Debian package holds the same files and
# the Debian ones, depends on what its programs link, works unpacked, and
# lintian finds no error in it (its warnings are shown).
# Usage: scripts/check_install.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
build=${1:-build}
source_dir=$(pwd)

ensure_packages groff-base man-db dpkg-dev file lintian
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "check_install: $*" >&2
    exit 1
}

# The files installed below the prefix; the Windows and MS-DOS stubs only when built.
expected_files() {
    printf '%s\n' bin/morva-make lib/morva/morva-stub share/man/man1/morva-make.1.gz share/man/man1/morva-stub.1.gz
    if [ -f "$build/morva-stub.exe" ]; then echo lib/morva/morva-stub.exe; fi
    if [ -f "$build/morva-stub-dos.exe" ]; then echo lib/morva/morva-stub-dos.exe; fi
}
files_below() { (cd "$1" && find . ! -type d | sed 's|^\./||' | sort); }

# Makes a self-extracting file of the samples with the morva-make found on
# PATH, in a fresh directory, and checks that it tests and unpacks them.
make_and_unpack() {
    local dir=$1
    mkdir -p "$dir/out"
    (cd "$dir" && morva-make -q demo.sfx "$source_dir"/samples/*) || fail "morva-make on PATH=$PATH failed"
    (cd "$dir" && ./demo.sfx -T >/dev/null) || fail "$dir/demo.sfx -T failed"
    (cd "$dir" && ./demo.sfx out/ >/dev/null) || fail "$dir/demo.sfx did not unpack"
    for f in samples/*; do
        cmp -s "$f" "$dir/out/$(basename "$f")" || fail "$dir/out: $(basename "$f") differs from $f"
    done
}

echo "==> manual pages"
for page in man/*.1; do
    out=$(groff -ww -z -man "$page" 2>&1) || fail "$page: groff failed: $out"
    [ -z "$out" ] || fail "$page: groff warns: $out"
    out=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "$page: man failed: $out"
    [ -z "$out" ] || fail "$page: man warns: $out"
done

echo "==> cmake --install after building only the programs, as scripts/demo.sh does"
rm -rf "$build/man"
cmake --build "$build" --target morva-stub morva-make >/dev/null
for page in morva-make morva-stub; do
    [ -f "$build/man/$page.1.gz" ] || fail "building morva-make did not make $build/man/$page.1.gz"
done

echo "==> cmake --install into a temporary prefix"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
[ "$(files_below "$prefix")" = "$(expected_files | sort)" ] ||
    fail "installed files: $(files_below "$prefix" | tr '\n' ' '), expected $(expected_files | tr '\n' ' ')"
# The stub's stamped length is its length: it must arrive unchanged.
cmp "$build/morva-stub" "$prefix/lib/morva/morva-stub" || fail "the installed stub differs from the built one"
if [ -f "$build/morva-stub-dos.exe" ]; then
    cmp "$build/morva-stub-dos.exe" "$prefix/lib/morva/morva-stub-dos.exe" ||
        fail "the installed MS-DOS stub differs from the built one"
    # The installed morva-make finds it for --target dos.
    echo dos > "$work/dos.txt"
    "$prefix/bin/morva-make" -q --target dos "$work/DOS.EXE" "$work/dos.txt" || fail "morva-make --target dos failed"
    cmp -n "$(stat -c %s "$build/morva-stub-dos.exe")" "$build/morva-stub-dos.exe" "$work/DOS.EXE" ||
        fail "morva-make --target dos did not put the MS-DOS stub in front"
fi
for page in morva-make morva-stub; do
    gzip -dc "$prefix/share/man/man1/$page.1.gz" | cmp -s - "man/$page.1" || fail "installed $page.1.gz is not man/$page.1"
done
expected_version="morva-make $(sed -n 's/^project(morva VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)"
[ "$("$prefix/bin/morva-make" --version)" = "$expected_version" ] || fail "installed --version is not $expected_version"
PATH="$prefix/bin:$PATH" make_and_unpack "$work/installed"

echo "==> Debian package"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$work/cpack.log")"
deb=$(ls "$work"/package/morva_*.deb)
mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
[ "$(files_below "$work/root")" = "$( (expected_files | sed 's|^|usr/|'
    printf '%s\n' usr/share/doc/morva/copyright usr/share/doc/morva/changelog.Debian.gz) | sort)" ] ||
    fail "package files: $(files_below "$work/root" | tr '\n' ' ')"
cmp "$build/morva-stub" "$work/root/usr/lib/morva/morva-stub" || fail "the packaged stub differs from the built one"
depends=$(dpkg-deb -f "$deb" Depends)
[[ "$depends" == *"libc6 (>="* ]] || fail "Depends is '$depends', without the C library"
version=$(dpkg-deb -f "$deb" Version)
changelog_version=$(sed -n '1s/^morva (\([^)]*\)).*/\1/p' packaging/debian/changelog)
[ "$version" = "$changelog_version" ] || fail "package version $version, changelog's $changelog_version"
PATH="$work/root/usr/bin:$PATH" make_and_unpack "$work/unpacked"
lintian --fail-on error "$deb" 2>&1 | sed -e '/root privileges/d' -e 's/^/    lintian: /' ||
    fail "lintian finds errors in $(basename "$deb")"
echo "    $(basename "$deb"): $(stat -c %s "$deb") bytes, Depends: $depends"
