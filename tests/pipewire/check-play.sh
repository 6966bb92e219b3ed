#!/bin/sh
# --play and the window through a private PipeWire (the fixture's server), each
# recorded at the sink: the music is heard, SIGTERM ends it with status 143 (128 + SIGTERM).
# Cases: the native pipewire driver named; no driver named (the program must
# find the running server, say so, and not settle on ALSA); the window's
# start and stop pressed by the probe library.
#   check-play.sh PROGRAM PROBE SERVER-SCRIPT SERVER-NAME
set -u
BIN=$1
PROBE=$2
SERVER=$3
NAME=$4
. "$(dirname "$0")/common.sh"
ANALYSE="python3 $(dirname "$0")/sound-in.py"

# name | when to send SIGTERM: after so many seconds, or once stderr says
# this | what the program is run with (in a clean environment) | what its
# stderr must say. The window's probe presses start, lets it play (a start
# while playing does nothing; each step settles for 250 ms), and presses stop.
cases="named|3|$BIN --play medium --seed 1 --audio-driver pipewire|playing medium
unnamed|3|$BIN --play medium --seed 1|sound through pipewire
window|probe: idle|env QT_QPA_PLATFORM=offscreen LD_PRELOAD=$PROBE LW_PROBE_STEPS=row:1,start,start,start,start,start,start,start,start,stop $BIN|probe: idle"

status=0
while IFS='|' read -r case until command said; do
    record_start "$work/$case.wav"
    # shellcheck disable=SC2086  # CLEAN and the command are words
    env -i $CLEAN $command >"$work/$case.log" 2>&1 &
    pid=$!
    case "$until" in
    [0-9]*) sleep "$until" ;;
    *)
        i=0
        until grep -q "$until" "$work/$case.log" || [ $i -ge 300 ] || ! kill -0 $pid 2>/dev/null; do
            sleep 0.1
            i=$((i + 1))
        done
        ;;
    esac
    end_with_term $pid 30
    record_stop
    heard=$($ANALYSE "$work/$case.wav") || { status=1; continue; }
    echo "check-play: $case: exit $ended; $heard"
    audible=$(echo "$heard" | sed 's/.*audible=\([0-9.]*\).*/\1/')
    problem=""
    [ "$ended" = 143 ] || problem="SIGTERM gave '$ended', not 143 (128 + SIGTERM)"
    grep -q "$said" "$work/$case.log" || problem="$problem; it did not say '$said'"
    [ "$case" != window ] || grep -q "probe: playing" "$work/$case.log" || problem="$problem; start did not play"
    # Two seconds of music or more, less the start: at least one and a half heard.
    awk "BEGIN { exit !($audible >= 1.5) }" || problem="$problem; only ${audible} s of sound reached the sink"
    if [ -n "$problem" ]; then
        sed 's/^/    | /' "$work/$case.log" >&2
        echo "check-play: $case: ${problem#; }" >&2
        status=1
    fi
done <<EOF_CASES
$cases
EOF_CASES
exit $status
