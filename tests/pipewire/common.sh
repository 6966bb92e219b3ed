# Shared by the PipeWire tests (sourced): the private server's environment,
# recording its sink, and the program run in a clean environment.
#   SERVER  scripts/pipewire-test-server.sh     NAME  the server's name
fail() { echo "$(basename "$0"): $*" >&2; exit 1; }
command -v pw-record >/dev/null 2>&1 || fail "pw-record is not installed (Debian package pipewire-bin)"
work=$(mktemp -d)
recorder=""
cleanup_common() {
    [ -n "$recorder" ] && kill "$recorder" 2>/dev/null
    rm -rf "$work"
}
trap cleanup_common EXIT

# The server's own environment, and nothing of the caller's but the PATH: the
# tests replace the environment, they do not add to it. `env -i $CLEAN ...`
# runs a command in it; started with & it is the command's own pid in $!.
CLEAN="PATH=$PATH HOME=$work LANG=C.UTF-8 $(sh "$SERVER" env "$NAME" | sed -n "s/^\([A-Z_]*\)='\(.*\)'; export.*/\1=\2/p" | tr '\n' ' ')"

# Records what is played into the sink, as a listener hears it.
record_start() {
    # shellcheck disable=SC2086  # CLEAN is words
    env -i $CLEAN pw-record --target ci_sink -P '{ stream.capture.sink = true }' --format f32 --rate 48000 --channels 2 \
        "$1" 2>"$work/recorder.log" &
    recorder=$!
    sleep 0.3
    kill -0 "$recorder" 2>/dev/null || { cat "$work/recorder.log" >&2; fail "pw-record did not start"; }
}
record_stop() {
    # The sink's last buffers reach the recorder first.
    sleep 0.5
    kill -TERM "$recorder" 2>/dev/null
    wait "$recorder" 2>/dev/null
    recorder=""
}

# Ends process $1 (a child of this shell) with SIGTERM and sets `ended` to
# its exit status, or to "hung" when it has not ended within $2 tenths of a
# second. An ended child stays a zombie until waited for: read its state.
end_with_term() {
    kill -TERM "$1" 2>/dev/null
    i=0
    while [ -e "/proc/$1" ] && [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" != Z ]; do
        if [ $i -ge "$2" ]; then
            kill -KILL "$1"
            wait "$1" 2>/dev/null
            ended=hung
            return
        fi
        sleep 0.1
        i=$((i + 1))
    done
    wait "$1"
    ended=$?
}
