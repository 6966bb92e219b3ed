#!/bin/sh
# Hostile inputs, each against the real program with a time limit: a bad
# recording, a bad soundfont (with and without a fallback soundfont), a bad
# audio driver or disk file, a main thread that does not answer, no display;
# in the window and in --render, --export-midi and --play.
# Every row checks the exit status, that the program's message is said once
# (a message the probe only echoes proves nothing) and that the program
# ended by itself (a row that needs SIGKILL fails).
#   check-hostile-inputs.sh PROGRAM PROBE RECORDING
set -u
# What the caller's environment would change in the program: each row sets
# what it needs.
unset SDL_AUDIODRIVER SDL_DISKAUDIOFILE SDL_DISKAUDIODELAY LOOPWRIGHT_SOUNDFONT DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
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

# said_once PATTERN: exactly one line of the row's log matches.
said_once() {
    n=$(grep -Ec "$1" "$WORK/row.log")
    [ "$n" -eq 1 ] || fail "said $n times, wanted once: $1"
}

# never PATTERN: no line of the row's log matches.
never() {
    ! grep -Eq "$1" "$WORK/row.log" || fail "said, and should not be: $1"
}

# check_end STATUS: the row's program ended by itself with STATUS.
check_end() {
    if [ "$status" -eq 137 ]; then
        fail "did not end within $LIMIT s (killed)"
    elif [ "$status" -ne "$1" ]; then
        fail "exit status $status, wanted $1"
    fi
}

# run ROW STATUS PATTERN STEPS [VAR=VALUE ...]: runs the program with the
# probe's steps and the given environment; checks status and that PATTERN
# is said once ("-": the row checks what it needs itself).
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
    check_end "$want_status"
    [ "$pattern" = - ] || said_once "$pattern"
    [ "${VERBOSE:-0}" = 1 ] && sed 's/^/    | /' "$log"
}

# run_cli ROW STATUS PATTERN ARGS...: the program without a window, in a
# folder of its own, with no audio device but the dummy; checks status and
# that its whole answer is the one line PATTERN (with ALSO_SAYS=yes, that
# PATTERN is said once among its other lines).
run_cli() {
    row=$1 want_status=$2 pattern=$3
    shift 3
    rows=$((rows + 1))
    rm -rf "$WORK/out" && mkdir "$WORK/out"
    (cd "$WORK/out" && timeout -s KILL "$LIMIT" env SDL_AUDIODRIVER="${DRIVER:-dummy}" XDG_RUNTIME_DIR="$WORK/runtime" \
        ${SOUNDFONT:+LOOPWRIGHT_SOUNDFONT="$SOUNDFONT"} "$APP" "$@" >"$WORK/row.log" 2>&1)
    status=$?
    check_end "$want_status"
    said_once "$pattern"
    lines=$(wc -l <"$WORK/row.log")
    [ "${ALSO_SAYS:-no}" = yes ] || [ "$lines" -eq 1 ] || fail "$lines lines, wanted the one"
    [ "${VERBOSE:-0}" = 1 ] && sed 's/^/    | /' "$WORK/row.log"
}
# What the program says of each kind of bad recording.
recording_reason() {
    case $1 in
        missing) echo "does not exist" ;;
        empty | random | header) echo "could not be read as audio" ;;
        folder | fifo) echo "is not a regular file" ;;
        loop) echo "is a symbolic link loop" ;;
    esac
}

# --- The recording: text mode is started, then the program is sent SIGTERM.
# "header" is the first 10 bytes, the start of a frame header: no decoder reads it.
for kind in missing empty random header folder fifo loop; do
    case $kind in
        header) place_at "$REC" truncated 10 "$RECORDING" ;;
        *) place_at "$REC" "$kind" ;;
    esac
    reason=$(recording_reason $kind)
    case $kind in
        folder) reason="$reason \(it is a folder\)" ;;
        fifo) reason="$reason \(it is a named pipe \(FIFO\)\)" ;;
    esac
    run "recording $kind, start in text mode" 143 "probe: box recordingMissing: Text mode cannot start.*$reason" \
        "start,term"
    said_once "^loopwright10: Text mode cannot start.*$reason"
    said_once "probe: idle"
done
# The first frames of the recording: it plays what there is.
place_at "$REC" truncated 600 "$RECORDING"
run "recording cut after its first frames, start in text mode" 143 "probe: playing" "start,term"
never "Text mode cannot start"
# Quitting and stop load the recording too (to stop it): neither may hang on a FIFO.
place_at "$REC" fifo
run "recording fifo, start and stop in play mode, quit by SIGTERM" 143 "probe: idle" "row:2,start,stop,term"
# The program quits on the press, before the probe's next step.
run "recording fifo, Ctrl+Q without pressing anything" 0 - "ctrlq,ready"
never "probe: ready"
place_at "$REC" good "$RECORDING"
run "recording good, start in text mode" 143 "probe: playing" "start,term"
never "Text mode cannot start"

# --- The recording, for --render, --export-midi and --play text: one line,
# status 1, nothing written.
for kind in missing empty random header folder fifo loop; do
    case $kind in
        header) place_at "$REC" truncated 10 "$RECORDING" ;;
        *) place_at "$REC" "$kind" ;;
    esac
    said="^loopwright10: the text process needs its recording.*$(recording_reason $kind).*Reinstall the program"
    run_cli "recording $kind, --render" 1 "$said" --render text.wav --process text
    [ -z "$(ls -A "$WORK/out")" ] || fail "left behind: $(ls -A "$WORK/out")"
    run_cli "recording $kind, --export-midi" 1 "$said" --export-midi text.mid --process text
    [ -z "$(ls -A "$WORK/out")" ] || fail "left behind: $(ls -A "$WORK/out")"
    run_cli "recording $kind, --play" 1 "$said" --play text
done
place_at "$REC" good "$RECORDING"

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
    # --play warns and names it the same way, and plays.
    ALSO_SAYS=yes SOUNDFONT="$SF" run_cli "soundfont $kind, with a fallback, --play" 0 \
        "^loopwright10: The soundfont named by LOOPWRIGHT_SOUNDFONT, $SF, $outcome; the piano plays from /usr/share/sounds/sf2/" \
        --play medium --duration 0.3
    said_once "^loopwright10: medium played its duration"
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

# --- The soundfont named on the command line: refused before any work.
for kind in missing empty random folder fifo; do
    place_at "$SF" "$kind"
    case $kind in
        missing) outcome="does not exist" ;;
        empty) outcome="is too short to be a soundfont \(.sf2\)" ;;
        random) outcome="is not a soundfont \(.sf2\)" ;;
        folder) outcome="is not a regular file \(it is a folder\)" ;;
        fifo) outcome="is not a regular file \(it is a named pipe \(FIFO\)\)" ;;
    esac
    said="^loopwright10: the soundfont $SF $outcome; give --soundfont a General MIDI .sf2 file \(see --help\)\$"
    run_cli "--soundfont $kind, --render" 2 "$said" --render a.wav --process slow --repeats 1 --soundfont "$SF"
    [ -z "$(ls -A "$WORK/out")" ] || fail "left behind: $(ls -A "$WORK/out")"
    run_cli "--soundfont $kind, --play" 2 "$said" --play slow --soundfont "$SF"
done

# --- Bad options, in each front end: one line that says where to look.
run_cli "--render with 0 repeats" 2 "^loopwright10: --repeats needs .*'0' \(see --help\)\$" \
    --render a.wav --process slow --repeats 0
run_cli "--export-midi of an unknown process" 2 "^loopwright10: unknown process 'nope'.* \(see --help\)\$" \
    --export-midi a.mid --process nope --repeats 1
run_cli "--play with --midi-channel alone" 2 "^loopwright10: --midi-channel goes with --midi-out \(see --help\)\$" \
    --play slow --midi-channel 3

# --- --play without an audio device: it cannot play, and says why.
DRIVER=nosuch run_cli "--play, audio driver unknown" 1 \
    "^loopwright10: --play cannot play: No audio device could be opened \(SDL: Audio target 'nosuch' not available\)" \
    --play medium
never "plays without sound"
DRIVER=nosuch run_cli "--play text, audio driver unknown" 1 "^loopwright10: --play cannot play: No audio device" \
    --play text

# --- The audio device.
run "audio driver unknown" 143 "No audio device could be opened \(SDL: Audio target 'nosuch' not available\)" \
    "term" SDL_AUDIODRIVER=nosuch
run "no audio device, start in text mode" 143 \
    "probe: box recordingSilent: Text mode cannot start: the recording cannot play, because the program has no audio device" \
    "start,term" SDL_AUDIODRIVER=nosuch
said_once "^loopwright10: Text mode cannot start: the recording cannot play"
# The sound's problems are said in a box and on stderr; playing goes on silently.
run "no audio device" 143 "^loopwright10: No audio device could be opened" "row:2,start,stop,term" SDL_AUDIODRIVER=nosuch
grep -q "probe: box soundProblems: The program will play without sound" "$WORK/row.log" || fail "no box says it"
said_once "probe: playing"
run "disk file in a missing folder" 143 "The disk audio file $WORK/nowhere/out.raw cannot be written: its folder $WORK/nowhere does not exist" \
    "term" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/nowhere/out.raw"
mkfifo "$WORK/out.fifo"
run "disk file a FIFO" 143 "The disk audio file $WORK/out.fifo is not a regular file \(it is a named pipe \(FIFO\)\)" \
    "term" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/out.fifo"

# --- Quitting.
run "Ctrl+Q in the About box" 0 "probe: about box shown: Loopwright 10 v2" "about-ctrlq,ready"
never "probe: ready"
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
# The program waits its 2000 ms of patience, then ends: a busy machine adds
# a tenth of a second, a parallel run of the sanitizer builds has added more
# than two. 5 s of room still tells an end after the patience from one that
# never comes (LIMIT) or comes at once.
[ "$took" -ge 1900 ] && [ "$took" -le 7000 ] || fail "ended $took ms after the signal, wanted 2000 and up to 5000 more"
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
