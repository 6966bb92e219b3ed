#!/bin/sh
# Remakes resources/loopwright_10_with_text.mp3, the spoken recording that
# "text" mode plays, from resources/recording-text.txt.
#
# Needs espeak-ng and lame (Debian packages). Install them with
#     EXTRA_PACKAGES="espeak-ng lame" scripts/install-deps.sh
# or
#     sudo apt-get install espeak-ng lame
#
# Usage: scripts/make-recording.sh   (from any directory)
#
# How the file is made, so that it can be made again:
#   1. espeak-ng (made with version 1.51) reads the text file
#        voice        en-gb   (built-in British English voice, no mbrola)
#        speed        140 words per minute   (-s 140)
#        pitch        45 on espeak's 0..99 scale   (-p 45)
#        word gap     20 ms extra between words   (-g 2, in units of 10 ms)
#        amplitude    espeak default (100)
#      and writes a 16-bit signed little-endian mono WAV at 22050 Hz, the
#      voice's own rate. The WAV header is checked to be exactly that.
#   2. The speech samples (everything after the 44-byte WAV header) get
#      0.3 s of digital silence (6615 samples, 13230 bytes of zeros) before
#      and after them, and a new 44-byte header with the new lengths is put
#      in front. espeak-ng also ends its output with about 0.45 s of its own
#      near-silence, so the tail is somewhat longer than the lead-in.
#   3. lame 3.100 encodes that WAV:
#        lame --quiet -m m -b 48 --noreplaygain
#      that is mono, 22050 Hz kept as is, constant 48 kbit/s (about 6 KB
#      per second, so a little under 450 KB), no ID3 tag, no ReplayGain
#      analysis.
#   4. The result is written to a temporary file next to the target and
#      then moved into place.
#
# Nothing here is random: with the same espeak-ng and lame versions the
# output is the same byte for byte. The text gives a reading of about
# 74 seconds; change the text or the speed together if it has to change.
set -eu

cd "$(dirname "$0")/.."

TEXT=resources/recording-text.txt
OUT=resources/loopwright_10_with_text.mp3

VOICE=en-gb
SPEED=140      # words per minute
PITCH=45       # 0..99
WORDGAP=2      # extra pause between words, units of 10 ms
PAD_BYTES=13230   # 0.3 s * 22050 samples/s * 2 bytes/sample

missing=""
command -v espeak-ng >/dev/null 2>&1 || missing="$missing espeak-ng"
command -v lame >/dev/null 2>&1 || missing="$missing lame"
if [ -n "$missing" ]; then
    echo "make-recording: missing program(s):$missing" >&2
    echo "make-recording: install them with" >&2
    echo "    EXTRA_PACKAGES=\"espeak-ng lame\" scripts/install-deps.sh" >&2
    echo "make-recording: or: sudo apt-get install espeak-ng lame" >&2
    exit 1
fi

if [ ! -s "$TEXT" ]; then
    echo "make-recording: $TEXT is missing or empty" >&2
    exit 1
fi

workdir=$(mktemp -d "${TMPDIR:-/tmp}/make-recording.XXXXXX")
tmpout="$OUT.tmp.$$"
trap 'rm -rf "$workdir"; rm -f "$tmpout"' EXIT
trap 'exit 1' HUP INT TERM

speech="$workdir/speech.wav"
espeak-ng -v "$VOICE" -s "$SPEED" -p "$PITCH" -g "$WORDGAP" \
    -f "$TEXT" -w "$speech"

# Expect: PCM, 1 channel, 22050 Hz, 44100 bytes/s, 2-byte frames, 16 bits,
# then the "data" chunk straight after, so the samples start at byte 44.
expected="01 00 01 00 22 56 00 00 44 ac 00 00 02 00 10 00 64 61 74 61"
header=$(od -An -tx1 -j20 -N20 "$speech" | tr -s ' \n' '  ' | sed 's/^ //; s/ $//')
if [ "$header" != "$expected" ]; then
    echo "make-recording: espeak-ng wrote an unexpected WAV format:" >&2
    echo "    got      $header" >&2
    echo "    expected $expected" >&2
    exit 1
fi

# Writes the 32-bit little-endian form of $1.
le32() {
    n=$1
    for _ in 1 2 3 4; do
        # shellcheck disable=SC2059  # the format is the octal escape itself
        printf "\\$(printf '%03o' $((n % 256)))"
        n=$((n / 256))
    done
}

speech_bytes=$(( $(wc -c < "$speech") - 44 ))
data_bytes=$(( speech_bytes + 2 * PAD_BYTES ))

silence="$workdir/silence.raw"
dd if=/dev/zero of="$silence" bs="$PAD_BYTES" count=1 2>/dev/null

padded="$workdir/padded.wav"
{
    printf 'RIFF'
    le32 $(( 36 + data_bytes ))
    printf 'WAVE'
    dd if="$speech" bs=12 skip=1 count=2 2>/dev/null   # "fmt " chunk, bytes 12..35
    printf 'data'
    le32 "$data_bytes"
    cat "$silence"
    tail -c +45 "$speech"
    cat "$silence"
} > "$padded"

lame --quiet -m m -b 48 --noreplaygain "$padded" "$tmpout"

mv -f "$tmpout" "$OUT"
echo "make-recording: wrote $OUT"
