#!/bin/sh
# The timing benchmark: installs what is missing, builds lw_timing_bench in
# build/release, starts a private PulseAudio server with a null sink, runs the
# benchmark on it and on SDL's disk driver (quiet, then with every core busy),
# and stops the server again, also when interrupted. Takes about 7 minutes.
# The server's main thread gets real-time priority where allowed (see below;
# LW_PULSE_REALTIME=0 leaves it ordinary).
# With --path pipewire it plays through a private, headless PipeWire and its
# session manager instead (scripts/pipewire-test-server.sh), as a desktop on
# PipeWire has it: SDL's PipeWire driver, which the program itself chooses
# when PipeWire runs; PipeWire's threads run at real-time priority as root.
# Arguments go to the benchmark (e.g. --path disk, --latency 30, -v).
set -eu

cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=$(nproc 2>/dev/null || echo 2)
BUILD=${LW_BUILD_ROOT:-$ROOT/build}

PIPEWIRE=0
for arg in "$@"; do
    [ "$arg" = pipewire ] && PIPEWIRE=1
done
if [ "$PIPEWIRE" = 1 ]; then
    "$ROOT/scripts/install-deps.sh" pipewire pipewire-bin wireplumber
else
    "$ROOT/scripts/install-deps.sh" pulseaudio pulseaudio-utils
fi

cmake -S "$ROOT" -B "$BUILD/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD/release" -j"$JOBS" --target lw_timing_bench

if [ "$PIPEWIRE" = 1 ]; then
    NAME=timing-bench-$$
    BENCH=""
    stop_pipewire() {
        if [ -n "$BENCH" ]; then
            kill "$BENCH" 2>/dev/null || true
            wait "$BENCH" 2>/dev/null || true
            BENCH=""
        fi
        "$ROOT/scripts/pipewire-test-server.sh" stop "$NAME"
        rm -rf "${TMPDIR:-/tmp}/lw-pipewire-test/$NAME"
    }
    trap stop_pipewire EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM HUP
    "$ROOT/scripts/pipewire-test-server.sh" start "$NAME"
    eval "$("$ROOT/scripts/pipewire-test-server.sh" env "$NAME")"
    CAPTURES=$(mktemp -d "$XDG_RUNTIME_DIR/captures.XXXXXX")
    TMPDIR="$CAPTURES" "$BUILD/release/bin/lw_timing_bench" "$@" &
    BENCH=$!
    status=0
    wait "$BENCH" || status=$?
    BENCH=""
    exit "$status"
fi

# A server of our own: its own runtime folder (private, as PulseAudio wants
# it), no default configuration (it would look for a sound card), one null
# sink at 48 kHz whose monitor parec records.
RUNTIME=$(mktemp -d "${TMPDIR:-/tmp}/lw-timing-pulse.XXXXXX")
chmod 700 "$RUNTIME"
export XDG_RUNTIME_DIR="$RUNTIME"
unset PULSE_SERVER
SERVER=""
BENCH=""

stop_server() {
    if [ -n "$BENCH" ]; then
        kill "$BENCH" 2>/dev/null || true
        wait "$BENCH" 2>/dev/null || true
        BENCH=""
    fi
    if [ -n "$SERVER" ]; then
        kill "$SERVER" 2>/dev/null || true
        wait "$SERVER" 2>/dev/null || true
        SERVER=""
    fi
    rm -rf "$RUNTIME"
}
trap stop_server EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
    --load="module-null-sink sink_name=null rate=48000" \
    --load=module-native-protocol-unix \
    --log-target=file:"$RUNTIME/server.log" &
SERVER=$!

tries=0
until pactl info >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$SERVER" 2>/dev/null; then
        echo "timing-bench: the PulseAudio server did not start; its log:" >&2
        cat "$RUNTIME/server.log" >&2 2>/dev/null || true
        exit 1
    fi
    sleep 0.1
done

# The server's main thread moves our stream's data between its socket and
# the sink. Left at an ordinary priority it starves under the busy loops and
# the sink plays the stream unevenly (a per cent or more of it lost or
# stretched, with no silent gap to show for it); a pro-audio setup runs the
# server's threads at real-time priority, and so does the benchmark where the
# system allows it. LW_PULSE_REALTIME=0 leaves the server as it starts.
if [ "${LW_PULSE_REALTIME:-1}" != 0 ]; then
    if chrt -r -p 5 "$SERVER" 2>/dev/null; then
        echo "timing-bench: the PulseAudio server's main thread runs at real-time priority (SCHED_RR 5)"
    else
        echo "timing-bench: the PulseAudio server's main thread could not get real-time priority; under load its figures include the server's own unevenness" >&2
    fi
fi

# In the background, so that a signal reaches the traps at once (they stop
# the benchmark, whose busy loops and recorder die with it, then the server).
# Its captures go into the server's folder, which the traps remove: an
# interrupted run leaves no half-written capture behind.
TMPDIR="$RUNTIME" "$BUILD/release/bin/lw_timing_bench" "$@" &
BENCH=$!
status=0
wait "$BENCH" || status=$?
BENCH=""
exit "$status"
