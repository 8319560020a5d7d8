#!/usr/bin/env bash
# Checks that the tracked sources keep the house style; prints each file that
# does not, one a line, and exits non-zero when there is any.
#
#   check-style.sh format   every C++ file (*.h, *.cpp) of source/, modules/,
#                           tools/, tests/, bench/ and fuzz/ is as the repo's
#                           .clang-format lays it out (Debian's clang-format 14)
#   check-style.sh shell    every shell script (*.sh, and any file that starts
#                           with a bash or sh #! line) passes shellcheck
#
# Fixing: clang-format-14 -i FILE...; shellcheck -x FILE shows the findings.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"

# Prints the failing files and a summary line; non-zero when any failed.
report() {
    local what=$1 checked=$2
    shift 2
    local file
    for file in "$@"; do echo "$what: $file"; done
    if (($# > 0)); then
        echo "$# of $checked files fail $what"
        return 1
    fi
    echo "$checked files pass $what"
}

check_format() {
    local clang_format=clang-format-14
    command -v "$clang_format" >/dev/null || clang_format=clang-format
    "$clang_format" --version

    local files=() failed=() file
    mapfile -t files < <(git ls-files -- 'source/*.h' 'source/*.cpp' 'modules/*.h' 'modules/*.cpp' \
        'tools/*.h' 'tools/*.cpp' 'tests/*.h' 'tests/*.cpp' 'bench/*.h' 'bench/*.cpp' 'fuzz/*.h' 'fuzz/*.cpp')
    ((${#files[@]} > 0)) || { echo "no C++ files found: not a git checkout?"; return 1; }
    for file in "${files[@]}"; do
        "$clang_format" --style=file --dry-run --Werror "$file" >/dev/null 2>&1 || failed+=("$file")
    done
    report clang-format "${#files[@]}" ${failed[@]+"${failed[@]}"}
}

check_shell() {
    shellcheck --version | sed -n 2p

    local files=() failed=() file first
    while IFS= read -r -d '' file; do
        if [[ "$file" == *.sh ]]; then
            files+=("$file")
        elif [[ -f "$file" ]] && IFS= read -r first <"$file" 2>/dev/null && [[ "$first" =~ ^#!.*(/|env\ )(ba)?sh ]]; then
            files+=("$file")
        fi
    done < <(git ls-files -z)
    ((${#files[@]} > 0)) || { echo "no shell scripts found: not a git checkout?"; return 1; }
    for file in "${files[@]}"; do
        shellcheck -x "$file" || failed+=("$file")
    done
    report shellcheck "${#files[@]}" ${failed[@]+"${failed[@]}"}
}

case "${1:-}" in
    format) check_format ;;
    shell) check_shell ;;
    *)
        echo "usage: check-style.sh format|shell" >&2
        exit 2
        ;;
esac
