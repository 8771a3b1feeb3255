#!/usr/bin/env bash
# Checks that the stub's sources depend one way:
#   platform <- base <- {texts, archive} <- decode <- driver <- main.cpp
# Prints, per folder of src/, the folders its includes reach, and fails on
# an include that points up a layer or across to the other folder of the
# same layer, and on an operating-system header outside src/platform/.
set -euo pipefail
cd "$(dirname "$0")/../src"

rank() {
    case $1 in
    platform) echo 0 ;;
    base) echo 1 ;;
    texts | archive) echo 2 ;;
    decode) echo 3 ;;
    driver) echo 4 ;;
    .) echo 5 ;;  # main.cpp
    *) echo "unknown" ;;
    esac
}

status=0
for folder in platform base texts archive decode driver .; do
    if [ "$folder" = . ]; then files=(*.cpp); else files=("$folder"/*.h "$folder"/*.cpp); fi
    reached=()
    for file in "${files[@]}"; do
        [ -e "$file" ] || continue
        while IFS= read -r line; do
            target=${line#*\"}
            target=${target%%\"*}
            case $target in */*) ;; *) continue ;; esac  # generated files beside the sources
            to=${target%%/*}
            if [ "$(rank "$to")" = unknown ]; then
                echo "error: $file includes $target, outside the layers" >&2
                status=1
                continue
            fi
            if [ "$to" != "$folder" ] && [ "$(rank "$to")" -ge "$(rank "$folder")" ]; then
                echo "error: $file includes $target, which is not below ${folder/#./src}" >&2
                status=1
            fi
            [ "$to" != "$folder" ] && reached+=("$to")
        done < <(grep -h '^#include "' "$file" || true)
        if [ "$folder" != platform ] &&
            grep -nE '^#include <(unistd|fcntl|termios|signal|windows|io|dirent|pwd)\.h>|^#include <sys/' "$file" >/dev/null; then
            echo "error: $file includes an operating-system header; only src/platform/ may" >&2
            status=1
        fi
    done
    list=$(printf '%s\n' "${reached[@]+"${reached[@]}"}" | sed '/^$/d' | sort -u | tr '\n' ' ')
    printf '%-9s -> %s\n' "${folder/#./main}" "${list:-(nothing)}"
done
[ $status -eq 0 ] && echo "layers: every include points down"
exit $status
