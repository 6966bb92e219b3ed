#!/bin/sh
# Installs, with apt-get, every package that building, testing and running the
# program needs on Debian 12. Does nothing when all of them are present.
# Uses sudo when not run as root.
set -eu

PACKAGES="
cmake g++ pkg-config make
qt6-base-dev qt6-qpa-plugins
libfluidsynth-dev fluid-soundfont-gm
libsdl2-dev
libsndfile1-dev libsamplerate0-dev
libjack-jackd2-dev jackd2
pulseaudio pulseaudio-utils
libgtest-dev
flac vorbis-tools
desktop-file-utils
libxcb1-dev xvfb xauth x11-utils
dpkg-dev lintian appstream man-db bash-completion
clang-format
pipewire pipewire-bin wireplumber pipewire-jack
"
# Extra packages asked for by the caller (for example espeak-ng and lame to
# remake the recording, or xvfb to take a screenshot).
PACKAGES="$PACKAGES ${EXTRA_PACKAGES:-} $*"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
else
    echo "install-deps: these packages are missing and neither root nor sudo is available:$missing" >&2
    exit 1
fi

echo "install-deps: installing$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
