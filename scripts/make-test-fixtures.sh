#!/bin/sh
# Remakes the small audio files under tests/fixtures that the audio tests
# play through the real mix. Needs sox and lame:
#     EXTRA_PACKAGES="sox lame" scripts/install-deps.sh
# then run this script from anywhere. The files are committed, so building
# and testing never needs these tools.
#
# tone-1500hz.mp3: 0.5 s of a 1500 Hz sine made at -0.1 dBFS, which decodes
#   to peaks of -0.5 dBFS, as loud as the spoken recording's peaks; mono,
#   48 kHz, 64 kbit/s, with 5 ms fades so that it starts and ends without a
#   click. 1500 Hz lies between the partials of the notes the tests play, so
#   its level can be read apart from the piano's with a DFT.
set -eu

cd "$(dirname "$0")/.."
OUT=tests/fixtures
mkdir -p "$OUT"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

sox -n -r 48000 -c 1 -b 16 "$WORK/tone.wav" synth 0.5 sine 1500 gain -0.1 fade t 0.005 0.5 0.005
lame --quiet -b 64 -m m --resample 48 "$WORK/tone.wav" "$OUT/tone-1500hz.mp3"

ls -l "$OUT"
