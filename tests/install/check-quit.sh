#!/bin/sh
# Starts the program and ends it with SIGTERM, then SIGINT: each must end it
# cleanly, with exit status 0, within a second of the signal.
set -u
BIN=$1
fail() { echo "check-quit: $*" >&2; exit 1; }

now_ms() { echo $(($(date +%s%N) / 1000000)); }

for sig in TERM INT; do
    QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy "$BIN" 2>"${TMPDIR:-/tmp}/check-quit.$$.log" &
    pid=$!
    # Ready once the quit watcher's signalfd is open: by then the sound and
    # the window are up.
    ready=0
    for _ in $(seq 1 600); do
        if ls -l "/proc/$pid/fd" 2>/dev/null | grep -q signalfd; then ready=1; break; fi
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
    [ "$status" -eq 0 ] || fail "SIG$sig gave exit status $status"
    [ "$took" -le 1000 ] || fail "SIG$sig took $took ms to end the program"
done
