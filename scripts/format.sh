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
    bad=0
    for f in $files; do
        if ! "$FORMAT" --style=file "$f" | cmp -s - "$f"; then
            echo "not formatted: $f"
            bad=1
        fi
    done
    exit "$bad"
fi
# shellcheck disable=SC2086 # one argument a file
"$FORMAT" --style=file -i $files
