#!/bin/sh
# Takes the README's screenshots of the real window under Xvfb with the IceWM
# window manager (which honours the window's request for no frame buttons):
# docs/window.png idle, docs/window-playing.png after start is clicked.
# Needs a built program (scripts/run.sh or scripts/test.sh builds one).
set -eu
cd "$(dirname "$0")/.."
EXTRA_PACKAGES="xvfb icewm imagemagick xdotool x11-utils" scripts/install-deps.sh
BIN=${1:-build/release/bin/loopwright10}
[ -x "$BIN" ] || { echo "screenshot: build the program first ($BIN not found)" >&2; exit 1; }
mkdir -p docs

DISPLAY_NUMBER=:97
Xvfb "$DISPLAY_NUMBER" -screen 0 480x480x24 >/dev/null 2>&1 &
XVFB=$!
trap 'kill $XVFB 2>/dev/null || true' EXIT
export DISPLAY="$DISPLAY_NUMBER"
sleep 1
icewm >/dev/null 2>&1 &
sleep 1
SDL_AUDIODRIVER=dummy "$BIN" >/dev/null 2>&1 &
APP=$!
WIN=""
for _ in $(seq 1 100); do
    WIN=$(xdotool search --name "^Loopwright 10 v2$" 2>/dev/null | head -n1 || true)
    [ -n "$WIN" ] && break
    sleep 0.1
done
[ -n "$WIN" ] || { echo "screenshot: the window did not appear" >&2; exit 1; }
xdotool windowmove "$WIN" 40 40
sleep 1
# The window manager's frame: the window's ancestor just below the root.
ROOT=$(xwininfo -root | awk '/Window id:/ {print $4}')
FRAME=$WIN
while :; do
    PARENT=$(xwininfo -id "$FRAME" -children | awk '/Parent window id/ {print $4}')
    [ "$PARENT" = "$ROOT" ] && break
    FRAME=$PARENT
done
import -window "$FRAME" docs/window.png
# Press start (row 0 and "text" are chosen when the window opens).
xdotool mousemove --window "$WIN" 150 "$(( $(xwininfo -id "$WIN" | awk '/Height:/ {print $2}') - 370 + 120 ))" click 1
sleep 0.5
import -window "$FRAME" docs/window-playing.png
kill -TERM "$APP"
wait "$APP" || true
echo "screenshot: docs/window.png docs/window-playing.png"
