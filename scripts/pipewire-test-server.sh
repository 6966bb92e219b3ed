#!/bin/sh
# Starts or stops a private, headless PipeWire with its session manager
# (WirePlumber) and a null sink, for the tests and benchmarks that play
# through PipeWire: no sound card, no session bus, nothing of the user's own
# server touched. Its runtime, configuration and state folders are its own
# (under ${TMPDIR:-/tmp}/lw-pipewire-test/NAME).
#   scripts/pipewire-test-server.sh start NAME   # returns once the null sink is the default sink
#   scripts/pipewire-test-server.sh env NAME     # prints the environment its clients need, for eval
#   scripts/pipewire-test-server.sh stop NAME    # stops both servers together
#   scripts/pipewire-test-server.sh run NAME COMMAND [ARG]...
#                                                # start, run COMMAND in that environment, stop;
#                                                # exits with COMMAND's status
# The sink is called ci_sink, stereo at 48 kHz; record what is played into it
# with pw-record --target ci_sink -P '{ stream.capture.sink = true }'.
# Both servers stop together, by pid, whenever one is stopped, and also
# when starting is interrupted: a session manager left alone, or restarted
# alone, links nothing, and a client's stream would then wait for ever.
# Exits non-zero, saying why, when the servers cannot be started.
set -u
action=${1:-}
name=${2:-}
usage() { echo "usage: $0 start|env|stop NAME, or $0 run NAME COMMAND [ARG]..." >&2; exit 2; }
[ -n "$action" ] && [ -n "$name" ] || usage
case "$name" in */* | .*) echo "pipewire-test-server: NAME is a plain name" >&2; exit 2 ;; esac
dir=${TMPDIR:-/tmp}/lw-pipewire-test/$name
runtime=$dir/runtime
config=$dir/config
state=$dir/state
SINK=ci_sink

client_env() {
    echo "XDG_RUNTIME_DIR='$runtime'; export XDG_RUNTIME_DIR"
    echo "PIPEWIRE_RUNTIME_DIR='$runtime'; export PIPEWIRE_RUNTIME_DIR"
    echo "unset DBUS_SESSION_BUS_ADDRESS PIPEWIRE_REMOTE PULSE_SERVER"
}

stop_pid() {
    pidfile=$1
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

# The session manager first, so that it never sees its server gone.
stop() {
    stop_pid "$dir/wireplumber.pid"
    stop_pid "$dir/pipewire.pid"
}

write_config() {
    rm -rf "$runtime" "$config" "$state"
    mkdir -p "$runtime" "$config/pipewire/pipewire.conf.d" "$config/wireplumber/main.lua.d" \
        "$config/wireplumber/bluetooth.lua.d" "$state"
    chmod 700 "$runtime"
    cat >"$config/pipewire/pipewire.conf.d/50-null-sink.conf" <<EOC
context.objects = [
    { factory = adapter
      args = { factory.name = support.null-audio-sink node.name = "$SINK" media.class = "Audio/Sink"
               audio.position = [ FL FR ] audio.rate = 48000 object.linger = true priority.session = 2000 } }
]
EOC
    # Without a session bus WirePlumber's stock configuration exits: no
    # hardware monitors, no Flatpak portal.
    cat >"$config/wireplumber/main.lua.d/60-headless.lua" <<'EOC'
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
default_access.properties["enable-flatpak-portal"] = false
EOC
    echo 'bluez_monitor.enabled = false' >"$config/wireplumber/bluetooth.lua.d/60-headless.lua"
}

# Runs a server in the private folders; its pid goes to DIR/NAME.pid.
launch() {
    env -u DBUS_SESSION_BUS_ADDRESS -u PIPEWIRE_REMOTE XDG_RUNTIME_DIR="$runtime" PIPEWIRE_RUNTIME_DIR="$runtime" \
        XDG_CONFIG_HOME="$config" XDG_STATE_HOME="$state" "$1" >"$dir/$1.log" 2>&1 &
    echo $! >"$dir/$1.pid"
}

# Waits up to 10 s for the shell test $2 while the server in pidfile $1 runs.
wait_for() {
    i=0
    while [ $i -lt 100 ]; do
        eval "$2" && return 0
        kill -0 "$(cat "$1")" 2>/dev/null || return 1
        sleep 0.1
        i=$((i + 1))
    done
    return 1
}

default_sink_is_ours() {
    env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$runtime" PIPEWIRE_RUNTIME_DIR="$runtime" \
        timeout 2 pw-metadata 0 default.audio.sink 2>/dev/null | grep -q "\"$SINK\""
}

why() {
    echo "pipewire-test-server: $1; the logs in $dir say:" >&2
    for log in "$dir"/pipewire.log "$dir"/wireplumber.log; do
        [ -f "$log" ] && { echo "--- $log" >&2; tail -n 15 "$log" >&2; }
    done
}

start() {
    for program in pipewire wireplumber pw-metadata; do
        if ! command -v $program >/dev/null 2>&1; then
            echo "pipewire-test-server: $program is not installed (Debian packages pipewire pipewire-bin" \
                "wireplumber, with --no-install-recommends; scripts/install-deps.sh installs them)" >&2
            return 1
        fi
    done
    stop
    mkdir -p "$dir"
    write_config
    launch pipewire
    wait_for "$dir/pipewire.pid" '[ -S "$runtime/pipewire-0" ]' ||
        { why "PipeWire did not open its socket within 10 s"; stop; return 1; }
    launch wireplumber
    wait_for "$dir/wireplumber.pid" default_sink_is_ours ||
        { why "the session manager did not make $SINK the default sink within 10 s"; stop; return 1; }
    return 0
}

case "$action" in
start)
    # Interrupted while starting: nothing is left running.
    trap 'stop; exit 1' HUP INT TERM
    start || exit 1
    ;;
env)
    client_env
    ;;
stop)
    stop
    ;;
run)
    shift 2
    [ $# -gt 0 ] || usage
    trap 'stop; exit 1' HUP INT TERM
    start || exit 1
    eval "$(client_env)"
    # The command runs in the background so that a signal to this script is
    # heard at once; it is passed on, and both servers stop.
    "$@" &
    child=$!
    trap 'kill -TERM $child 2>/dev/null; wait $child; stop; exit 1' HUP INT TERM
    wait $child
    status=$?
    stop
    exit $status
    ;;
*)
    usage
    ;;
esac
