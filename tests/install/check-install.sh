#!/bin/sh
# Installs the built program into a scratch prefix and checks its layout: the
# program beside its Resources folder, the link on the PATH, a valid desktop
# entry and the icon; then runs the installed program through the link, with
# the probe library (PROBE) pressing its controls: the About item shows the
# About box (bound by the program itself) and start in text mode plays the
# recording the program found from its own executable.
#   check-install.sh BUILD PROBE
set -eu
BUILD=$1
PROBE=$2
PREFIX=$(mktemp -d)
trap 'rm -rf "$PREFIX"' EXIT

cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null

fail() { echo "check-install: $*" >&2; exit 1; }
HOME_DIR=$(find "$PREFIX" -type d -path '*/loopwright10/bin' | head -n1)
[ -n "$HOME_DIR" ] || fail "no loopwright10/bin folder installed"
[ -x "$HOME_DIR/loopwright10" ] || fail "program not installed in $HOME_DIR"
[ -f "$HOME_DIR/../Resources/loopwright_10_with_text.mp3" ] || fail "recording not beside the program"
[ -L "$PREFIX/bin/loopwright10" ] || fail "no link in $PREFIX/bin"
[ "$(readlink -f "$PREFIX/bin/loopwright10")" = "$(readlink -f "$HOME_DIR/loopwright10")" ] || fail "link points elsewhere"
desktop-file-validate "$PREFIX/share/applications/loopwright10.desktop" || fail "desktop entry is not valid"
[ -f "$PREFIX/share/icons/hicolor/scalable/apps/loopwright10.svg" ] || fail "icon not installed"
# A fixed size the desktops look up first, and the smallest the theme asks for.
for size in 48 16; do
    [ -f "$PREFIX/share/icons/hicolor/${size}x${size}/apps/loopwright10.png" ] || fail "no ${size}x${size} icon"
done
[ -f "$PREFIX/share/man/man1/loopwright10.1.gz" ] || fail "manual page not installed"
[ -f "$PREFIX/share/bash-completion/completions/loopwright10" ] || fail "bash completion not installed"
[ -f "$PREFIX/share/doc/loopwright10/copyright" ] || fail "copyright file not installed"
ls "$PREFIX"/share/metainfo/*.metainfo.xml >/dev/null 2>&1 || fail "no AppStream metainfo installed"
"$PREFIX/bin/loopwright10" --version | grep -qx "loopwright10 1.2.0" || fail "installed program does not answer --version"

# The installed program's own start-up, through the link on the PATH.
mkdir -m 700 "$PREFIX/runtime"
PRELOAD=$(ldd "$HOME_DIR/loopwright10" | awk '/libasan|libtsan/ {print $3}' | tr '\n' ' ')"$PROBE"
status=0
# The probe is preloaded into the program only, not into timeout.
timeout -s KILL 30 env QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$PREFIX/config" \
    XDG_RUNTIME_DIR="$PREFIX/runtime" LD_PRELOAD="$PRELOAD" LW_PROBE_STEPS="about,start,term" \
    "$PREFIX/bin/loopwright10" >"$PREFIX/run.log" 2>&1 || status=$?
show() { sed 's/^/    | /' "$PREFIX/run.log" >&2; }
[ "$status" -eq 0 ] || { show; fail "the installed program ended with status $status"; }
grep -q "probe: about box shown: Loopwright 10 v2" "$PREFIX/run.log" || { show; fail "the About item shows no About box"; }
grep -q "probe: playing" "$PREFIX/run.log" || { show; fail "text mode did not start: the recording was not found"; }
grep -q "probe: box" "$PREFIX/run.log" && { show; fail "a message box came"; }
echo "check-install: layout good under $PREFIX; About bound; recording found from the executable"
