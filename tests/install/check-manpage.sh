#!/bin/sh
# Holds the manual page to the program: every option that --help lists has
# an entry in the page's OPTIONS, and every entry there is an option --help
# lists; the page names the program's version; man reads it without a
# warning.
#   check-manpage.sh PROGRAM PAGE
set -eu
BIN=$1
PAGE=$2
fail() { echo "check-manpage: $*" >&2; exit 1; }
command -v man >/dev/null 2>&1 || fail "man is not installed (Debian package man-db; scripts/install-deps.sh installs it)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The options as their own entries: in --help a line that starts with two
# spaces and a dash; in the page, set wide so that no running text wraps to
# start a line with a dash, an entry's tag line under OPTIONS.
"$BIN" --help >"$work/help"
grep -E '^  -' "$work/help" | grep -oE '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,' | sort -u >"$work/help-options"
[ -s "$work/help-options" ] || fail "found no options in --help"

env -i PATH="$PATH" MANWIDTH=200 LANG=C.UTF-8 man --warnings -l "$PAGE" >"$work/page" 2>"$work/warnings" ||
    fail "man could not read $PAGE"
[ ! -s "$work/warnings" ] || { cat "$work/warnings" >&2; fail "man warns about $PAGE"; }
# Hyphens may come out as U+2010 in a UTF-8 locale: read them as dashes.
sed 's/\xe2\x80\x90/-/g' "$work/page" | awk '/^OPTIONS/ {on = 1; next} /^[A-Z]/ {on = 0} on' |
    grep -E '^       -' | grep -oE '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,' | sort -u >"$work/page-options"
[ -s "$work/page-options" ] || fail "found no options in the page's OPTIONS"

if ! cmp -s "$work/help-options" "$work/page-options"; then
    echo "check-manpage: options in --help only (<) and in the manual page only (>):" >&2
    diff "$work/help-options" "$work/page-options" | grep '^[<>]' >&2
    fail "the manual page and --help list different options"
fi

version=$("$BIN" --version | awk '{print $2}')
tail -n 3 "$work/page" | grep -q "loopwright10 $version" || fail "the page does not name version $version"
echo "check-manpage: $(wc -l <"$work/help-options") options, the same in --help and the manual page"
