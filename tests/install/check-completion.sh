#!/bin/bash
# Drives the bash completion as bash does on Tab: loads bash-completion and
# the program's completion file, checks that `complete -p` names its
# function, then for each case sets COMP_WORDS, COMP_CWORD, COMP_LINE and
# COMP_POINT, calls the function and compares COMPREPLY with what is due.
# The program is found on a PATH of its own, as `loopwright10`; in the table
# no JACK server answers (a server name of its own), so the MIDI ports are
# quietly none; then, with a JACK server of the test's own and the tests'
# recorder on it, --midi-out offers the recorder's input.
#   check-completion.sh PROGRAM COMPLETION-FILE JACK-SERVER-SCRIPT RECORDER
set -u
BIN=$1
FILE=$(readlink -f "$2")
JACK_SERVER=$3
RECORDER=$4
fail() { echo "check-completion: $*" >&2; exit 1; }
[ -f /usr/share/bash-completion/bash_completion ] ||
    fail "bash-completion is not installed (Debian package bash-completion; scripts/install-deps.sh installs it)"
work=$(mktemp -d)
JACK_NAME="lw-completion-$$"
recorder=""
cleanup() {
    # The recorder is gone before the server is stopped: jackd closing while
    # a client dies under it can end without taking its name out of JACK's
    # registry, and eight such names keep any further server from starting.
    if [ -n "$recorder" ]; then
        kill "$recorder" 2>/dev/null
        wait "$recorder" 2>/dev/null
    fi
    sh "$JACK_SERVER" stop "$JACK_NAME"
    rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/bin" "$work/files" "$work/files/folder"
ln -s "$(readlink -f "$BIN")" "$work/bin/loopwright10"
touch "$work/files/a.wav" "$work/files/b.flac" "$work/files/c.ogg" "$work/files/d.mid" \
      "$work/files/e.sf2" "$work/files/f.txt" "$work/files/g.mp3"

# The cases: the words typed (the last is the one being completed, empty
# after a space) | the replies due, sorted, space-separated.
cases='loopwright10 --pro|--process
loopwright10 --list-|--list-midi-outputs --list-processes
loopwright10 --play |bar-by-bar fast interrupted medium restart slow text
loopwright10 --render out.wav --process re|restart
loopwright10 --render |a.wav b.flac c.ogg folder
loopwright10 --export-midi |d.mid folder
loopwright10 --soundfont |e.sf2 folder
loopwright10 --audio-driver pu|pulseaudio
loopwright10 --midi-channel 1|1 10 11 12 13 14 15 16
loopwright10 --midi-out |
loopwright10 --midi-out --pi|--piano
loopwright10 --seed |'

# Completes the words $2 as bash does on Tab, with JACK_DEFAULT_SERVER=$1;
# prints the replies, sorted, space-separated.
complete_line() {
    cd "$work/files" && env -i PATH="$work/bin:/usr/bin:/bin" HOME="$work" JACK_DEFAULT_SERVER="$1" \
        JACK_NO_START_SERVER=1 LINE="$2" FILE="$FILE" bash --norc --noprofile -c '
        source /usr/share/bash-completion/bash_completion
        source "$FILE"
        spec=$(complete -p loopwright10) || exit 3
        [ "$spec" = "complete -F _loopwright10 loopwright10" ] || { echo "spec: $spec" >&2; exit 3; }
        read -r -a COMP_WORDS <<<"$LINE"
        [[ $LINE == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE=$LINE
        COMP_POINT=${#LINE}
        _loopwright10 loopwright10 "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}" | sed "/^$/d" | sort | tr "\n" " " | sed "s/ $//"
    '
}

status=0
while IFS='|' read -r line due; do
    got=$(complete_line "lw-none-$$" "$line") ||
        { echo "check-completion: '$line': the completion did not load or run" >&2; status=1; continue; }
    if [ "$got" = "$due" ]; then
        echo "check-completion: '$line' -> '$got'"
    else
        echo "check-completion: '$line' gave '$got', not '$due'" >&2
        status=1
    fi
done <<EOF_CASES
$cases
EOF_CASES

sh "$JACK_SERVER" start "$JACK_NAME" || { echo "check-completion: could not start a JACK server" >&2; exit 1; }
env -i JACK_DEFAULT_SERVER="$JACK_NAME" JACK_NO_START_SERVER=1 "$RECORDER" 2>/dev/null &
recorder=$!
i=0
until env -i JACK_DEFAULT_SERVER="$JACK_NAME" JACK_NO_START_SERVER=1 "$BIN" --list-midi-outputs 2>/dev/null |
    grep -qx lwrec:in || [ $i -ge 50 ]; do
    sleep 0.1
    i=$((i + 1))
done
got=$(complete_line "$JACK_NAME" "loopwright10 --midi-out lw")
if [ "$got" = "lwrec:in" ]; then
    echo "check-completion: with a JACK server, '--midi-out lw' -> '$got'"
else
    echo "check-completion: with a JACK server, '--midi-out lw' gave '$got', not 'lwrec:in'" >&2
    status=1
fi
exit $status
