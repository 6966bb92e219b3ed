#!/bin/sh
# Installs the built program into a scratch prefix and checks its layout: the
# program beside its Resources folder, the link on the PATH, a valid desktop
# entry and the icon; then runs the installed program through the link.
set -eu
BUILD=$1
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
"$PREFIX/bin/loopwright10" --version | grep -qx "loopwright10 1.2.0" || fail "installed program does not answer --version"
echo "check-install: layout good under $PREFIX"
