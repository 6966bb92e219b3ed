#!/bin/sh
# Hostile inputs, each against the real program with a time limit: a bad
# recording, a bad soundfont (with and without a fallback soundfont), a bad
# audio driver or disk file, a main thread that does not answer, no display.
# Every row checks the exit status, the message on stderr and that the
# program ended by itself (a row that needs SIGKILL fails).
#   check-hostile-inputs.sh PROGRAM PROBE RECORDING
set -u
PROGRAM=$1
PROBE=$2
RECORDING=$3
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
LIMIT=25

# A copy of the program laid out as installed, so that its Resources folder
# can be filled with whatever a row needs.
mkdir -p "$WORK/app/bin" "$WORK/app/Resources" "$WORK/config" "$WORK/runtime" "$WORK/empty"
chmod 700 "$WORK/runtime"
cp "$PROGRAM" "$WORK/app/bin/loopwright10"
APP="$WORK/app/bin/loopwright10"
REC="$WORK/app/Resources/loopwright_10_with_text.mp3"
# A sanitizer runtime must come first among preloaded libraries.
PRELOAD=$(ldd "$PROGRAM" | awk '/libasan|libtsan/ {print $3}' | tr '\n' ' ')"$PROBE"

failures=0
rows=0
fail() {
    echo "FAIL $row: $*"
    failures=$((failures + 1))
    [ -f "$WORK/row.log" ] && sed 's/^/    | /' "$WORK/row.log"
}

# The random bytes start with a byte no audio format begins with, so that no
# decoder takes them for the start of a stream.
noise() { printf '\001'; head -c 8191 /dev/urandom; }

# place_at PATH KIND: puts a hostile entry at PATH.
place_at() {
    rm -rf "$1"
    case $2 in
        missing) ;;
        empty) : >"$1" ;;
        random) noise >"$1" ;;
        truncated) head -c "$3" "$4" >"$1" ;;
        folder) mkdir "$1" ;;
        fifo) mkfifo "$1" ;;
        loop) ln -s "$(basename "$1")" "$1" ;;
        good) cp "$3" "$1" ;;
    esac
}

# run ROW STATUS PATTERN STEPS [VAR=VALUE ...]: runs the program with the
# probe's steps and the given environment; checks status and message.
run() {
    row=$1 want_status=$2 pattern=$3 steps=$4
    shift 4
    rows=$((rows + 1))
    log="$WORK/row.log"
    rm -f "$log"
    # The probe is preloaded into the program only, not into timeout.
    timeout -s KILL "$LIMIT" env QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$WORK/config" \
        XDG_RUNTIME_DIR="$WORK/runtime" LD_PRELOAD="$PRELOAD" LW_PROBE_STEPS="$steps" "$@" \
        "$APP" >"$log" 2>&1
    status=$?
    if [ "$status" -eq 137 ]; then
        fail "did not end within $LIMIT s (killed)"
    elif [ "$status" -ne "$want_status" ]; then
        fail "exit status $status, wanted $want_status"
    fi
    if ! grep -Eq "$pattern" "$log"; then
        fail "no line matching: $pattern"
    fi
    [ "${VERBOSE:-0}" = 1 ] && sed 's/^/    | /' "$log"
}
# --- The recording: text mode is started, then the program is sent SIGTERM.
for kind in missing empty random truncated folder fifo loop; do
    place_at "$REC" "$kind" 600 "$RECORDING"
    case $kind in
        missing) want="loopwright_10_with_text.mp3 does not exist" ;;
        empty | random) want="box recordingMissing: Text mode cannot start.*could not be read as audio" ;;
        # What a decoder makes of the first frames is its own affair: it
        # plays them, or it refuses the file; either way nothing hangs.
        truncated) want="probe: playing|box recordingMissing: Text mode cannot start.*could not be read as audio" ;;
        folder) want="is not a regular file \(it is a folder\)" ;;
        fifo) want="is not a regular file \(it is a named pipe \(FIFO\)\)" ;;
        loop) want="is a symbolic link loop" ;;
    esac
    case $kind in
        missing | folder | fifo | loop) want="probe: box recordingMissing: Text mode cannot start.*$want" ;;
    esac
    run "recording $kind, start in text mode" 143 "$want" "start,term"
    grep -q "probe: box recordingMissing" "$WORK/row.log" && ! grep -q "probe: idle" "$WORK/row.log" &&
        fail "the window did not stay idle"
done
# Quitting and stop load the recording too (to stop it): neither may hang on a FIFO.
place_at "$REC" fifo
run "recording fifo, start and stop in play mode, quit by SIGTERM" 143 "probe: sending SIGTERM" "row:2,start,stop,term"
run "recording fifo, Ctrl+Q without pressing anything" 0 "probe: pressing Ctrl\+Q" "ctrlq"
place_at "$REC" good "$RECORDING"
run "recording good, start in text mode" 143 "probe: playing" "start,term"

# --- The soundfont the user names, with the system's soundfonts as fallback
# and with none (an empty folder mounted over theirs, in a mount namespace of
# this row's own).
if ! unshare -m sh -c "mount --bind '$WORK/empty' /usr/share/sounds/sf2" 2>"$WORK/unshare.log"; then
    echo "FAIL: cannot hide the system's soundfonts for the rows without a fallback: $(cat "$WORK/unshare.log")"
    echo "      (these rows need root and mount namespaces: run as root, outside a restricted container)"
    failures=$((failures + 1))
    NOFALLBACK=
else
    NOFALLBACK=yes
fi
SF="$WORK/named.sf2"
for kind in missing empty random truncated folder fifo loop; do
    place_at "$SF" "$kind" 4096 /usr/share/sounds/sf2/FluidR3_GM.sf2
    case $kind in
        missing) outcome="does not exist" ;;
        empty | random | truncated) outcome="could not be read as a soundfont" ;;
        folder) outcome="is not a regular file \(it is a folder\)" ;;
        fifo) outcome="is not a regular file \(it is a named pipe \(FIFO\)\)" ;;
        loop) outcome="is a symbolic link loop[^;]*" ;;
    esac
    run "soundfont $kind, with a fallback" 143 \
        "The soundfont named by LOOPWRIGHT_SOUNDFONT, $SF, $outcome; the piano plays from /usr/share/sounds/sf2/" \
        "term" LOOPWRIGHT_SOUNDFONT="$SF"
    if [ -n "$NOFALLBACK" ]; then
        row="soundfont $kind, no fallback"
        rows=$((rows + 1))
        timeout -s KILL "$LIMIT" unshare -m sh -c "mount --bind '$WORK/empty' /usr/share/sounds/sf2 &&
            exec env QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME='$WORK/config' \
                XDG_RUNTIME_DIR='$WORK/runtime' LD_PRELOAD='$PRELOAD' LW_PROBE_STEPS=term LOOPWRIGHT_SOUNDFONT='$SF' \
                '$APP'" >"$WORK/row.log" 2>&1
        status=$?
        [ "$status" -eq 143 ] || fail "exit status $status, wanted 143"
        grep -Eq "The piano is silent: no soundfont could be loaded.*" "$WORK/row.log" || fail "no 'piano is silent'"
        grep -Eq "^  $SF: $outcome" "$WORK/row.log" || fail "the named soundfont's outcome is not given"
        grep -q "sf2/FluidR3_GM.sf2: does not exist" "$WORK/row.log" || fail "the fallback is not named"
    fi
done

# --- The audio device.
run "audio driver unknown" 143 "No audio device could be opened \(SDL: Audio target 'nosuch' not available\)" \
    "term" SDL_AUDIODRIVER=nosuch
run "no audio device, start in text mode" 143 \
    "probe: box recordingSilent: Text mode cannot start: the recording cannot play, because the program has no audio device" \
    "start,term" SDL_AUDIODRIVER=nosuch
# The sound's problems are said in a box and on stderr; playing goes on silently.
run "no audio device" 143 "probe: box soundProblems: The program will play without sound" \
    "row:2,start,stop,term" SDL_AUDIODRIVER=nosuch
grep -q "loopwright10: No audio device could be opened" "$WORK/row.log" || fail "stderr does not say it"
run "disk file in a missing folder" 143 "The disk audio file $WORK/nowhere/out.raw cannot be written: its folder $WORK/nowhere does not exist" \
    "term" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/nowhere/out.raw"
mkfifo "$WORK/out.fifo"
run "disk file a FIFO" 143 "The disk audio file $WORK/out.fifo is not a regular file \(it is a named pipe \(FIFO\)\)" \
    "term" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/out.fifo"

# --- Quitting.
run "Ctrl+Q in the About box" 0 "probe: about box shown: Loopwright 10 v2" "about-ctrlq"
row="SIGTERM from outside while the main thread does not answer"
rows=$((rows + 1))
env QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/runtime" \
    LD_PRELOAD="$PRELOAD" LW_PROBE_STEPS="hang" "$APP" >"$WORK/row.log" 2>&1 &
pid=$!
for _ in $(seq 1 200); do grep -q "probe: main thread busy" "$WORK/row.log" && break; sleep 0.05; done
start=$(date +%s%N)
kill -TERM "$pid"
wait "$pid"
status=$?
took=$((($(date +%s%N) - start) / 1000000))
[ "$status" -eq 143 ] || fail "exit status $status, wanted 143"
[ "$took" -ge 1900 ] && [ "$took" -le 4000 ] || fail "ended $took ms after the signal, wanted about 2000"
grep -q "did not respond within 2000 ms" "$WORK/row.log" || fail "no message"
echo "row '$row': ended $took ms after SIGTERM"

# --- No display.
row="no display"
rows=$((rows + 1))
timeout -s KILL "$LIMIT" env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$APP" >"$WORK/row.log" 2>&1
status=$?
[ "$status" -eq 1 ] || fail "exit status $status, wanted 1"
grep -q "cannot open a display (DISPLAY is not set). Set DISPLAY" "$WORK/row.log" || fail "no message"
grep -q "Reinstalling" "$WORK/row.log" && fail "the toolkit's own abort message came"

echo "check-hostile-inputs: $rows rows, $failures failures"
[ "$failures" -eq 0 ]
