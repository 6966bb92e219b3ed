#!/bin/sh
# Formats C++ sources with the project's .clang-format, in place.
#   scripts/format.sh [--check] [PATH...]
# PATH: files or folders (default: src tests bench). --check changes nothing,
# lists the files that are not formatted and exits 1 if there are any.
set -eu
cd "$(dirname "$0")/.."
FORMAT=${CLANG_FORMAT:-clang-format}
command -v "$FORMAT" >/dev/null 2>&1 || {
    echo "format: $FORMAT not found; install it with: apt-get install clang-format" >&2
    exit 2
}
check=0
if [ "${1:-}" = "--check" ]; then
    check=1
    shift
fi
[ $# -gt 0 ] || set -- src tests bench
files=$(find "$@" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
[ -n "$files" ] || exit 0
if [ "$check" = 1 ]; then
    # One run over every file: a second, where a run per file took ten.
    # shellcheck disable=SC2086 # one argument a file
    said=$("$FORMAT" --style=file --dry-run --Werror $files 2>&1) && exit 0
    printf '%s\n' "$said" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/not formatted: \1/p' | uniq
    printf '%s\n' "$said" | grep -q 'code should be clang-formatted' || printf '%s\n' "$said" >&2
    exit 1
fi
# shellcheck disable=SC2086 # one argument a file
"$FORMAT" --style=file -i $files
