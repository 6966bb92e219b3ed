#!/bin/sh
# Starts the program and ends it with SIGTERM, then SIGINT: each must end it
# cleanly, with exit status 128 + the signal, within a second of the signal. The probe
# library (PROBE) says when the program is up: its event loop runs.
#   check-quit.sh PROGRAM PROBE
set -u
# What the caller's environment would change in the program: the script sets
# what it needs.
unset LOOPWRIGHT_SOUNDFONT SDL_DISKAUDIOFILE SDL_DISKAUDIODELAY WAYLAND_DISPLAY
BIN=$1
PROBE=$2
fail() { echo "check-quit: $*" >&2; exit 1; }

now_ms() { echo $(($(date +%s%N) / 1000000)); }

for sig in TERM INT; do
    PRELOAD=$(ldd "$BIN" | awk '/libasan|libtsan/ {print $3}' | tr '\n' ' ')"$PROBE"
    QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy LD_PRELOAD="$PRELOAD" LW_PROBE_STEPS=ready \
        "$BIN" 2>"${TMPDIR:-/tmp}/check-quit.$$.log" &
    pid=$!
    # Ready once the event loop runs: by then the sound and the window are up.
    ready=0
    for _ in $(seq 1 600); do
        if grep -q "probe: ready" "${TMPDIR:-/tmp}/check-quit.$$.log" 2>/dev/null; then ready=1; break; fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    [ "$ready" = 1 ] || { cat "${TMPDIR:-/tmp}/check-quit.$$.log" >&2; fail "the program did not come up"; }
    start=$(now_ms)
    kill -s "$sig" "$pid"
    wait "$pid"
    status=$?
    took=$(($(now_ms) - start))
    rm -f "${TMPDIR:-/tmp}/check-quit.$$.log"
    echo "check-quit: SIG$sig: exit status $status after $took ms"
    case $sig in TERM) want=143 ;; INT) want=130 ;; esac
    [ "$status" -eq "$want" ] || fail "SIG$sig gave exit status $status, wanted $want"
    [ "$took" -le 1000 ] || fail "SIG$sig took $took ms to end the program"
done
