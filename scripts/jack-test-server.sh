#!/bin/sh
# Starts or stops a JACK server of its own name with the dummy backend (no
# sound card needed), for the MIDI tests and benchmark.
#   scripts/jack-test-server.sh start NAME   # returns once clients can connect
#   scripts/jack-test-server.sh stop NAME
# Exits non-zero, saying why, when the server cannot be started.
set -u
action=${1:-}
name=${2:-}
if [ -z "$action" ] || [ -z "$name" ]; then
    echo "usage: $0 start|stop NAME" >&2
    exit 2
fi
dir=${TMPDIR:-/tmp}/lw-jack-test
mkdir -p "$dir"
pidfile="$dir/$name.pid"
log="$dir/$name.log"

stop() {
    [ -f "$pidfile" ] || return 0
    pid=$(cat "$pidfile")
    if kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null
        i=0
        while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
        kill -9 "$pid" 2>/dev/null
    fi
    rm -f "$pidfile"
}

launch() {
    # The server does not inherit the start lock (fd 9): it would hold it for
    # its whole life.
    JACK_NO_AUDIO_RESERVATION=1 jackd -n "$name" "$@" --sync -d dummy -r 48000 -p 256 >"$log" 2>&1 9>&- &
    echo $! >"$pidfile"
    i=0
    while [ $i -lt 100 ]; do
        if jack_lsp -s "$name" >/dev/null 2>&1; then
            return 0
        fi
        if ! kill -0 "$(cat "$pidfile")" 2>/dev/null; then
            rm -f "$pidfile"
            return 1
        fi
        sleep 0.1
        i=$((i + 1))
    done
    stop
    return 1
}

case "$action" in
start)
    if ! command -v jackd >/dev/null 2>&1; then
        echo "jack-test-server: jackd is not installed (Debian package jackd2; scripts/install-deps.sh installs it)" >&2
        exit 1
    fi
    # One start at a time, so that a start failing on a full registry sees
    # no other test's server half-way up.
    exec 9>"$dir/start.lock"
    flock 9
    stop
    # Real-time priority for the server and its clients' process threads, so
    # that a busy machine (a parallel build) delays the dummy backend's
    # periods less; where real-time scheduling is not allowed, without it.
    # LW_JACK_REALTIME=0 asks for none.
    if [ "${LW_JACK_REALTIME:-1}" != 0 ] && launch --realtime; then
        exit 0
    fi
    if launch --no-realtime; then
        exit 0
    fi
    # JACK's registry holds eight server names, and a server that was killed
    # or crashed leaves its name there. When it is full and no JACK server
    # runs at all, every name in it is stale: take the registry away (jackd
    # makes a new one) and start again.
    if grep -aq "Too many servers already active" "$log" 2>/dev/null &&
        ! pgrep -x jackd >/dev/null 2>&1 && ! pgrep -x jackdbus >/dev/null 2>&1; then
        echo "jack-test-server: JACK's registry is full of servers that have ended; starting a new one" >&2
        rm -f /dev/shm/jack-shm-registry
        if launch --no-realtime; then
            exit 0
        fi
    fi
    echo "jack-test-server: jackd did not start or did not answer within 10 s; its log ($log) says:" >&2
    tail -n 20 "$log" >&2
    exit 1
    ;;
stop)
    stop
    ;;
*)
    echo "usage: $0 start|stop NAME" >&2
    exit 2
    ;;
esac
