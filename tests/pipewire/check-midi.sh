#!/bin/sh
# MIDI out under PipeWire's JACK (pw-jack), into the tests' recorder (under
# pw-jack too), through the fixture's private PipeWire:
#   - --list-midi-outputs names the recorder's input;
#   - MIDI out alone: the messages, call for call, are those the same command
#     sends through a JACK server (dummy backend) of this test's own, where
#     the output was proven first; PipeWire's JACK turns a note-on of
#     velocity 0 into a note-off of velocity 64, taken here as the same
#     release; the ending (128 releases, All Sound Off, All Notes Off) last;
#   - with --piano as well: the messages arrive and the piano is heard at the sink.
#   check-midi.sh PROGRAM RECORDER SERVER-SCRIPT SERVER-NAME JACK-SERVER-SCRIPT
set -u
BIN=$1
RECORDER=$2
SERVER=$3
NAME=$4
JACK_SERVER=$5
. "$(dirname "$0")/common.sh"
command -v pw-jack >/dev/null 2>&1 || fail "pw-jack is not installed (Debian package pipewire-jack)"
JACK_NAME="lw-pwref-$NAME"
recording=""
cleanup() {
    [ -n "$recording" ] && kill "$recording" 2>/dev/null
    sh "$JACK_SERVER" stop "$JACK_NAME"
    cleanup_common
}
trap cleanup EXIT
PLAY="--play medium --seed 1 --midi-out lwrec:in"

# The messages, one a line in hex, a note-off written as the note-on of
# velocity 0 it stands for.
messages() {
    awk '$1 ~ /^8/ && NF == 3 { printf "9%s %s 00\n", substr($1, 2), $2; next } { print }' "$1"
}

# Runs the recorder with the environment words $1, then the program with the
# environment words $2 and its options and $4 for $5 seconds, then SIGTERM;
# the messages received go to $3.
dump_play() {
    # shellcheck disable=SC2086  # words
    env -i $1 "$RECORDER" >"$work/dump.raw" 2>"$work/dump.err" &
    recording=$!
    rm -f "$work/list"
    i=0
    until grep -q lwrec:in "$work/list" 2>/dev/null || [ $i -ge 50 ]; do
        # shellcheck disable=SC2086
        env -i $2 "$BIN" --list-midi-outputs >"$work/list" 2>/dev/null
        sleep 0.1; i=$((i + 1))
    done
    # shellcheck disable=SC2086
    env -i $2 "$BIN" $PLAY $4 >"$work/play.log" 2>&1 &
    pid=$!
    sleep "$5"
    end_with_term $pid 50
    kill "$recording" 2>/dev/null
    wait "$recording" 2>/dev/null
    recording=""
    messages "$work/dump.raw" >"$3"
    echo "check-midi: $(basename "$3"): exit $ended; $(wc -l <"$3") messages"
    [ "$ended" = 143 ] || { cat "$work/play.log" >&2; fail "$(basename "$3"): SIGTERM gave '$ended', not 143 (128 + SIGTERM)"; }
}

# The ending every stop sends: the 128 releases, then CC 120 and CC 123.
i=0
while [ $i -lt 128 ]; do printf '90 %02x 00\n' $i; i=$((i + 1)); done >"$work/ending"
printf 'b0 78 00\nb0 7b 00\n' >>"$work/ending"

# --list-midi-outputs under pw-jack, and MIDI out alone.
PW="$CLEAN pw-jack"
dump_play "$PW" "$PW" "$work/pipewire" "--audio-driver pipewire" 3
grep -qx "lwrec:in" "$work/list" || { cat "$work/list" >&2; fail "--list-midi-outputs under pw-jack does not name lwrec:in"; }
echo "check-midi: --list-midi-outputs under pw-jack names lwrec:in"

# The same through a JACK server.
sh "$JACK_SERVER" start "$JACK_NAME" || fail "could not start the reference JACK server"
JACK="PATH=$PATH HOME=$work JACK_DEFAULT_SERVER=$JACK_NAME JACK_NO_START_SERVER=1"
dump_play "$JACK" "$JACK SDL_AUDIODRIVER=dummy" "$work/jack" "" 3
sh "$JACK_SERVER" stop "$JACK_NAME"

for server in pipewire jack; do
    tail -n 130 "$work/$server" | cmp -s - "$work/ending" || fail "$server: the messages do not end with the ending"
    # One program change (a piano), sent as the port is connected and so
    # before the first note, however late the server's notice of the
    # connection comes (under PipeWire, after the first chord is queued).
    [ "$(grep -c '^c0 00$' "$work/$server")" = 1 ] || fail "$server: not one program change 0"
    [ "$(head -n 1 "$work/$server")" = "c0 00" ] || fail "$server: the program change is not the first message"
    head -n -130 "$work/$server" | tail -n +2 >"$work/$server.music"
done
n=$(wc -l <"$work/pipewire.music")
[ "$(wc -l <"$work/jack.music")" -lt "$n" ] && n=$(wc -l <"$work/jack.music")
[ "$n" -ge 40 ] || fail "too few messages before the ending to compare ($n)"
if ! head -n "$n" "$work/pipewire.music" | cmp -s - "$(head -n "$n" "$work/jack.music" >"$work/jack.n"; echo "$work/jack.n")"; then
    head -n "$n" "$work/pipewire.music" | diff - "$work/jack.n" | head -n 10 >&2
    fail "under pw-jack the messages differ from those through JACK"
fi
echo "check-midi: MIDI out alone: the first $n messages the same under pw-jack as through JACK, the ending last"

# With the built-in piano beside it.
record_start "$work/piano.wav"
# The MIDI output follows the piano's stream here, and waits until it has
# measured that stream's pace: the music starts a few seconds later.
dump_play "$PW" "$PW" "$work/piano" "--piano --audio-driver pipewire" 6
record_stop
heard=$(python3 "$(dirname "$0")/sound-in.py" "$work/piano.wav") || fail "could not read the recording"
echo "check-midi: with --piano: $heard"
[ "$(wc -l <"$work/piano")" -ge 170 ] || fail "with --piano: too few messages"
tail -n 130 "$work/piano" | cmp -s - "$work/ending" || fail "with --piano: the messages do not end with the ending"
audible=$(echo "$heard" | sed 's/.*audible=\([0-9.]*\).*/\1/')
awk "BEGIN { exit !($audible >= 1.5) }" || fail "with --piano: only $audible s of the piano reached the sink"
