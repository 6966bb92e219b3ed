#!/bin/sh
# The window manager's close request (WM_DELETE_WINDOW, as sent from a window
# frame) quits the program, with the window free and with the modal About box
# over it. Runs its own X server (Xvfb); fails if it cannot start one.
#   check-window-manager-close.sh PROGRAM PROBE
set -u
# What the caller's environment would change in the program: the script sets
# what it needs.
unset LOOPWRIGHT_SOUNDFONT SDL_DISKAUDIOFILE SDL_DISKAUDIODELAY WAYLAND_DISPLAY
PROGRAM=$1
PROBE=$2
WORK=$(mktemp -d)
mkdir -m 700 "$WORK/runtime"
fail() { echo "check-window-manager-close: $*" >&2; [ -f "$WORK/run.log" ] && sed 's/^/    | /' "$WORK/run.log" >&2; exit 1; }

command -v Xvfb >/dev/null || fail "Xvfb is not installed (package xvfb; scripts/install-deps.sh installs it)"
Xvfb -displayfd 3 -nolisten tcp -screen 0 800x600x24 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB=$!
trap 'kill $XVFB 2>/dev/null; wait $XVFB 2>/dev/null; rm -rf "$WORK"' EXIT
for _ in $(seq 1 100); do [ -s "$WORK/display" ] && break; sleep 0.05; done
[ -s "$WORK/display" ] || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
DISPLAY=:$(head -n1 "$WORK/display")

PRELOAD=$(ldd "$PROGRAM" | awk '/libasan|libtsan/ {print $3}' | tr '\n' ' ')"$PROBE"
for steps in wmclose about-wmclose; do
    status=0
    timeout -s KILL 30 env -u WAYLAND_DISPLAY DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy \
        XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/runtime" LD_PRELOAD="$PRELOAD" LW_PROBE_STEPS="$steps" \
        "$PROGRAM" >"$WORK/run.log" 2>&1 || status=$?
    [ "$status" -ne 137 ] || fail "$steps: the program did not quit (killed after 30 s)"
    [ "$status" -eq 0 ] || fail "$steps: exit status $status"
    grep -q "probe: window manager close sent" "$WORK/run.log" || fail "$steps: the request was not sent"
    if [ "$steps" = about-wmclose ]; then
        grep -q "probe: about box shown" "$WORK/run.log" || fail "$steps: the About box did not come"
    fi
    echo "check-window-manager-close: $steps: quit"
done
