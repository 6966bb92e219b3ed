#!/bin/sh
# The order of the house, checked: each folder of src/ may include its own
# headers and those of the folders below it, never those of a folder above
# it. Folders on one level may include one another, except the front ends,
# which stand side by side. Prints every include that breaks the order and
# exits 1; exits 0 when there is none.
#   check-include-levels.sh [SRC]   (default: the src/ beside this script)
set -eu
SRC=${1:-$(dirname "$0")/../src}

# folder level; a higher level stands above a lower one.
LEVELS="
app 5
shell 4
render 4
terminal 4
options 3
audio 2
midi 2
processes 1
score 1
platform 0
"

find "$SRC" -name '*.h' -o -name '*.cpp' -o -name '*.h.in' | sort | while read -r file; do
    rel=${file#"$SRC"/}
    case $rel in */*) ;; *) continue ;; esac
    # "<file>:<line>:<included path>" for every quoted include
    grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
        sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1 \2/' |
        while read -r line included; do echo "$rel $line $included"; done
done | awk -v levels="$LEVELS" '
BEGIN {
    n = split(levels, words, /[ \n]+/)
    for (i = 1; i < n; i++)
        if (words[i] != "") { level[words[i]] = words[i + 1]; i++ }
    frontEnd = 4
    bad = 0
}
{
    split($1, from, "/"); split($3, to, "/")
    src = from[1]; dst = to[1]
    if (!(src in level)) { print $1 ": folder " src " has no level in the table"; bad = 1; next }
    if (index($3, "/") == 0) next       # a generated header of the build (Version.h)
    if (!(dst in level)) { print $1 ":" $2 ": includes " $3 ", a folder with no level"; bad = 1; next }
    if (src == dst) next
    if (level[dst] > level[src]) {
        print $1 ":" $2 ": " src "/ includes " $3 ", a folder above it"; bad = 1
    } else if (level[dst] == level[src] && level[src] == frontEnd) {
        print $1 ":" $2 ": the front end " src "/ includes " $3 ", another front end"; bad = 1
    }
}
END { exit bad }
' && echo "check-include-levels: every include of $SRC keeps the order"
