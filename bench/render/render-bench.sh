#!/bin/sh
# Render speed, not a test: loopwright10 --render of medium for 10 repeats,
# as times real time, and in the same run the command-line fluidsynth
# rendering the same performance (exported with --export-midi) with the
# same soundfont and rate (fluidsynth -F, with its own reverb and chorus).
# Runs are interleaved; the medians are reported. The fluidsynth program is
# installed here, for this benchmark only; the program does not need it.
#
#   bench/render/render-bench.sh [BUILD_DIR]      (default build/release; RUNS=3)
#
# Last line: render x_realtime=R fluidsynth_x_realtime=F ratio=R/F
set -eu

BUILD=${1:-build/release}
RUNS=${RUNS:-3}
BIN=$BUILD/bin/loopwright10
SOUNDFONT=${LOOPWRIGHT_SOUNDFONT:-/usr/share/sounds/sf2/FluidR3_GM.sf2}
RATE=48000

if [ ! -x "$BIN" ]; then
    echo "render-bench: build the program first: cmake --build $BUILD --target loopwright10" >&2
    exit 1
fi
if ! command -v fluidsynth >/dev/null 2>&1; then
    echo "render-bench: installing the fluidsynth command-line program for this benchmark" >&2
    SUDO=
    [ "$(id -u)" -eq 0 ] || SUDO=sudo
    $SUDO apt-get install -y --no-install-recommends fluidsynth >/dev/null
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

now() { date +%s.%N; }
seconds_of() {
    python3 -c 'import sys, wave; w = wave.open(sys.argv[1]); print(w.getnframes() / w.getframerate())' "$1"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }
# times real time: seconds of sound in FILE over the seconds from START to END
speed() { awk -v s="$1" -v a="$2" -v b="$3" 'BEGIN { print s / (b - a) }'; }

"$BIN" --export-midi "$WORK/medium.mid" --process medium --repeats 10 2>/dev/null

: >"$WORK/ours"
: >"$WORK/theirs"
i=1
while [ "$i" -le "$RUNS" ]; do
    start=$(now)
    "$BIN" --render "$WORK/ours.wav" --process medium --repeats 10 --rate "$RATE" --soundfont "$SOUNDFONT" 2>/dev/null
    end=$(now)
    ours=$(speed "$(seconds_of "$WORK/ours.wav")" "$start" "$end")

    start=$(now)
    fluidsynth -ni -q -r "$RATE" -F "$WORK/theirs.wav" "$SOUNDFONT" "$WORK/medium.mid" >/dev/null 2>&1
    end=$(now)
    theirs=$(speed "$(seconds_of "$WORK/theirs.wav")" "$start" "$end")

    printf 'run %d: render %.1fx real time, fluidsynth -F %.1fx real time, ratio %.2f\n' \
        "$i" "$ours" "$theirs" "$(ratio "$ours" "$theirs")"
    echo "$ours" >>"$WORK/ours"
    echo "$theirs" >>"$WORK/theirs"
    i=$((i + 1))
done
printf 'music: %.1f s (render, with its release tail), %.1f s (fluidsynth -F)\n' \
    "$(seconds_of "$WORK/ours.wav")" "$(seconds_of "$WORK/theirs.wav")"

# What the live piano's 2x oversampling would cost the render.
if [ -x "$BUILD/bin/lw_render_bench" ]; then
    "$BUILD/bin/lw_render_bench" "$RUNS"
fi

R=$(median <"$WORK/ours")
F=$(median <"$WORK/theirs")
printf 'render x_realtime=%.1f fluidsynth_x_realtime=%.1f ratio=%.2f\n' "$R" "$F" "$(ratio "$R" "$F")"
