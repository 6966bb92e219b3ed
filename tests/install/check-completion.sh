#!/bin/bash
# Drives the bash completion as bash does on Tab: loads bash-completion and
# the program's completion file, checks that `complete -p` names its
# function, then for each case sets COMP_WORDS, COMP_CWORD, COMP_LINE and
# COMP_POINT, calls the function and compares COMPREPLY with what is due.
# The program is found on a PATH of its own, as `loopwright10`; no JACK
# server answers (a server name of its own), so the MIDI ports are quietly
# none.
#   check-completion.sh PROGRAM COMPLETION-FILE
set -u
BIN=$1
FILE=$(readlink -f "$2")
fail() { echo "check-completion: $*" >&2; exit 1; }
[ -f /usr/share/bash-completion/bash_completion ] ||
    fail "bash-completion is not installed (Debian package bash-completion; scripts/install-deps.sh installs it)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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

status=0
while IFS='|' read -r line due; do
    got=$(cd "$work/files" && env -i PATH="$work/bin:/usr/bin:/bin" HOME="$work" JACK_DEFAULT_SERVER="lw-none-$$" \
        JACK_NO_START_SERVER=1 LINE="$line" FILE="$FILE" bash --norc --noprofile -c '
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
    ') || { echo "check-completion: '$line': the completion did not load or run" >&2; status=1; continue; }
    if [ "$got" = "$due" ]; then
        echo "check-completion: '$line' -> '$got'"
    else
        echo "check-completion: '$line' gave '$got', not '$due'" >&2
        status=1
    fi
done <<EOF_CASES
$cases
EOF_CASES
exit $status
